// A page texture made from a decoded page: the surface taken over from the background
// decoder (or decoded here), scaled down past the widest texture, uploaded, and the
// page's measured shape written into the strip.
#include <optional>
#include <string>
#include <vector>

#include "comic/bindings.h"
#include "comic/core_strip.h"
#include "comic/fields.h"
#include "comic/glue.h"
#include "host/fast.h"

namespace panelworks {

namespace {
using qb::length;
using qb::set_item;
using qb::steal;

// Clean-up steps run in the handler of an unwinding error, none of which may throw out of
// the unwinding. As in a `finally`, the unwinding error is the one being handled while they
// run, so the runtime gives an error a step raises that error as its __context__. An
// Exception of a step is dropped (as the guards drop it); the first KeyboardInterrupt,
// SystemExit or other BaseException is kept and raised once every step has run, in place of
// the unwinding error; any later one goes to the runtime's unraisable hook.
class Unwind {
 public:
  // Made in the handler of the unwinding error.
  Unwind() : handled_(py::reinterpret_steal<py::object>(PyErr_GetHandledException())) {
    try {
      throw;
    } catch (py::error_already_set& current) {
      PyErr_SetHandledException(current.value().ptr());
    } catch (...) {
    }
  }
  ~Unwind() { PyErr_SetHandledException(handled_.ptr()); }
  template <class F>
  void step(F&& f) noexcept {
    try {
      f();
    } catch (py::error_already_set& e) {
      if (qb::is_ordinary(e)) return;
      if (first_)
        e.discard_as_unraisable("panelworks: releasing a page after an error");
      else
        first_ = e;
    } catch (std::exception&) {
    } catch (...) {
    }
  }
  // Raises the kept error, if any.
  void finish() {
    if (first_) throw *first_;
  }

 private:
  py::object handled_;  // what was being handled before, put back when the steps are done
  std::optional<py::error_already_set> first_;
};

// Surfaces the engine has taken over and not yet freed. Nothing is freed by the holder
// going: an error on the way frees what is left through free_rest, each exactly once.
class OwnedSurfaces {
 public:
  void take(py::handle s) { held_.push_back(py::reinterpret_borrow<py::object>(s)); }
  // Frees s now; an error of the call passes.
  void free(py::handle s) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (it->is(s)) {
        py::object owned = std::move(*it);
        held_.erase(it);
        qb::sdl_call("SDL_FreeSurface", owned);
        return;
      }
    }
  }
  // Frees every surface still held, each a step of the unwind.
  void free_rest(Unwind& unwind) {
    std::vector<py::object> rest;
    rest.swap(held_);
    for (const py::object& s : rest) unwind.step([&] { qb::sdl_call("SDL_FreeSurface", s); });
  }

 private:
  std::vector<py::object> held_;
};

