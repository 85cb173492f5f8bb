// Opening, closing and saving a comic; page textures made from decoded pages and
// kept resident around the current page frame by frame.
#include <string>
#include <vector>

#include "comic/bindings.h"
#include "comic/core_strip.h"
#include "comic/glue.h"
#include "host/fast.h"

namespace panelworks {

namespace {
using qb::steal;
using qb::length;
// Context fields.
const qb::Name kBookPages("book_pages");
const qb::Name kCurrentPage("current_page_idx");
const qb::Name kFilepath("current_filepath");
const qb::Name kFontSize("current_font_size");
const qb::Name kMode("comic_mode");
const qb::Name kZoom("comic_zoom_level");
const qb::Name kPanX("comic_pan_x");
const qb::Name kPanY("comic_pan_y");
const qb::Name kPanFx("comic_pan_fx");
const qb::Name kPanFy("comic_pan_fy");
const qb::Name kScrollY("comic_scroll_y");
const qb::Name kLastScrollY("last_comic_scroll_y");
const qb::Name kScrollDir("comic_scroll_dir");
const qb::Name kAspects("comic_page_aspects");
const qb::Name kDefaultAspect("comic_default_aspect");
const qb::Name kHeights("comic_page_heights");
const qb::Name kCumKey("_cached_cum_key");
const qb::Name kCumHeights("_cached_cum_heights");
const qb::Name kTextures("comic_page_textures");
const qb::Name kLoadedTexture("loaded_comic_texture");
const qb::Name kLoadedIdx("loaded_comic_page_idx");
const qb::Name kImgW("comic_img_w");
const qb::Name kImgH("comic_img_h");
const qb::Name kPreloadKey("_last_preload_key");
const qb::Name kLastActive("_last_active_p");
const qb::Name kNeedsRefresh("_needs_preloader_refresh");
const qb::Name kRenderer("renderer");
const qb::Name kThumbs("comic_thumb_manager");
const qb::Name kZoomInHeld("comic_zoom_in_held");
const qb::Name kZoomOutHeld("comic_zoom_out_held");
const qb::Name kScrollFlags[] = {qb::Name("left_axis_held"), qb::Name("dpad_up_held"),
                                 qb::Name("dpad_down_held"), qb::Name("dpad_left_held"),
                                 qb::Name("dpad_right_held")};
const qb::Name kDpadTimer("dpad_timer");
const qb::Name kDpadHorizTimer("dpad_horiz_timer");
// Module globals: the host's services and the module's own operations.
const qb::Name gArchive("ComicArchive");
const qb::Name gPreloader("ComicPreloader");
const qb::Name gLoadImage("load_image_surface");
const qb::Name gLog("log_debug");
const qb::Name gLoadSave("load_save");
const qb::Name gWriteSave("write_save");
const qb::Name gResetHud("reset_comic_hud_cache");
const qb::Name gLoadPage("_load_single_page_texture");
const qb::Name gPageCumY("get_page_cum_y");


py::object none() { return py::none(); }
py::object false_() { return py::bool_(false); }

void log_debug(const std::string& text) { qb::global(gLog)(py::str(text)); }

std::string text_of(py::handle o) { return py::str(o).cast<std::string>(); }

// Runs f as `try: f() except Exception as e: on_error(str(e))`.
template <class F, class E>
auto guarded(F&& f, E&& on_error) -> decltype(f()) {
  try {
    return f();
  } catch (py::error_already_set& e) {
    if (!qb::is_ordinary(e)) throw;
    return on_error(text_of(e.value()));
  } catch (py::builtin_exception& e) {
    return on_error(std::string(e.what()));
  } catch (std::exception& e) {
    return on_error(std::string(e.what()));
  }
}

using qb::contains;

// mapping[key] when present, else a null handle; a plain dict is read directly.
py::object lookup(py::handle mapping, py::handle key) {
  if (PyDict_CheckExact(mapping.ptr())) {
    PyObject* v = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
  }
  if (!contains(mapping, key)) return py::object();
  return steal(PyObject_GetItem(mapping.ptr(), key.ptr()));
}

using qb::item;

using qb::set_item;


// Surfaces the engine has taken over and not yet freed; whatever is left when the
// holder goes (an error on the way) is freed then, each exactly once.
class OwnedSurfaces {
 public:
  ~OwnedSurfaces() {
    for (auto& s : held_) {
      qb::guard([&] { qb::sdl_call("SDL_FreeSurface", s); });
    }
  }
  void take(py::handle s) { held_.push_back(py::reinterpret_borrow<py::object>(s)); }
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

