/*
 * Moves a selection by one step or page and, except in the image grid, works out the first visible
 * item with it. Each function takes the old position and returns the new one, keeping no state.
 * Single steps in lists and the paged grid wrap around, while page jumps and the image grid clamp.
 */
#include "input/core_continuous_repeat.h"

namespace sy {
namespace cont {

ListPos list_up(ListPos p, long long n, long long v) {
  // Wrapping moves the window too: n 20 and v 8 give selection 19, scroll 12.
  if (p.sel == 0) return {n - 1, max_ll(0, n - v)};
  p.sel -= 1;
  if (p.sel < p.scroll) p.scroll = p.sel;
  return p;
}

ListPos list_down(ListPos p, long long n, long long v) {
  if (p.sel == n - 1) return {0, 0};
  p.sel += 1;
  if (p.sel >= p.scroll + v) p.scroll = p.sel - v + 1;
  return p;
}

ListPos list_page_back(ListPos p, long long v) { return {max_ll(0, p.sel - v), max_ll(0, p.scroll - v)}; }

ListPos list_page_forward(ListPos p, long long n, long long v) {
  // A list shorter than v keeps scroll at 0.
  return {max_ll(0, min_ll(n - 1, p.sel + v)), min_ll(max_ll(0, n - v), p.scroll + v)};
}

namespace {
ListPos on_page(long long sel) { return {sel, floor_div(sel, kGridPage) * kGridPage}; }
}  // namespace

ListPos grid_up(long long sel, long long n) {
  if (sel >= kGridCols) return on_page(sel - kGridCols);
  long long last_row_start = floor_div(n - 1, kGridCols) * kGridCols;
  long long target = last_row_start + floor_mod(sel, kGridCols);
  // The last row may be short: from 3 with n 10, target 11 does not exist, so 9 is chosen.
  return on_page(target < n ? target : n - 1);
}

ListPos grid_down(long long sel, long long n) {
  return on_page(sel + kGridCols < n ? sel + kGridCols : floor_mod(sel, kGridCols));
}

ListPos grid_left(long long sel, long long n) { return on_page(sel == 0 ? n - 1 : sel - 1); }
ListPos grid_right(long long sel, long long n) { return on_page(sel == n - 1 ? 0 : sel + 1); }

long long image_grid_up(long long sel) { return sel >= kGridCols ? sel - kGridCols : 0; }
long long image_grid_down(long long sel, long long n) {
  return sel + kGridCols < n ? sel + kGridCols : n - 1;
}

}  // namespace cont
}  // namespace sy
