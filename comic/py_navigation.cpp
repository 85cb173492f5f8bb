// Page jump, rotation and pan of the comic reader: the glue that reads the context,
// calls the host and the other operations of the module, and does the arithmetic
// through core_view.

#include <climits>

#include "comic/bindings.h"
#include "comic/core_view.h"
#include "comic/glue.h"

namespace panelworks {
namespace {
using qb::steal;
using qb::length;
using qb::py_float;

namespace v = view;
using namespace pybind11::literals;

// Context fields.
const qb::Name kBookPages("book_pages");
const qb::Name kCurrentPage("current_page_idx");
const qb::Name kPanX("comic_pan_x");
const qb::Name kPanY("comic_pan_y");
const qb::Name kPanFx("comic_pan_fx");
const qb::Name kPanFy("comic_pan_fy");
const qb::Name kTextures("comic_page_textures");
const qb::Name kCumKey("_cached_cum_key");
const qb::Name kCumHeights("_cached_cum_heights");
const qb::Name kPreloadKey("_last_preload_key");
const qb::Name kActiveP("_last_active_p");
const qb::Name kScrollY("comic_scroll_y");
const qb::Name kLastScrollY("last_comic_scroll_y");
const qb::Name kRedraw("needs_redraw");
const qb::Name kFilepath("current_filepath");
const qb::Name kLoadedTex("loaded_comic_texture");
const qb::Name kLoadedIdx("loaded_comic_page_idx");
const qb::Name kRotation("reader_rotation_idx");
const qb::Name kMode("comic_mode");
const qb::Name kZoom("comic_zoom_level");
const qb::Name kImgW("comic_img_w");
const qb::Name kImgH("comic_img_h");
// Context methods.
const qb::Name kRotateDir("rotate_reader_direction");
const qb::Name kSetToast("set_toast");
// Module globals.
const qb::Name kPreloader("ComicPreloader");
const qb::Name kClear("clear");
const qb::Name kRequestPreload("request_preload");
const qb::Name kCumHeightsFn("get_comic_cum_heights");
const qb::Name kPageCumY("get_page_cum_y");
const qb::Name kLoadPage("_load_single_page_texture");
const qb::Name kWriteRotation("write_reader_rotation_idx");
const qb::Name kJump("jump_to_comic_page");
const qb::Name kPan("handle_comic_pan");




void set(py::handle ctx, const qb::Name& n, py::handle value) { qb::set_attr(ctx, n, value); }
void set(py::handle ctx, const qb::Name& n, long long value) { qb::set_attr(ctx, n, py::int_(value)); }
void set_f(py::handle ctx, const qb::Name& n, double value) { qb::set_attr(ctx, n, py_float(value)); }




// An integer index, as range() and list indexing take it.
long long to_index(py::handle o) { return qb::as_ll(steal(PyNumber_Index(o.ptr()))); }

// max(lo, min(hi, value)) as the runtime's min and max compare; an int stays an int.
py::object clamp_obj(py::handle value, long long lo, long long hi) {
  PyObject* o = value.ptr();
  if (PyLong_CheckExact(o)) {
    int overflow = 0;
    long long x = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow) x = overflow > 0 ? LLONG_MAX : LLONG_MIN;
    return py::int_(v::clamp(x, lo, hi));
  }
  py::int_ lo_o(lo), hi_o(hi);
  py::object m = qb::lt(value, hi_o) ? py::reinterpret_borrow<py::object>(value) : py::object(hi_o);
  return qb::gt(m, lo_o) ? m : py::object(lo_o);
}

// record["tex"] of a page texture record; a record without one counts as empty.
py::object record_tex(py::handle rec) {
  static const qb::Name kTex("tex");
  PyObject* r = rec.ptr();
  if (PyDict_Check(r)) {
    PyObject* t = PyDict_GetItemWithError(r, kTex.key());
    if (!t && PyErr_Occurred()) throw py::error_already_set();
    return t ? py::reinterpret_borrow<py::object>(t) : py::none();
  }
  PyObject* t = PyObject_GetItem(r, kTex.key());
  if (!t) {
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
  if (!qb::guard([&] {
        x = qb::address_of(a);
        y = qb::address_of(b);
      }))
    return false;
  return x != 0 && x == y;
}

// Drops every resident page outside `keep` and destroys its texture once. The host
// draws from loaded_comic_texture, so it is cleared with the texture it names.
void evict_outside(py::handle ctx, py::handle textures, v::PageRange keep) {
  py::set kept;
  for (long long p = keep.lo; p < keep.hi; ++p) kept.add(py::int_(p));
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
    py::object rec = qb::attr(textures, kPop)(key);
    if (!qb::truthy(rec)) continue;
    py::object tex = record_tex(rec);
    if (!qb::truthy(tex)) continue;
    py::object loaded = qb::field(ctx, kLoadedTex, py::none());
    if (!loaded.is_none() && same_texture(tex, loaded)) {
      set(ctx, kLoadedTex, py::none());
      set(ctx, kLoadedIdx, -1);
    }
    qb::guard([&] { qb::sdl_call("SDL_DestroyTexture", tex); });
  }
}

// ---------------------------------------------------------------------------

py::object jump_to_comic_page(py::object ctx, py::object target_page_idx) {
  py::object pages = qb::attr(ctx, kBookPages);
  if (!qb::truthy(pages)) return py::none();
  long long total = length(pages);
  py::object target_obj = clamp_obj(target_page_idx, 0, total - 1);

  // Stale background work goes before anything moves.
  qb::attr(qb::global(kPreloader), kClear)();

  set(ctx, kCurrentPage, target_obj);
  set(ctx, kPanX, 0);
  set(ctx, kPanY, 0);
  set_f(ctx, kPanFx, 0.0);
  set_f(ctx, kPanFy, 0.0);

  long long target = to_index(target_obj);
  evict_outside(ctx, qb::attr(ctx, kTextures), v::kept_pages(target, total));

  set(ctx, kCumKey, py::none());
  set(ctx, kCumHeights, py::none());
  set(ctx, kPreloadKey, py::none());
  set(ctx, kActiveP, target_obj);

  py::object reader_w = view_size(ctx)[0];
  qb::global(kLoadPage)(ctx, target_obj, reader_w, "allow_sync_decode"_a = true);

  // After the eager load, so the target's own aspect is in the strip.
  py::object top = py_float(qb::to_float(qb::global(kPageCumY)(ctx, target_obj, reader_w)));
  set(ctx, kScrollY, top);
  set(ctx, kLastScrollY, top);

  v::PageRange ahead = v::forward_preload(target, total);
  if (ahead.size() > 0) {
    py::list names;
    for (long long p = ahead.lo; p < ahead.hi; ++p) names.append(steal(PySequence_GetItem(pages.ptr(), p)));
    qb::attr(qb::global(kPreloader), kRequestPreload)(qb::attr(ctx, kFilepath), names);
  }
  set(ctx, kRedraw, py::bool_(true));
  return py::none();
}

py::object jump_webtoon_page(py::object ctx, py::object delta_page, py::object, py::object) {
  py::object pages = qb::attr(ctx, kBookPages);
  if (!qb::truthy(pages)) return py::none();
  py::object target = steal(PyNumber_Add(qb::attr(ctx, kCurrentPage).ptr(), delta_page.ptr()));
  py::object target_p = clamp_obj(target, 0, length(pages) - 1);
  // Every step, even one that stays on the page, is a full clean jump.
  qb::global(kJump)(ctx, target_p);
  return py::none();
}

py::str rotation_toast(py::handle idx) {
  py::object angle = steal(PyNumber_Multiply(idx.ptr(), py::int_(90).ptr()));
  return py::str("Rotate: {}\u00b0").format(angle);
}

py::object rotate_comic_reader(py::object ctx, py::object current_ticks) {
  py::object pages = qb::attr(ctx, kBookPages);
  auto turn = [&] {
    py::object next = steal(PyNumber_Add(qb::attr(ctx, kRotation).ptr(), py::int_(1).ptr()));
    set(ctx, kRotation, qb::mod(next, py::int_(4)));
    qb::global(kWriteRotation)(qb::attr(ctx, kRotation));
  };
  auto toast = [&] {
    qb::attr(ctx, kSetToast)(rotation_toast(qb::attr(ctx, kRotation)), current_ticks);
    set(ctx, kRedraw, py::bool_(true));
  };
  if (!qb::truthy(pages)) {
    turn();
    toast();
    return py::none();
  }
  long long total = length(pages);
  py::int_ one(1);
  bool webtoon = qb::eq(qb::attr(ctx, kMode), one);

  // Where the view stands, at the old orientation.
  auto old_size = view_size(ctx);
  py::object old_cum = qb::global(kCumHeightsFn)(ctx, old_size[0]);
  py::object cur_obj;
  double fraction = 0.0;
  if (webtoon && length(old_cum) > 1) {
    py::object scroll = qb::attr(ctx, kScrollY);
    long long cur = v::clamp(bisect_right(old_cum, scroll) - 1, 0LL, total - 1);
    fraction = v::page_fraction(qb::to_float(scroll), item_f(old_cum, cur), item_f(old_cum, cur + 1));
    cur_obj = py::int_(cur);
  } else {
    cur_obj = clamp_obj(qb::attr(ctx, kCurrentPage), 0, total - 1);
  }

  turn();

  set_f(ctx, kZoom, -1.0);
  set(ctx, kPanX, 0);
  set(ctx, kPanY, 0);
  set_f(ctx, kPanFx, 0.0);
  set_f(ctx, kPanFy, 0.0);
  set(ctx, kCumKey, py::none());
  set(ctx, kCumHeights, py::none());
  set(ctx, kPreloadKey, py::none());
  set(ctx, kActiveP, cur_obj);
  set(ctx, kCurrentPage, cur_obj);

  auto new_size = view_size(ctx);
  py::object new_cum = qb::global(kCumHeightsFn)(ctx, new_size[0]);
  double scroll;
  long long cur = webtoon ? to_index(cur_obj) : 0;
  if (webtoon && length(new_cum) > cur + 1) {
    Py_ssize_t n = length(new_cum);
    double top = item_f(new_cum, cur);
    double page_h = item_f(new_cum, cur + 1) - top;  // no one-pixel floor here
    scroll = v::anchored_scroll(top, page_h, fraction, 0.0, item_f(new_cum, n - 1),
                                qb::to_float(new_size[1]));
  } else {
    scroll = qb::to_float(qb::global(kPageCumY)(ctx, cur_obj, new_size[0]));
  }
  py::object scroll_obj = py_float(scroll);
  set(ctx, kScrollY, scroll_obj);
  set(ctx, kLastScrollY, scroll_obj);
  set(ctx, kCurrentPage, cur_obj);

  qb::global(kLoadPage)(ctx, cur_obj, new_size[0], "allow_sync_decode"_a = true);
  py::object textures = qb::attr(ctx, kTextures);
  int has = PySequence_Contains(textures.ptr(), cur_obj.ptr());
  if (has < 0) throw py::error_already_set();
  if (has) {
    py::object rec = textures[cur_obj];
    set(ctx, kImgW, py::object(rec["w"]));
    set(ctx, kImgH, py::object(rec["h"]));
    set(ctx, kLoadedTex, py::object(rec["tex"]));
    set(ctx, kLoadedIdx, cur_obj);
  }
  toast();
  return py::none();
}

py::object handle_comic_pan(py::object ctx, py::object log_dx, py::object log_dy, py::object pan_step) {
  // Another operation may have moved the integer pans; restart from them.
  double fx = qb::to_float(qb::attr(ctx, kPanFx));
  double x = qb::to_float(qb::attr(ctx, kPanX));
  if (v::needs_resync(fx, x)) set_f(ctx, kPanFx, x);
  double fy = qb::to_float(qb::attr(ctx, kPanFy));
  double y = qb::to_float(qb::attr(ctx, kPanY));
  if (v::needs_resync(fy, y)) set_f(ctx, kPanFy, y);

  auto size = view_size(ctx);
  double vw = qb::to_float(size[0]), vh = qb::to_float(size[1]);
  double zoom = v::effective_zoom(qb::to_float(qb::attr(ctx, kZoom)));
  v::PageExtent e = v::page_extent(vw, vh, zoom, qb::to_float(qb::attr(ctx, kImgW)),
                                   qb::to_float(qb::attr(ctx, kImgH)), qb::round_int);

  py::object step = pan_step.is_none() ? py_float(v::kDefaultPanStep) : py_float(qb::to_float(pan_step));
  py::int_ zero(0);
  auto move = [&](const qb::Name& acc, py::handle amount) {
    int nz = PyObject_RichCompareBool(amount.ptr(), zero.ptr(), Py_NE);
    if (nz < 0) throw py::error_already_set();
    if (!nz) return;
    py::object delta = steal(PyNumber_Multiply(amount.ptr(), step.ptr()));
    set(ctx, acc, steal(PyNumber_InPlaceAdd(qb::attr(ctx, acc).ptr(), delta.ptr())));
  };
  move(kPanFx, log_dx);
  move(kPanFy, log_dy);

  // Both are clamped and written back every call: a zoom or turn may have moved the limits.
  v::Pan px = v::settle_pan(qb::to_float(qb::attr(ctx, kPanFx)), e.max_pan_x, qb::round_int);
  set_f(ctx, kPanFx, px.f);
  v::Pan py_ = v::settle_pan(qb::to_float(qb::attr(ctx, kPanFy)), e.max_pan_y, qb::round_int);
  set_f(ctx, kPanFy, py_.f);
  set(ctx, kPanX, px.i);
  set(ctx, kPanY, py_.i);
  return py::none();
}

py::object handle_comic_direction(py::object ctx, py::object dx, py::object dy, py::object pan_step) {
  auto logical = qb::unpack<2>(qb::attr(ctx, kRotateDir)(dx, dy));
  qb::global(kPan)(ctx, logical[0], logical[1], "pan_step"_a = pan_step);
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
  m.def("handle_comic_direction", &handle_comic_direction, py::arg("ctx"), py::arg("dx"), py::arg("dy"),
        py::arg("pan_step") = py::none());
}

}  // namespace panelworks