 private:
  std::vector<py::object> held_;
};

py::object make_page_texture(py::handle ctx, py::handle p_idx, py::handle reader_w,
                             py::handle allow_sync, py::handle pages) {
  OwnedSurfaces owned;
  py::object unstored_tex;  // a texture made but not yet in the table
  try {
    py::object page_filename = steal(PyObject_GetItem(pages.ptr(), p_idx.ptr()));
    py::object archive = qb::global(gArchive);
    py::object surf = archive.attr("get_decoded_surface")(qb::attr(ctx, kFilepath), page_filename);
    if (qb::truthy(surf)) owned.take(surf);
    if (!qb::truthy(surf) && qb::truthy(allow_sync)) {
      py::object data = qb::global(gArchive).attr("read_image_data")(qb::attr(ctx, kFilepath),
                                                                     page_filename);
      if (qb::truthy(data)) {
        surf = qb::global(gLoadImage)(data);
        if (qb::truthy(surf)) owned.take(surf);
      }
    }
    if (!qb::truthy(surf)) return none();

    py::object contents = surf.attr("contents");
    py::object sw = contents.attr("w"), sh = contents.attr("h");
    if (num_gt(sw, static_cast<double>(core::kMaxTextureWidth))) {
      core::TextureSize size = core::capped_texture_size(qb::as_ll(sw), qb::as_ll(sh));
      py::object sdl = qb::sdl();
      py::object scaled = sdl.attr("SDL_CreateRGBSurfaceWithFormat")(
          0, size.w, size.h, 32, sdl.attr("SDL_PIXELFORMAT_ABGR8888"));
      if (qb::truthy(scaled)) {
        owned.take(scaled);
        qb::sdl_call("SDL_BlitScaled", surf, py::none(), scaled, py::none());
        owned.free(surf);
        surf = scaled;
      }
    }
    contents = surf.attr("contents");
    py::object orig_w = contents.attr("w"), orig_h = contents.attr("h");
    py::object renderer = qb::attr(qb::attr(ctx, kRenderer), "sdlrenderer");
    py::object tex = qb::sdl_call("SDL_CreateTextureFromSurface", renderer, surf);
    owned.free(surf);
    if (!qb::truthy(tex)) return none();
    unstored_tex = tex;

    qb::guard([&] {
      py::object sdl = qb::sdl();
      sdl.attr("SDL_SetTextureScaleMode")(tex, sdl.attr("SDL_ScaleModeLinear"));
    });
    // Keys interned, as a Python literal's are: every frame reads them.
    static const qb::Name k_tex("tex"), k_w("w"), k_h("h");
    py::dict record;
    record[k_tex.key()] = tex;
    record[k_w.key()] = orig_w;
    record[k_h.key()] = orig_h;
    set_item(qb::attr(ctx, kTextures), p_idx, record);
    unstored_tex = py::object();

    py::object eff_w = effective_width(reader_w, qb::attr(ctx, kZoom));
    py::object aspects = qb::field(ctx, kAspects, py::none());
    if (aspects.is_none()) {
      aspects = py::dict();
      qb::set_attr(ctx, kAspects, aspects);
    }
    py::object default_aspect = assumed_aspect(ctx);
    py::object page_aspect = num_gt(orig_w, 0.0)
                                 ? steal(PyNumber_TrueDivide(orig_h.ptr(), orig_w.ptr()))
                                 : default_aspect;
    set_item(aspects, p_idx, page_aspect);
    py::object scaled_h = round_mul(eff_w, page_aspect);
    py::object heights = qb::attr(ctx, kHeights);
    py::object old_h = lookup(heights, p_idx);
    py::object base = old_h ? old_h : round_mul(eff_w, default_aspect);
    py::object delta_h = steal(PyNumber_Subtract(scaled_h.ptr(), base.ptr()));
    set_item(heights, p_idx, scaled_h);

    // A page above the current one measured taller or shorter than assumed moves
    // everything below it: keep the view on the same content.
    if (qb::eq(qb::attr(ctx, kMode), py::int_(1)) && !qb::eq(delta_h, py::int_(0)) &&
        qb::lt(p_idx, qb::attr(ctx, kCurrentPage))) {
      py::object moved = steal(PyNumber_Add(qb::attr(ctx, kScrollY).ptr(),
                                            py::float_(qb::to_float(delta_h)).ptr()));
      py::object scroll = num_gt(moved, 0.0) ? moved : py::float_(0.0);
      qb::set_attr(ctx, kScrollY, scroll);
      qb::set_attr(ctx, kLastScrollY, qb::attr(ctx, kScrollY));
      qb::set_attr(ctx, kCumKey, py::none());
    }

    if (num_le(qb::field(ctx, kDefaultAspect, py::float_(0.0)), 0.0) && num_gt(orig_w, 0.0) &&
        num_gt(orig_h, 0.0))
      qb::set_attr(ctx, kDefaultAspect, page_aspect);

    if (qb::eq(p_idx, qb::attr(ctx, kCurrentPage))) {
      qb::set_attr(ctx, kImgW, orig_w);
      qb::set_attr(ctx, kImgH, orig_h);
      qb::set_attr(ctx, kLoadedTexture, tex);
      qb::set_attr(ctx, kLoadedIdx, p_idx);
    }
    return std::move(record);
  } catch (...) {
    if (unstored_tex) destroy_texture_quietly(unstored_tex);
    throw;
  }
}
}  // namespace

py::object load_single_page_texture(py::object ctx, py::object p_idx, py::object reader_w,
                                    py::object allow_sync_decode) {
  py::object resident = lookup(qb::attr(ctx, kTextures), p_idx);
  if (resident) return resident;
  py::object pages = qb::attr(ctx, kBookPages);
  if (qb::lt(p_idx, py::int_(0)) || qb::ge(p_idx, py::int_(length(pages)))) return none();
  return guarded(
      [&] { return make_page_texture(ctx, p_idx, reader_w, allow_sync_decode, pages); },
      [&](const std::string& err) {
        log_debug("Error loading page texture " + text_of(p_idx) + ": " + err);
        return none();
      });
}

// ---------------------------------------------------------------------------

// What opening and closing both drop: the drawn texture, the strip and preload caches,
// the default aspect and the host's HUD cache.
void forget_view_state(py::handle ctx) {
  qb::set_attr(ctx, kLoadedTexture, py::none());
  qb::set_attr(ctx, kLoadedIdx, py::int_(-1));
  qb::set_attr(ctx, kCumHeights, py::none());
  qb::set_attr(ctx, kCumKey, py::none());
  qb::set_attr(ctx, kPreloadKey, py::none());
  qb::set_attr(ctx, kNeedsRefresh, false_());
  qb::set_attr(ctx, kDefaultAspect, py::float_(0.0));
  qb::global(gResetHud)();
}

void clear_aspects(py::handle ctx) {
  if (qb::has_field(ctx, "comic_page_aspects")) {
    py::object aspects = qb::attr(ctx, kAspects);
    if (qb::truthy(aspects)) aspects.attr("clear")();
  }
}

py::object close_comic(py::object ctx) {
  forget_view_state(ctx);
  qb::set_attr(ctx, kZoomInHeld, false_());
  qb::set_attr(ctx, kZoomOutHeld, false_());
  clear_aspects(ctx);
  teardown_page_textures(ctx);
  qb::global(gArchive).attr("close_active")();
  py::object thumbs = qb::attr(ctx, kThumbs);
  thumbs.attr("clear")();
  qb::attr(ctx, kThumbs).attr("cleanup_cache")(py::arg("keep_recent_books") = 5,
                                              py::arg("max_age_days") = 10);
  return none();
}

py::object load_comic_book(py::object ctx, py::object filepath) {
  qb::set_attr(ctx, kBookPages, py::list());
  forget_view_state(ctx);
  clear_aspects(ctx);
  qb::attr(ctx, kThumbs).attr("clear")();
  teardown_page_textures(ctx);

  py::object save_data = qb::global(gLoadSave)(filepath);
  py::object saved = save_data.attr("get")("scroll_y", 0);
  qb::set_attr(ctx, kCurrentPage, saved);
  qb::set_attr(ctx, kZoom, py::float_(-1.0));
  qb::set_attr(ctx, kPanX, py::int_(0));
  qb::set_attr(ctx, kPanY, py::int_(0));
  qb::set_attr(ctx, kPanFx, py::float_(0.0));
  qb::set_attr(ctx, kPanFy, py::float_(0.0));
  qb::set_attr(ctx, kScrollY, py::float_(0.0));
  qb::set_attr(ctx, kFilepath, filepath);
  qb::global(gArchive).attr("set_active_filepath")(filepath);

  return guarded(
      [&]() -> py::object {
        py::object pages = qb::global(gArchive).attr("get_pages")(filepath);
        Py_ssize_t count = qb::truthy(pages) ? length(pages) : 0;
        log_debug("load_comic_book '" + text_of(filepath) + "': found " + std::to_string(count) +
                  " pages");
        if (!qb::truthy(pages)) return false_();
        qb::set_attr(ctx, kBookPages, pages);

        // max(0, min(saved, count - 1))
        py::object last = py::int_(count - 1);
        py::object idx = qb::lt(last, saved) ? last : saved;
        if (!qb::gt(idx, py::int_(0))) idx = py::int_(0);
        qb::set_attr(ctx, kCurrentPage, idx);

        py::object vw = view_size(ctx)[0];
        qb::global(gLoadPage)(ctx, idx, vw, py::arg("allow_sync_decode") = true);

        py::object top = qb::global(gPageCumY)(ctx, idx, vw);
        qb::set_attr(ctx, kScrollY, py::float_(qb::to_float(top)));
        qb::set_attr(ctx, kLastScrollY, qb::attr(ctx, kScrollY));
        qb::set_attr(ctx, kScrollDir, py::int_(1));
        py::list ahead;
        for (long long p : core::opening_preload_pages(index_value(idx), count))
          ahead.append(steal(PySequence_GetItem(pages.ptr(), static_cast<Py_ssize_t>(p))));
        if (length(ahead) > 0)
          qb::global(gPreloader).attr("request_preload")(qb::attr(ctx, kFilepath), ahead);
        return py::bool_(true);
      },
      [&](const std::string& err) -> py::object {
        log_debug("load_comic_book exception: " + err);
        return false_();
      });
}

py::object save_comic_progress(py::object ctx) {
  py::object fp = qb::attr(ctx, kFilepath);
  if (!qb::truthy(fp)) return none();
  qb::global(gWriteSave)(fp, qb::attr(ctx, kCurrentPage), qb::attr(ctx, kFontSize),
                         py::arg("reader_mode") = "comic");
  return none();
}

// ---------------------------------------------------------------------------

namespace {
bool is_scrolling(py::handle ctx) {
  for (const qb::Name& flag : kScrollFlags)
    if (qb::truthy(qb::field(ctx, flag, Py_False))) return true;
  static PyObject* zero = PyLong_FromLong(0);
  return num_gt(qb::field(ctx, kDpadTimer, zero), 0.0) ||
         num_gt(qb::field(ctx, kDpadHorizTimer, zero), 0.0);
}

// The keys of the texture table as C integers, read in one pass while the table is a
// plain dict of plain ints to records that are not None; `p in table` is then a scan of
// a few numbers. Any table that is not so keeps the runtime's own lookups.
class Residents {
 public:
  // Reads ctx.comic_page_textures and takes its keys.
  void take(py::handle ctx) {
    // A plain field: reading it again before Python code runs gives the same object.
    stable_ = kTextures.plain_dict(ctx.ptr()) != nullptr;
    table_ = qb::attr(ctx, kTextures);
    n_ = 0;
    plain_ = PyDict_CheckExact(table_.ptr()) && PyDict_GET_SIZE(table_.ptr()) <= kMax;
    if (!plain_) return;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(table_.ptr(), &pos, &k, &v)) {
      if (!qb::exact_int(k, keys_[n_], 1LL << 53) || v == Py_None) {
        plain_ = false;
        return;
      }
      ++n_;
    }
  }
  const py::object& table() const { return table_; }
  // ctx.comic_page_textures, read again unless nothing can have changed it.
  py::object current(py::handle ctx, bool dirty) const {
    return !dirty && stable_ ? table_ : qb::attr(ctx, kTextures);
  }
  // Takes the table again when Python code may have run since (`dirty`) or the field
  // no longer holds the table taken.
  void refresh(py::handle ctx, bool& dirty) {
    if (dirty || !current(ctx, false).is(table_)) take(ctx);
    dirty = false;
  }
  // p a key of a plain table: its record is there, not None, and reading it runs nothing.
  bool known(long long p) const { return plain_ && has(p); }
  bool has(long long p) const {
    if (plain_) {
      for (int i = 0; i < n_; ++i)
        if (keys_[i] == p) return true;
      return false;
    }
    return qb::contains(table_, py::int_(p));
  }
  bool empty() const { return plain_ ? n_ == 0 : !qb::truthy(table_); }
  // Whether every key is a page in [lo, hi): then eviction has nothing to do.
  bool all_within(long long lo, long long hi) const {
    if (!plain_) return false;
    for (int i = 0; i < n_; ++i)
      if (keys_[i] < lo || keys_[i] >= hi) return false;
    return true;
  }

