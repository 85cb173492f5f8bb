// Held d-pad repeats: the frame-count repeat rules and the moves each list screen
// repeats while a direction stays held. Plain integers only.
#pragma once

namespace sy {
namespace cont {

// Whether a held direction moves in the frame whose counter (before this frame's
// increment) is `timer`: at once for 0, then after a pause every second frame, then
// every frame; the page ramp keeps the every-second-frame stretch longer.
inline bool should_step_repeat(long long timer, bool page_step = false) {
  if (timer == 0) return true;
  if (timer <= 5) return false;
  long long every_frame_from = page_step ? 15 : 11;
  if (timer < every_frame_from) return (timer - 5) % 2 == 0;
  return true;
}

// The comic reader's held page turn: the first firing at counter 1 once 250 ms have
// passed since the previous firing, then at 25, 41, 57, ... with a 200 ms guard.
inline bool comic_page_fires(long long timer, double now, double last_turn) {
  if (timer == 1) return now - last_turn >= 250;
  if (timer < 25) return false;
  return (timer - 25) % 16 == 0 && now - last_turn >= 200;
}

// A list position: the selection and the first row (or entry) in view.
struct ListPos {
  long long sel = 0, scroll = 0;
};

inline long long floor_div(long long a, long long b) {
  long long q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline long long floor_mod(long long a, long long b) { return a - floor_div(a, b) * b; }
inline long long max_ll(long long a, long long b) { return a > b ? a : b; }
inline long long min_ll(long long a, long long b) { return a < b ? a : b; }

// A vertical list seen through a window of `v` rows. Up and down wrap at the ends
// and keep the selection in the window; the page moves do not wrap. None of these
// tests n: the caller decides which of them an empty list skips.
ListPos list_up(ListPos p, long long n, long long v);
ListPos list_down(ListPos p, long long n, long long v);
ListPos list_page_back(ListPos p, long long v);
// A page forward; the selection never goes below 0, also in an empty list.
ListPos list_page_forward(ListPos p, long long n, long long v);

// A grid of `cols` columns whose pages hold `page` entries: the selection moves by
// rows (wrapping to the same column) or along the entries (wrapping at the ends),
// and the view shows the selection's page. n must be above 0.
constexpr long long kGridCols = 4;
constexpr long long kGridPage = 8;
ListPos grid_up(long long sel, long long n);
ListPos grid_down(long long sel, long long n);
ListPos grid_left(long long sel, long long n);
ListPos grid_right(long long sel, long long n);

// The table of contents' image grid: rows of 4 that stop at the first and the last
// image instead of wrapping. n must be above 0.
long long image_grid_up(long long sel);
long long image_grid_down(long long sel, long long n);
inline long long image_grid_left(long long sel) { return max_ll(0, sel - 1); }
inline long long image_grid_right(long long sel, long long n) { return min_ll(sel + 1, n - 1); }

// Page select: 5 pages up and down, 1 left and right, within the comic.
inline long long page_select_move(long long p, long long by, long long total) {
  long long t = p + by;
  return by < 0 ? max_ll(0, t) : min_ll(t, total - 1);
}

}  // namespace cont
}  // namespace sy
