/*
 * Turns zoom, pan and scroll values into clamped results without keeping anything between calls.
 * The overhang found by page_extent is the limit settle_pan clamps to. page_fraction and
 * anchored_scroll undo each other apart from clamping: one turns a strip position into a share of
 * a page, the other turns the share back into a scroll offset.
 */
#include "comic/core_view.h"

#include <cmath>

namespace panelworks::view {

long long round_even(double x) { return static_cast<long long>(std::nearbyint(x)); }

ZoomChange zoom_change(double current_level, double target) {
  double cur = effective_zoom(current_level);
  double z = clamp(target, kMinZoom, kMaxZoom);
  ZoomChange c{false, z, 1.0};
  if (std::fabs(z - cur) < kZoomEpsilon) return c;
  c.changed = true;
  c.ratio = z / cur;
  return c;
}

double overhang(double scaled, double view) {
  double d = scaled - view;
  return d > 0 ? d : 0.0;
}

PageExtent page_extent(double vw, double vh, double zoom, double img_w, double img_h, RoundFn round) {
  PageExtent e;
  e.w = round(vw * zoom);
  double aspect = img_w > 0 ? img_h / img_w : 1.0;
  // Height follows the rounded width, not vw * zoom, so both sides describe the same drawn page.
  e.h = round(static_cast<double>(e.w) * aspect);
  e.max_pan_x = overhang(static_cast<double>(e.w), vw);
  e.max_pan_y = overhang(static_cast<double>(e.h), vh);
  return e;
}

Pan settle_pan(double f, double max_pan, RoundFn round) {
  Pan p;
  p.f = clamp(f, 0.0, max_pan);
  p.i = round(p.f);
  return p;
}

PageRange kept_pages(long long target, long long total) {
  PageRange r;
  r.lo = target - 2 > 0 ? target - 2 : 0;
  r.hi = target + 5 < total ? target + 5 : total;
  return r;
}

PageRange forward_preload(long long target, long long total) {
  PageRange r;
  // On the last page lo equals total, so the range is empty.
  r.lo = target + 1;
  r.hi = target + 4 < total ? target + 4 : total;
  return r;
}

double page_fraction(double y, double top, double next_top) {
  return clamp((y - top) / anchor_height(top, next_top), 0.0, 1.0);
}

double anchored_scroll(double top, double page_h, double fraction, double offset, double strip_h,
                       double vh) {
  // Top 1000, height 800, fraction 0.5 and offset 300 give 1100.
  double y = top + fraction * page_h - offset;
  return clamp(y, 0.0, max_scroll(strip_h, vh));
}

}  // namespace panelworks::view