 private:
  static constexpr int kMax = 32;
  py::object table_;
  long long keys_[kMax];
  int n_ = 0;
  bool plain_ = false;
  bool stable_ = false;
};

// _load_single_page_texture(ctx, p, reader_w, allow_sync_decode=...) through the module
// global; when the global holds the module's own function its body runs directly, and a
// page already resident (known from `res`, read since the last Python code ran) costs
// nothing. Returns whether the result was not None.
bool load_page(py::handle ctx, long long p, py::handle reader_w, bool allow_sync, Residents& res,
               bool& dirty) {
  static const qb::Own own("_load_single_page_texture", {"allow_sync_decode"});
  PyObject* allow = allow_sync ? Py_True : Py_False;
  if (PyObject* f = own.replaced()) {
    dirty = true;
    py::object p_obj = steal(PyLong_FromLongLong(p));
    return !own.call(f, {ctx, p_obj, reader_w, allow}).is_none();
  }
  if (!dirty && res.current(ctx, dirty).is(res.table()) && res.known(p))
    return true;  // resident: its record comes back
  dirty = true;  // making a texture runs the host's code
  py::object r = load_single_page_texture(py::reinterpret_borrow<py::object>(ctx), steal(PyLong_FromLongLong(p)),
                                          py::reinterpret_borrow<py::object>(reader_w),
                                          py::reinterpret_borrow<py::object>(allow));
  return !r.is_none();
}

// p not in ctx.comic_page_textures, reading the table afresh.
bool absent(py::handle ctx, long long p, Residents& res, bool& dirty) {
  res.refresh(ctx, dirty);
  return !res.has(p);
}

// The fields the host draws from, set from a resident page's record.
void show_record(py::handle ctx, py::handle rec, py::handle idx, bool size_first) {
  static const qb::Name w("w"), h("h"), tex("tex");
  if (size_first) {
    qb::set_attr(ctx, kImgW, item(rec, w));
    qb::set_attr(ctx, kImgH, item(rec, h));
  }
  qb::set_attr(ctx, kLoadedTexture, item(rec, tex));
  qb::set_attr(ctx, kLoadedIdx, idx);
  if (!size_first) {
    qb::set_attr(ctx, kImgW, item(rec, w));
    qb::set_attr(ctx, kImgH, item(rec, h));
  }
}

// a - b compared with a threshold: native for plain floats and ints.
int direction_of(py::handle scroll, py::handle last) {
  long long ia, ib;
  if (PyFloat_CheckExact(scroll.ptr()) && PyFloat_CheckExact(last.ptr())) {
    double dy = PyFloat_AS_DOUBLE(scroll.ptr()) - PyFloat_AS_DOUBLE(last.ptr());
    return dy > 0.5 ? 1 : (dy < -0.5 ? -1 : 0);
  }
  if (qb::exact_int(scroll.ptr(), ia, 1LL << 52) && qb::exact_int(last.ptr(), ib, 1LL << 52)) {
    long long dy = ia - ib;
    return dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  }
  py::object dy = steal(PyNumber_Subtract(scroll.ptr(), last.ptr()));
  if (num_gt(dy, 0.5)) return 1;
  static PyObject* minus_half = PyFloat_FromDouble(-0.5);
  return qb::lt(dy, minus_half) ? -1 : 0;
}

// `v == n` / `v >= n` for a small n, native for a plain int.
bool equals_small(py::handle v, long n) {
  long long x;
  if (qb::exact_int(v.ptr(), x)) return x == n;
  return qb::eq(v, steal(PyLong_FromLong(n)));
}
bool at_least_small(py::handle v, long n) {
  long long x;
  if (qb::exact_int(v.ptr(), x)) return x >= n;
  return qb::ge(v, steal(PyLong_FromLong(n)));
}

// (filepath, page, dir) != last: the tuple is made only when it is needed.
bool key_differs(py::handle last, py::handle filepath, py::handle page, py::handle dir) {
  if (PyTuple_CheckExact(last.ptr()) && PyTuple_GET_SIZE(last.ptr()) == 3) {
    PyObject* mine[3] = {filepath.ptr(), page.ptr(), dir.ptr()};
    for (Py_ssize_t i = 0; i < 3; ++i) {
      int same = PyObject_RichCompareBool(mine[i], PyTuple_GET_ITEM(last.ptr(), i), Py_EQ);
      if (same < 0) throw py::error_already_set();
      if (!same) return true;
    }
    return false;
  }
  py::object key = steal(PyTuple_Pack(3, filepath.ptr(), page.ptr(), dir.ptr()));
  int differs = PyObject_RichCompareBool(key.ptr(), last.ptr(), Py_NE);
  if (differs < 0) throw py::error_already_set();
  return differs != 0;
}

// Eviction around `centre`; a table that holds only pages it keeps is left alone.
void evict(py::handle ctx, long long centre, long long upper, Residents& res, bool& dirty) {
  res.refresh(ctx, dirty);
  core::Range keep = core::keep_range(centre, upper);
  if (res.all_within(keep.lo, keep.hi)) return;  // nothing to evict
  evict_page_textures(ctx, centre, upper);
}
}  // namespace

