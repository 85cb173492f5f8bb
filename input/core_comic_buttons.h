// Plain rules of the comic reader's and the page select's buttons: which operation a
// d-pad press becomes, the one zoom step of a press, and the page bounds.
#pragma once

namespace switchyard {

// What a d-pad press in the comic reader does once turned into view directions.
enum class ComicDpad { NONE, PAGE_BACK, PAGE_FORWARD, PAN, JUMP };

// `zoom` is comic_zoom_level, `vw` the view width; `log_dx` the view x direction.
// Single page: a page no wider than the view (5 px of slack) turns, a wider one pans.
// Webtoon: a zoom above 1.0 pans, else the strip jumps a page.
ComicDpad comic_dpad(bool webtoon, double zoom, double vw, long long log_dx);

// The zoom a fit (0 or below) counts as.
inline double effective_zoom(double zoom) { return zoom > 0 ? zoom : 1.0; }
// One button step of a held zoom: in by 1.08, out by 1.08 but never below 1.0
// (within 0.001 of it snaps to exactly 1.0).
inline double zoom_in_target(double zoom) { return effective_zoom(zoom) * 1.08; }
inline double zoom_out_target(double zoom) {
  const double t = effective_zoom(zoom) / 1.08;
  return t <= 1.001 ? 1.0 : t;
}

// Single-page turns: whether the index may move, within n pages.
inline bool can_page_back(long long idx) { return idx > 0; }
inline bool can_page_forward(long long idx, long long n) { return n > 0 && idx < n - 1; }

// Page select's ten-page steps; n is the page count (0 counts as 1).
inline long long page_select_back10(long long temp) { return temp - 10 > 0 ? temp - 10 : 0; }
inline long long page_select_forward10(long long temp, long long n) {
  const long long last = (n > 0 ? n : 1) - 1;
  return temp + 10 < last ? temp + 10 : last;
}

// The strip distance a shoulder press scrolls: the view height less 60 pixels.
inline double shoulder_scroll(double vh) { return vh - 60; }

}  // namespace switchyard
