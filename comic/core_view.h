// View arithmetic of the comic reader: zoom, pan, page windows and the strip anchor.
// Plain C++; the glue reads the context and hands the numbers in. Every formula is
// evaluated in the same order as the equivalent Python expression, so the doubles
// come out bit for bit the same as the host runtime's.
#pragma once

namespace panelworks::view {

// Rounding of a float pixel count to an int, halves to even. The glue passes one
// that raises the runtime's errors on NaN and infinities; the default assumes finite.
using RoundFn = long long (*)(double);
long long round_even(double x);

constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 4.0;
constexpr double kZoomEpsilon = 1e-05;
constexpr double kDefaultPanStep = 60.0;

// max(lo, min(hi, v)) as the runtime evaluates it (v wins the min only when v < hi,
// the max only when it is > lo), so NaN and hi < lo come out the same.
inline double clamp(double v, double lo, double hi) {
  double m = (v < hi) ? v : hi;
  return (m > lo) ? m : lo;
}
inline long long clamp(long long v, long long lo, long long hi) {
  long long m = (v < hi) ? v : hi;
  return (m > lo) ? m : lo;
}

// A zoom level of 0 or below (the fit value -1.0) counts as 1.0.
inline double effective_zoom(double level) { return level > 0 ? level : 1.0; }

struct ZoomChange {
  bool changed;  // false: the clamped target equals the current zoom within 1e-05
  double zoom;   // the clamped target
  double ratio;  // zoom / current
};
ZoomChange zoom_change(double current_level, double target);

// A page drawn `zoom` times as wide as a vw x vh view: its size in pixels and how far
// the view's left and top edges may move into it.
struct PageExtent {
  long long w, h;
  double max_pan_x, max_pan_y;
};
// img_w <= 0 counts the page as square.
PageExtent page_extent(double vw, double vh, double zoom, double img_w, double img_h,
                       RoundFn round = round_even);
// Overhang of a page `scaled` pixels long over a view `view` pixels long, never negative.
double overhang(double scaled, double view);

// The pan that keeps the page point at the view's centre there when the scale
// changes by `ratio`.
inline double recentre(double pan, double view, double ratio) {
  return (pan + view * 0.5) * ratio - view * 0.5;
}

// A pan accumulator clamped into 0 .. max_pan and the integer pan drawn from it.
struct Pan {
  double f;
  long long i;
};
Pan settle_pan(double f, double max_pan, RoundFn round = round_even);

// True when another operation moved the integer pan more than one pixel away from
// its accumulator, which then restarts from the integer pan.
inline bool needs_resync(double f, double i) {
  double d = f - i;
  return (d < 0 ? -d : d) > 1.0;
}

// Page windows around a jump target: [lo, hi) in page indices.
struct PageRange {
  long long lo, hi;
  bool contains(long long p) const { return p >= lo && p < hi; }
  long long size() const { return hi > lo ? hi - lo : 0; }
};
// Textures kept by a jump: target - 2 .. target + 4 within the comic.
PageRange kept_pages(long long target, long long total);
// Pages asked of the background decoder after a jump: target + 1 .. target + 3.
PageRange forward_preload(long long target, long long total);

// How far `y` lies into the page spanning top .. next_top, 0.0 .. 1.0; a page
// shorter than one pixel counts as one pixel high.
double page_fraction(double y, double top, double next_top);

// The strip offset that puts `fraction` of a page (its top at `top`, `page_h` high)
// `offset` pixels below the view's top edge, clamped to a strip strip_h long seen
// through a view vh high.
double anchored_scroll(double top, double page_h, double fraction, double offset,
                       double strip_h, double vh);

// A page's height as the anchor divides by it: at least one pixel.
inline double anchor_height(double top, double next_top) {
  double h = next_top - top;
  return h > 1.0 ? h : 1.0;
}

// Last scroll offset of a strip strip_h long in a view vh high: 0.0 when it fits.
inline double max_scroll(double strip_h, double vh) {
  double d = strip_h - vh;
  return d > 0 ? d : 0.0;
}

}  // namespace panelworks::view