py::object ensure_comic_page_texture(py::object ctx) {
  py::object pages = qb::attr(ctx, kBookPages);
  if (!qb::truthy(pages)) return none();
  Py_ssize_t n = length(pages);
  py::object cur_obj = qb::attr(ctx, kCurrentPage);
  long long cur;
  if (qb::exact_int(cur_obj.ptr(), cur)) {
    if (cur < 0 || cur >= n) return none();
  } else {
    if (!(qb::le(py::int_(0), cur_obj) && qb::lt(cur_obj, py::int_(n)))) return none();
    cur = index_value(cur_obj);
  }

  auto [reader_w, reader_h] = view_size(ctx);

  py::object scroll = qb::attr(ctx, kScrollY);
  py::object last_scroll = qb::attr(ctx, kLastScrollY);
  int moved = direction_of(scroll, last_scroll);
  static PyObject* one = PyLong_FromLong(1);
  static PyObject* minus_one = PyLong_FromLong(-1);
  if (moved) qb::set_attr(ctx, kScrollDir, moved > 0 ? one : minus_one);
  // Storing the object the field holds already changes nothing (a plain field).
  if (!(scroll.is(last_scroll) && kLastScrollY.plain_dict(ctx.ptr()))) qb::set_attr(ctx, kLastScrollY, scroll);

  py::object dir = qb::attr(ctx, kScrollDir);
  bool forward = at_least_small(dir, 0);
  core::Offsets upload = core::upload_offsets(forward);

  py::object filepath = qb::attr(ctx, kFilepath);
  py::object last_key = qb::field(ctx, kPreloadKey, py::none());
  if (key_differs(last_key, filepath, cur_obj, dir)) {
    qb::set_attr(ctx, kPreloadKey, steal(PyTuple_Pack(3, filepath.ptr(), cur_obj.ptr(), dir.ptr())));
    py::list wanted;
    for (long long p : core::preload_pages(cur, n, forward))
      wanted.append(steal(PySequence_GetItem(pages.ptr(), static_cast<Py_ssize_t>(p))));
    qb::global(gPreloader).attr("request_preload")(filepath, wanted);
  }

  Residents res;
  bool dirty = false;  // Python code may have run since `res` was read
  if (equals_small(qb::attr(ctx, kMode), 0)) {
    res.take(ctx);
    load_page(ctx, cur, reader_w, true, res, dirty);
    py::object textures = res.current(ctx, dirty);
    if (py::object rec = lookup(textures, cur_obj)) show_record(ctx, rec, cur_obj, false);
    bool loaded = false;
    for (int off : upload) {
      long long next = cur + off;
      if (next < 0 || next >= n || !absent(ctx, next, res, dirty) || loaded) continue;
      loaded = load_page(ctx, next, reader_w, false, res, dirty);
    }
    evict(ctx, cur, n, res, dirty);
    return none();
  }

  // Webtoon: the page under the top edge is the current one.
  py::object tops = strip_tops(ctx, reader_w);
  Py_ssize_t len = length(tops);
  long long active = 0;
  if (len >= 2) {
    active = bisect_right(tops, scroll) - 1;
    if (active > len - 2) active = len - 2;
    if (active < 0) active = 0;
  }
  py::object last_active = qb::field(ctx, kLastActive, py::none());
  long long last_v;
  bool changed;
  py::object active_obj;
  if (qb::exact_int(last_active.ptr(), last_v)) {
    changed = last_v != active;
    // The same number: the field's own object serves (an int's identity means nothing).
    active_obj = changed ? steal(PyLong_FromLongLong(active)) : last_active;
  } else {
    active_obj = steal(PyLong_FromLongLong(active));
    int ne = PyObject_RichCompareBool(active_obj.ptr(), last_active.ptr(), Py_NE);
    if (ne < 0) throw py::error_already_set();
    changed = ne != 0;
  }
  qb::set_attr(ctx, kLastActive, active_obj);
  qb::set_attr(ctx, kCurrentPage, active_obj);

  double scroll_y = qb::to_float(scroll);
  double vis_bottom = scroll_y + qb::to_float(reader_h);
  bool loaded = false;
  core::Range cand = core::visible_candidates(active, len);
  bool scrolling = is_scrolling(ctx);
  res.take(ctx);
  for (long long p = cand.lo; p < cand.hi; ++p) {
    double top = item_f(tops, p);
    double bottom = item_f(tops, p + 1);
    if (!core::page_visible(top, bottom, scroll_y, vis_bottom) || loaded) continue;
    if (!absent(ctx, p, res, dirty)) continue;
    bool allow_sync = res.empty() || !scrolling;
    loaded = load_page(ctx, p, reader_w, allow_sync, res, dirty);
  }
  if (py::object rec = lookup(qb::attr(ctx, kTextures), active_obj))
    show_record(ctx, rec, active_obj, true);
  if (!loaded && !changed) {
    for (int off : upload) {
      long long next = active + off;
      if (next < 0 || next >= n || !absent(ctx, next, res, dirty)) continue;
      if (load_page(ctx, next, reader_w, false, res, dirty)) break;
    }
  }
  evict(ctx, active, len, res, dirty);
  return none();
}

void bind_lifecycle_functions(py::module_& m) {
  m.def("close_comic", &close_comic, py::arg("ctx"));
  m.def("load_comic_book", &load_comic_book, py::arg("ctx"), py::arg("filepath"));
  m.def("save_comic_progress", &save_comic_progress, py::arg("ctx"));
  qb::def_fast<&load_single_page_texture>(m, "_load_single_page_texture",
                                           {"ctx", "p_idx", "reader_w", {"allow_sync_decode", false}});
  qb::def_fast<&ensure_comic_page_texture>(m, "ensure_comic_page_texture", {"ctx"});
}

}  // namespace panelworks