// The page record, made from the decoded page; `owned` holds its surfaces and
// `unstored_tex` the texture until the table holds it.
py::object build_page_texture(py::handle ctx, py::handle p_idx, py::handle reader_w, py::handle allow_sync,
                              py::handle pages, OwnedSurfaces& owned, py::object& unstored_tex) {
  py::object page_filename = steal(PyObject_GetItem(pages.ptr(), p_idx.ptr()));
  py::object archive = qb::global(gComicArchive);
  py::object surf = qb::attr(archive, kGetDecodedSurface)(qb::attr(ctx, kCurrentFilepath), page_filename);
  if (qb::truthy(surf)) owned.take(surf);
  if (!qb::truthy(surf) && qb::truthy(allow_sync)) {
    py::object data =
        qb::attr(qb::global(gComicArchive), kReadImageData)(qb::attr(ctx, kCurrentFilepath), page_filename);
    if (qb::truthy(data)) {
      surf = qb::global(gLoadImageSurface)(data);
      if (qb::truthy(surf)) owned.take(surf);
    }
  }
  if (!qb::truthy(surf)) return py::none();

  py::object contents = surf.attr("contents");
  py::object sw = contents.attr("w"), sh = contents.attr("h");
  if (num_gt(sw, static_cast<double>(core::kMaxTextureWidth))) {
    core::TextureSize size = core::capped_texture_size(qb::as_ll(sw), qb::as_ll(sh));
    py::object sdl = qb::sdl();
    py::object scaled = sdl.attr("SDL_CreateRGBSurfaceWithFormat")(0, size.w, size.h, 32,
                                                                  sdl.attr("SDL_PIXELFORMAT_ABGR8888"));
    if (qb::truthy(scaled)) {
      owned.take(scaled);
      qb::sdl_call("SDL_BlitScaled", surf, py::none(), scaled, py::none());
      owned.free(surf);
      surf = scaled;
    }
  }
  contents = surf.attr("contents");
  py::object orig_w = contents.attr("w"), orig_h = contents.attr("h");
  py::object renderer = qb::attr(qb::attr(ctx, kRenderer), kSdlrenderer);
  py::object tex = qb::sdl_call("SDL_CreateTextureFromSurface", renderer, surf);
  owned.free(surf);
  if (!qb::truthy(tex)) return py::none();
  unstored_tex = tex;

  qb::guard([&] {
    py::object sdl = qb::sdl();
    sdl.attr("SDL_SetTextureScaleMode")(tex, sdl.attr("SDL_ScaleModeLinear"));
  });
  py::dict record;
  record[kTex.key()] = tex;
  record[kW.key()] = orig_w;
  record[kH.key()] = orig_h;
  set_item(qb::attr(ctx, kComicPageTextures), p_idx, record);
  unstored_tex = py::object();

  py::object eff_w = effective_width(reader_w, qb::attr(ctx, kComicZoomLevel));
  py::object aspects = qb::field(ctx, kComicPageAspects, py::none());
  if (aspects.is_none()) {
    aspects = py::dict();
    qb::set_attr(ctx, kComicPageAspects, aspects);
  }
  py::object default_aspect = assumed_aspect(ctx);
  py::object page_aspect =
      num_gt(orig_w, 0.0) ? steal(PyNumber_TrueDivide(orig_h.ptr(), orig_w.ptr())) : default_aspect;
  set_item(aspects, p_idx, page_aspect);
  py::object scaled_h = round_mul(eff_w, page_aspect);
  py::object heights = qb::attr(ctx, kComicPageHeights);
  py::object old_h = lookup(heights, p_idx);
  py::object base = old_h ? old_h : round_mul(eff_w, default_aspect);
  py::object delta_h = steal(PyNumber_Subtract(scaled_h.ptr(), base.ptr()));
  set_item(heights, p_idx, scaled_h);

  // A page above the current one measured taller or shorter than assumed moves
  // everything below it: keep the view on the same content.
  if (qb::eq(qb::attr(ctx, kComicMode), py::int_(1)) && !qb::eq(delta_h, py::int_(0)) &&
      qb::lt(p_idx, qb::attr(ctx, kCurrentPageIdx))) {
    py::object moved =
        steal(PyNumber_Add(qb::attr(ctx, kComicScrollY).ptr(), py::float_(qb::to_float(delta_h)).ptr()));
    py::object scroll = num_gt(moved, 0.0) ? moved : py::float_(0.0);
    qb::set_attr(ctx, kComicScrollY, scroll);
    qb::set_attr(ctx, kLastComicScrollY, qb::attr(ctx, kComicScrollY));
    qb::set_attr(ctx, kCachedCumKey, py::none());
  }

  if (num_le(qb::field(ctx, kComicDefaultAspect, py::float_(0.0)), 0.0) && num_gt(orig_w, 0.0) &&
      num_gt(orig_h, 0.0))
    qb::set_attr(ctx, kComicDefaultAspect, page_aspect);

  if (qb::eq(p_idx, qb::attr(ctx, kCurrentPageIdx))) {
    qb::set_attr(ctx, kComicImgW, orig_w);
    qb::set_attr(ctx, kComicImgH, orig_h);
    qb::set_attr(ctx, kLoadedComicTexture, tex);
    qb::set_attr(ctx, kLoadedComicPageIdx, p_idx);
  }
  return std::move(record);
}

py::object make_page_texture(py::handle ctx, py::handle p_idx, py::handle reader_w, py::handle allow_sync,
                             py::handle pages) {
  OwnedSurfaces owned;
  py::object unstored_tex;  // a texture made but not yet in the table
  try {
    return build_page_texture(ctx, p_idx, reader_w, allow_sync, pages, owned, unstored_tex);
  } catch (...) {
    Unwind unwind;
    owned.free_rest(unwind);
    if (unstored_tex) unwind.step([&] { qb::sdl_call("SDL_DestroyTexture", unstored_tex); });
    unwind.finish();
    throw;
  }
}
}  // namespace

py::object load_single_page_texture(py::object ctx, py::object p_idx, py::object reader_w,
                                    py::object allow_sync_decode) {
  py::object resident = lookup(qb::attr(ctx, kComicPageTextures), p_idx);
  if (resident) return resident;
  py::object pages = qb::attr(ctx, kBookPages);
  if (qb::lt(p_idx, py::int_(0)) || qb::ge(p_idx, py::int_(length(pages)))) return py::none();
  return qb::guard_message(
      [&] { return make_page_texture(ctx, p_idx, reader_w, allow_sync_decode, pages); },
      [&](const std::string& err) {
        log_debug("Error loading page texture " + text_of(p_idx) + ": " + err);
        return py::object(py::none());
      });
}

void bind_texture_functions(py::module_& m) {
  qb::def_fast<&load_single_page_texture>(m, "_load_single_page_texture",
                                           {"ctx", "p_idx", "reader_w", {"allow_sync_decode", false}});
}

}  // namespace panelworks
