// Page jump, rotation and pan of the comic reader: the glue that reads the context,
// calls the host and the other operations of the module, and does the arithmetic
// through core_view.

#include <climits>

#include "comic/bindings.h"
#include "comic/core_view.h"
#include "comic/fields.h"
#include "comic/glue.h"

namespace panelworks {
namespace {
using qb::steal;
using qb::length;
using qb::py_float;

namespace v = view;
using namespace pybind11::literals;

void set(py::handle ctx, const qb::Name& n, py::handle value) { qb::set_attr(ctx, n, value); }
void set(py::handle ctx, const qb::Name& n, long long value) { qb::set_attr(ctx, n, py::int_(value)); }
// Kept apart from set by name: a double passed to set would convert to long long and be stored as
// an int, so 0.0 would lose its float type.
void set_f(py::handle ctx, const qb::Name& n, double value) { qb::set_attr(ctx, n, py_float(value)); }

// max(lo, min(hi, value)) as the runtime's min and max compare; an int stays an int.
py::object clamp_obj(py::handle value, long long lo, long long hi) {
  PyObject* o = value.ptr();
  if (PyLong_CheckExact(o)) {
    int overflow = 0;
    long long x = PyLong_AsLongLongAndOverflow(o, &overflow);
    // -1 is also a legal value, so only the error indicator tells a failure from a real -1.
    if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
    // An int beyond 64 bits is pinned to the nearest end, which clamps to the same bound: 2**70
    // within 0..9 gives 9, and -2**70 gives 0.
    if (overflow) x = overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return py::int_(v::clamp(x, lo, hi));
  }
  // Other types go through the runtime's own comparisons. Within 0..9 a 2.5 comes back as the same
  // object, while 0.0 becomes the int 0, because a value equal to lo is not greater than it.
  py::int_ lo_o(lo), hi_o(hi);
  py::object m = qb::lt(value, hi_o) ? py::reinterpret_borrow<py::object>(value) : py::object(hi_o);
  return qb::gt(m, lo_o) ? m : py::object(lo_o);
}

// record["tex"] of a page texture record; a record without one counts as empty.
py::object record_tex(py::handle rec) {
  PyObject* r = rec.ptr();
  if (PyDict_Check(r)) {
    // This lookup gives a borrowed reference, and null without an error when the key is missing,
    // so the result is borrowed here but stolen in the general path below.
    PyObject* t = PyDict_GetItemWithError(r, kTex.key());
    if (!t && PyErr_Occurred()) throw py::error_already_set();
    return t ? py::reinterpret_borrow<py::object>(t) : py::none();
  }
  PyObject* t = PyObject_GetItem(r, kTex.key());
  if (!t) {
    // Only a KeyError means "no texture"; any other failure of the lookup goes to the caller.
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw py::error_already_set();
    PyErr_Clear();
    return py::none();
  }
  return steal(t);
}

// Two handles name the same texture when they are one object or share an address.
bool same_texture(py::handle a, py::handle b) {
  if (a.ptr() == b.ptr()) return true;
  if (a.is_none() || b.is_none()) return false;
  std::uintptr_t x = 0, y = 0;
  // If either address can't be read, the two count as different.
  if (!qb::guard([&] {
        x = qb::address_of(a);
        y = qb::address_of(b);
      }))
    return false;
  // Two null addresses do not make a match.
  return x != 0 && x == y;
}

// Drops every resident page outside `keep` and destroys its texture once. The host
// draws from loaded_comic_texture, so it is cleared with the texture it names.
void evict_outside(py::handle ctx, py::handle textures, v::PageRange keep) {
  py::set kept;
  for (long long p = keep.lo; p < keep.hi; ++p) kept.add(py::int_(p));
  // The keys are copied first because the loop pops from the table it walks.
  py::list keys;
  if (PyDict_Check(textures.ptr())) {
    PyObject* k = PyDict_Keys(textures.ptr());
    if (!k) throw py::error_already_set();
    keys = py::reinterpret_steal<py::list>(k);
  } else {
    keys = py::list(textures.attr("keys")());
  }
  static const qb::Name kPop("pop");
  for (py::handle key : keys) {
    int c = PySet_Contains(kept.ptr(), key.ptr());
    if (c < 0) throw py::error_already_set();
    if (c) continue;
    // The record leaves the table before its texture is destroyed, so a lookup can't hand out a
    // dead texture.
    py::object rec = qb::attr(textures, kPop)(key);
    if (!qb::truthy(rec)) continue;
    py::object tex = record_tex(rec);
    if (!qb::truthy(tex)) continue;
    py::object loaded = qb::field(ctx, kLoadedComicTexture, py::none());
    if (!loaded.is_none() && same_texture(tex, loaded)) {
      set(ctx, kLoadedComicTexture, py::none());
      set(ctx, kLoadedComicPageIdx, -1);
    }
    // Guarded, so one failing destroy doesn't stop the remaining pages from being evicted.
    qb::guard([&] { qb::sdl_call("SDL_DestroyTexture", tex); });
  }
}

// ---------------------------------------------------------------------------

py::object jump_to_comic_page(py::object ctx, py::object target_page_idx) {
  py::object pages = qb::attr(ctx, kBookPages);
  // Past this check total is at least 1, so the clamp range 0..total - 1 holds a page. With 10
  // pages, 15 becomes 9 and -3 becomes 0.
  if (!qb::truthy(pages)) return py::none();
  long long total = length(pages);
  py::object target_obj = clamp_obj(target_page_idx, 0, total - 1);

  // Stale background work goes before anything moves.
  qb::attr(qb::global(gComicPreloader), kClear)();

  set(ctx, kCurrentPageIdx, target_obj);
  set(ctx, kComicPanX, 0);
  set(ctx, kComicPanY, 0);
  // handle_comic_pan accumulates in these floats and derives the integer pans from them, so both
  // forms are reset together.
  set_f(ctx, kComicPanFx, 0.0);
  set_f(ctx, kComicPanFy, 0.0);

  long long target = qb::index_ll(target_obj);
  // Eviction runs before the load below, so far pages give up their textures before another is
  // made.
  evict_outside(ctx, qb::attr(ctx, kComicPageTextures), v::kept_pages(target, total));

  set(ctx, kCachedCumKey, py::none());
  set(ctx, kCachedCumHeights, py::none());
  set(ctx, kLastPreloadKey, py::none());
  set(ctx, kLastActiveP, target_obj);

  py::object reader_w = view_size(ctx)[0];
  // The current index already names the target, so load_single_page_texture, when it makes the
  // texture, also sets the loaded texture and image size. It returns early for a resident page and
  // leaves those fields alone.
  qb::global(gLoadSinglePageTexture)(ctx, target_obj, reader_w, "allow_sync_decode"_a = true);

  // After the eager load, so the target's own aspect is in the strip.
  py::object top = py_float(qb::to_float(qb::global(gGetPageCumY)(ctx, target_obj, reader_w)));
  set(ctx, kComicScrollY, top);
  set(ctx, kLastComicScrollY, top);

  // The last preload key is None by now, so the next ensure_comic_page_texture will send a request
  // of its own as well.
  v::PageRange ahead = v::forward_preload(target, total);
  if (ahead.size() > 0) {
    py::list names;
    for (long long p = ahead.lo; p < ahead.hi; ++p) names.append(steal(PySequence_GetItem(pages.ptr(), p)));
    qb::attr(qb::global(gComicPreloader), kRequestPreload)(qb::attr(ctx, kCurrentFilepath), names);
  }
  set(ctx, kNeedsRedraw, py::bool_(true));
  return py::none();
}

py::object jump_webtoon_page(py::object ctx, py::object delta_page, py::object, py::object) {
  py::object pages = qb::attr(ctx, kBookPages);
  if (!qb::truthy(pages)) return py::none();
  py::object target = steal(PyNumber_Add(qb::attr(ctx, kCurrentPageIdx).ptr(), delta_page.ptr()));
  // Stepping past either end stays on the end page: page 9 of 10 plus 1 gives 10, clamped back to
  // 9.
  py::object target_p = clamp_obj(target, 0, length(pages) - 1);
  // Every step, even one that stays on the page, is a full clean jump.
  qb::global(gJumpToComicPage)(ctx, target_p);
  return py::none();
}

py::str rotation_toast(py::handle idx) {
  // Index 3 reads as 270 degrees.
  py::object angle = steal(PyNumber_Multiply(idx.ptr(), py::int_(90).ptr()));
  return py::str("Rotate: {}\u00b0").format(angle);
}

py::object rotate_comic_reader(py::object ctx, py::object current_ticks) {
  py::object pages = qb::attr(ctx, kBookPages);
  auto turn = [&] {
    // The index cycles through 0..3, so 3 wraps to 0. The new value is stored first, then read
    // back and handed to the host to be written.
    py::object next = steal(PyNumber_Add(qb::attr(ctx, kReaderRotationIdx).ptr(), py::int_(1).ptr()));
    set(ctx, kReaderRotationIdx, qb::mod(next, py::int_(4)));
    qb::global(gWriteReaderRotationIdx)(qb::attr(ctx, kReaderRotationIdx));
  };
  auto toast = [&] {
    // Reads the index from the context, so it must run after turn() to show the new angle.
    qb::attr(ctx, kSetToast)(rotation_toast(qb::attr(ctx, kReaderRotationIdx)), current_ticks);
    set(ctx, kNeedsRedraw, py::bool_(true));
  };
  // Without a book there is no view to re-anchor, but the rotation still changes and is written.
  if (!qb::truthy(pages)) {
    turn();
    toast();
    return py::none();
  }
  long long total = length(pages);
  py::int_ one(1);
  bool webtoon = qb::eq(qb::attr(ctx, kComicMode), one);

  // Where the view stands, at the old orientation.
  auto old_size = view_size(ctx);
  // The strip must be measured before turn(), while the view still has its old width.
  py::object old_cum = qb::global(gGetComicCumHeights)(ctx, old_size[0]);
  py::object cur_obj;
  double fraction = 0.0;
  if (webtoon && length(old_cum) > 1) {
    py::object scroll = qb::attr(ctx, kComicScrollY);
    // With tops 0, 100, 250, 400 and scroll 130, bisect_right gives 2, so the page is 1 and the
    // view stands 30 of its 150 pixels down. A scroll of exactly 100 also belongs to page 1.
    long long cur = v::clamp(bisect_right(old_cum, scroll) - 1, 0LL, total - 1);
    fraction = v::page_fraction(qb::to_float(scroll), item_f(old_cum, cur), item_f(old_cum, cur + 1));
    cur_obj = py::int_(cur);
  } else {
    // Outside webtoon mode the page comes from the index and the fraction stays 0.
    cur_obj = clamp_obj(qb::attr(ctx, kCurrentPageIdx), 0, total - 1);
  }

  turn();

  set_f(ctx, kComicZoomLevel, -1.0);
  set(ctx, kComicPanX, 0);
  set(ctx, kComicPanY, 0);
  set_f(ctx, kComicPanFx, 0.0);
  set_f(ctx, kComicPanFy, 0.0);
  set(ctx, kCachedCumKey, py::none());
  set(ctx, kCachedCumHeights, py::none());
  set(ctx, kLastPreloadKey, py::none());
  set(ctx, kLastActiveP, cur_obj);
  set(ctx, kCurrentPageIdx, cur_obj);

  auto new_size = view_size(ctx);
  // The cached heights were cleared above, so the strip of the old width isn't reused.
  py::object new_cum = qb::global(gGetComicCumHeights)(ctx, new_size[0]);
  double scroll;
  long long cur = webtoon ? qb::index_ll(cur_obj) : 0;
  // Entry cur + 1 is read below as the page's bottom, so the strip must reach that far.
  if (webtoon && length(new_cum) > cur + 1) {
    Py_ssize_t n = length(new_cum);
    double top = item_f(new_cum, cur);
    double page_h = item_f(new_cum, cur + 1) - top;  // no one-pixel floor here
    scroll = v::anchored_scroll(top, page_h, fraction, 0.0, item_f(new_cum, n - 1),
                                qb::to_float(new_size[1]));
  } else {
    // In paged mode, or when the strip is too short, the view goes to the top of the page.
    scroll = qb::to_float(qb::global(gGetPageCumY)(ctx, cur_obj, new_size[0]));
  }
  // Both scroll fields get one value, so ensure_comic_page_texture sees no movement and keeps the
  // scroll direction.
  py::object scroll_obj = py_float(scroll);
  set(ctx, kComicScrollY, scroll_obj);
  set(ctx, kLastComicScrollY, scroll_obj);
  set(ctx, kCurrentPageIdx, cur_obj);

  qb::global(gLoadSinglePageTexture)(ctx, cur_obj, new_size[0], "allow_sync_decode"_a = true);
  py::object textures = qb::attr(ctx, kComicPageTextures);
  int has = PySequence_Contains(textures.ptr(), cur_obj.ptr());
  if (has < 0) throw py::error_already_set();
  // A page that was already resident comes back from the load without touching the drawing fields,
  // so they are copied from its record here. If the load failed there is no record, and they keep
  // their values.
  if (has) {
    py::object rec = textures[cur_obj];
    set(ctx, kComicImgW, qb::item(rec, kW));
    set(ctx, kComicImgH, qb::item(rec, kH));
    set(ctx, kLoadedComicTexture, qb::item(rec, kTex));
    set(ctx, kLoadedComicPageIdx, cur_obj);
  }
  toast();
  return py::none();
}

py::object handle_comic_pan(py::object ctx, py::object log_dx, py::object log_dy, py::object pan_step) {
  // Another operation may have moved the integer pans; restart from them.
  double fx = qb::to_float(qb::attr(ctx, kComicPanFx));
  double x = qb::to_float(qb::attr(ctx, kComicPanX));
  if (v::needs_resync(fx, x)) set_f(ctx, kComicPanFx, x);
  double fy = qb::to_float(qb::attr(ctx, kComicPanFy));
  double y = qb::to_float(qb::attr(ctx, kComicPanY));
  if (v::needs_resync(fy, y)) set_f(ctx, kComicPanFy, y);

  auto size = view_size(ctx);
  double vw = qb::to_float(size[0]), vh = qb::to_float(size[1]);
  double zoom = v::effective_zoom(qb::to_float(qb::attr(ctx, kComicZoomLevel)));
  v::PageExtent e = v::page_extent(vw, vh, zoom, qb::to_float(qb::attr(ctx, kComicImgW)),
                                   qb::to_float(qb::attr(ctx, kComicImgH)), qb::round_int);

  // The step is made a float either way, so the accumulators stay floats when the amounts are
  // ints.
  py::object step = pan_step.is_none() ? py_float(v::kDefaultPanStep) : py_float(qb::to_float(pan_step));
  py::int_ zero(0);
  auto move = [&](const qb::Name& acc, py::handle amount) {
    // The comparison gives -1 on error, which must not pass for "not zero". A zero amount leaves
    // its accumulator as it is.
    int nz = PyObject_RichCompareBool(amount.ptr(), zero.ptr(), Py_NE);
    if (nz < 0) throw py::error_already_set();
    if (!nz) return;
    py::object delta = steal(PyNumber_Multiply(amount.ptr(), step.ptr()));
    set(ctx, acc, steal(PyNumber_InPlaceAdd(qb::attr(ctx, acc).ptr(), delta.ptr())));
  };
  move(kComicPanFx, log_dx);
  move(kComicPanFy, log_dy);

  // Both are clamped and written back every call: a zoom or turn may have moved the limits.
  v::Pan px = v::settle_pan(qb::to_float(qb::attr(ctx, kComicPanFx)), e.max_pan_x, qb::round_int);
  // Storing the clamped value keeps pushes against an edge from piling up: with a limit of 100,
  // further pushes stay at 100 and the first step back moves the view at once.
  set_f(ctx, kComicPanFx, px.f);
  // The trailing underscore keeps the name from hiding the py namespace.
  v::Pan py_ = v::settle_pan(qb::to_float(qb::attr(ctx, kComicPanFy)), e.max_pan_y, qb::round_int);
  set_f(ctx, kComicPanFy, py_.f);
  set(ctx, kComicPanX, px.i);
  set(ctx, kComicPanY, py_.i);
  return py::none();
}

py::object handle_comic_direction(py::object ctx, py::object dx, py::object dy, py::object pan_step) {
  // The context maps the pressed direction to the reader's rotated axes, and the result must
  // unpack to two values.
  auto logical = qb::unpack<2>(qb::attr(ctx, kRotateReaderDirection)(dx, dy));
  // Called through the module global, so whatever is bound under that name handles the pan.
  qb::global(gHandleComicPan)(ctx, logical[0], logical[1], "pan_step"_a = pan_step);
  return py::none();
}

}  // namespace

void bind_navigation_functions(py::module_& m) {
  m.def("jump_to_comic_page", &jump_to_comic_page, py::arg("ctx"), py::arg("target_page_idx"));
  m.def("jump_webtoon_page", &jump_webtoon_page, py::arg("ctx"), py::arg("delta_page"),
        py::arg("reader_w") = 1024, py::arg("reader_h") = 768);
  m.def("rotate_comic_reader", &rotate_comic_reader, py::arg("ctx"), py::arg("current_ticks") = 0);
  m.def("handle_comic_pan", &handle_comic_pan, py::arg("ctx"), py::arg("log_dx"), py::arg("log_dy"),
        py::arg("pan_step") = py::none());
  // A pan_step of None is passed on unchanged, and handle_comic_pan then puts in its default step.
  m.def("handle_comic_direction", &handle_comic_direction, py::arg("ctx"), py::arg("dx"), py::arg("dy"),
        py::arg("pan_step") = py::none());
}

}  // namespace panelworks
