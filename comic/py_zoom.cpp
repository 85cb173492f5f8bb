// Zoom of the comic reader about the view's centre. A held zoom button calls this on
// consecutive frames, so the webtoon path keeps to one strip recomputation and two
// binary searches.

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

// max(1.0, min(4.0, target)) as the runtime compares, then as a float.
double clamped_target(py::handle target) {
  // An exact float is clamped natively; any other object, a float subclass included, goes through
  // the runtime's own comparisons below.
  if (PyFloat_CheckExact(target.ptr()))
    return v::clamp(PyFloat_AS_DOUBLE(target.ptr()), v::kMinZoom, v::kMaxZoom);
  py::object lo = py_float(v::kMinZoom), hi = py_float(v::kMaxZoom);
  // An int 7 is not below 4.0, so m becomes 4.0; an int 0 stays as m, is not above 1.0 and gives
  // 1.0.
  py::object m = qb::lt(target, hi) ? py::reinterpret_borrow<py::object>(target) : hi;
  return qb::to_float(qb::gt(m, lo) ? m : lo);
}

// One pan lives in two attributes, a float and an int; writing both here keeps them from the same
// settled value.
void set_pan(py::handle ctx, const qb::Name& fname, const qb::Name& iname, const v::Pan& p) {
  qb::set_attr(ctx, fname, py_float(p.f));
  qb::set_attr(ctx, iname, py::int_(p.i));
}

// Returns False before any attribute is written when the clamped target brings no change,
// otherwise True.
py::object adjust_comic_zoom(py::object ctx, py::object target_zoom, py::object vw_o, py::object vh_o) {
  double level = qb::to_float(qb::attr(ctx, kComicZoomLevel));
  v::ZoomChange z = v::zoom_change(level, clamped_target(target_zoom));
  if (!z.changed) return py::bool_(false);

  double vw = qb::to_float(vw_o), vh = qb::to_float(vh_o);
  if (qb::eq(qb::attr(ctx, kComicMode), py::int_(0))) {
    v::PageExtent e = v::page_extent(vw, vh, z.zoom, qb::to_float(qb::attr(ctx, kComicImgW)),
                                     qb::to_float(qb::attr(ctx, kComicImgH)), qb::round_int);
    qb::set_attr(ctx, kComicZoomLevel, py_float(z.zoom));
    // The stored pans still belong to the old zoom and z.ratio carries them over, so each is read
    // before set_pan replaces it.
    double nx = v::recentre(qb::to_float(qb::attr(ctx, kComicPanFx)), vw, z.ratio);
    double ny = v::recentre(qb::to_float(qb::attr(ctx, kComicPanFy)), vh, z.ratio);
    set_pan(ctx, kComicPanFx, kComicPanX, v::settle_pan(nx, e.max_pan_x, qb::round_int));
    set_pan(ctx, kComicPanFy, kComicPanY, v::settle_pan(ny, e.max_pan_y, qb::round_int));
  } else {
    // Hold the strip point under the view's vertical centre as a page and a fraction
    // of that page, taken at the old zoom.
    py::object old_cum = qb::global(gGetComicCumHeights)(ctx, vw_o);
    double center = qb::to_float(qb::attr(ctx, kComicScrollY)) + vh * 0.5;
    Py_ssize_t n = length(old_cum);
    long long anchor = 0;
    double progress = 0.5;
    if (n > 1) {
      // n boundaries enclose n - 1 pages, so the anchor stops at n - 2 and anchor + 1 stays a
      // valid entry. With [0, 500, 1200] a centre of 600 gives 2 - 1 = 1; a centre of 1200 gives 3
      // - 1 = 2, held to 1.
      anchor = v::clamp(bisect_right(old_cum, py_float(center)) - 1, 0LL, static_cast<long long>(n) - 2);
      progress = v::page_fraction(center, item_f(old_cum, anchor), item_f(old_cum, anchor + 1));
    }
    long long eff_w = qb::round_int(vw * z.zoom);
    double max_pan_x = v::overhang(static_cast<double>(eff_w), vw);
    // Must stay between the two height lookups: neither is handed a zoom, so the second has to
    // find the new one in ctx.
    qb::set_attr(ctx, kComicZoomLevel, py_float(z.zoom));
    double nx = v::recentre(qb::to_float(qb::attr(ctx, kComicPanFx)), vw, z.ratio);
    set_pan(ctx, kComicPanFx, kComicPanX, v::settle_pan(nx, max_pan_x, qb::round_int));

    py::object new_cum = qb::global(gGetComicCumHeights)(ctx, vw_o);
    Py_ssize_t m = length(new_cum);
    // If the new strip has no such page, scroll and page index keep their values, though zoom and
    // pan have changed.
    if (m > anchor + 1) {
      double top = item_f(new_cum, anchor);
      double page_h = v::anchor_height(top, item_f(new_cum, anchor + 1));
      double scroll = v::anchored_scroll(top, page_h, progress, vh * 0.5, item_f(new_cum, m - 1), vh);
      py::object scroll_obj = py_float(scroll);
      qb::set_attr(ctx, kComicScrollY, scroll_obj);
      qb::set_attr(ctx, kLastComicScrollY, scroll_obj);
      // The page index follows the top edge of the view, not the centre used for the anchor, so
      // the two can differ.
      long long page = v::clamp(bisect_right(new_cum, scroll_obj) - 1, 0LL, static_cast<long long>(m) - 2);
      qb::set_attr(ctx, kCurrentPageIdx, py::int_(page));
    }
  }
  qb::set_attr(ctx, kNeedsRedraw, py::bool_(true));
  return py::bool_(true);
}

}  // namespace

void bind_zoom_functions(py::module_& m) {
  m.def("adjust_comic_zoom", &adjust_comic_zoom, py::arg("ctx"), py::arg("target_zoom"), py::arg("vw"),
        py::arg("vh"));
}

}  // namespace panelworks
