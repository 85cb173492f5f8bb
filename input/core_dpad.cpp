/*
 * Works out where one d-pad press puts a selection and, for grids and lists, its window. grid_move
 * and window_move compute in 128 bits and flag the fields they assign; image_move and page_move
 * return a single index from saturating steps. Grid moves and single list steps wrap at the ends,
 * the rest clamp.
 */
#include "input/core_dpad.h"

#include <algorithm>

namespace switchyard {

long long floor_mod(long long a, long long b) {
  long long r = a % b;
  // C++ gives the remainder the sign of a, so -1 % 4 is -1 and is shifted to 3.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// The list moves keep what they compute: all in 128 bits.
ListMove grid_move(Dir d, long long n, long long s) {
  ListMove m{s, 0};
  switch (d) {
    case kUp:
      if (s >= kGridCols) {
        m.sel = s - kGridCols;
      } else {
        // a multiple of 4 no greater than n - 1: 3 more still fits
        long long last_row_start = floor_div(n - 1, kGridCols) * kGridCols;
        long long target = last_row_start + floor_mod(s, kGridCols);
        m.sel = target < n ? target : n - 1;
      }
      break;
    case kDown:
      // Widened first, since s + 4 could overflow near the end of the range. With no item four
      // further on, the same column of the top row is taken: n 10, s 7 goes to 3.
      m.sel = wide{s} + kGridCols < n ? wide{s} + kGridCols : wide{floor_mod(s, kGridCols)};
      break;
    case kLeft:
      m.sel = s == 0 ? wide{n} - 1 : wide{s} - 1;
      break;
    case kRight:
      m.sel = s == n - 1 ? wide{0} : wide{s} + 1;
      break;
  }
  m.set_sel = true;
  // The window follows in whole pages, so selection 13 starts at 8.
  m.win = floor_div(m.sel, kGridPage) * kGridPage;
  m.set_win = true;
  return m;
}

ListMove window_move(Dir d, long long n_, long long s_, long long w_, long long rows_, bool floor_right) {
  const wide n = n_, s = s_, w = w_, rows = rows_, zero = 0;
  ListMove m{s, w};
  switch (d) {
    case kUp:
      // An empty list leaves both flags clear here and for down, unlike left and right.
      if (n <= 0) break;
      m.set_sel = true;
      if (s == 0) {
        m.sel = n - 1;
        m.win = std::max(zero, n - rows);
        m.set_win = true;
      } else {
        m.sel = s - 1;
        // The window moves only when the selection leaves it, and then by just enough to show it.
        if (m.sel < w) {
          m.win = m.sel;
          m.set_win = true;
        }
      }
      break;
    case kDown:
      if (n <= 0) break;
      m.set_sel = true;
      if (s == n - 1) {
        m.sel = 0;
        m.win = 0;
        m.set_win = true;
      } else {
        m.sel = s + 1;
        // With w 0 and rows 8, moving from 7 to 8 starts the window at 1.
        if (m.sel >= w + rows) {
          m.win = m.sel - rows + 1;
          m.set_win = true;
        }
      }
      break;
    case kLeft:
      m.sel = std::max(zero, s - rows);
      m.win = std::max(zero, w - rows);
      m.set_sel = m.set_win = true;
      break;
    case kRight:
      m.sel = std::min(s + rows, n - 1);
      // For n 0 and s 0 the line above gives -1; only floor_right lifts that to 0.
      if (floor_right) m.sel = std::max(m.sel, zero);
      m.win = std::min(w + rows, std::max(zero, n - rows));
      m.set_sel = m.set_win = true;
      break;
  }
  return m;
}

// The image and page moves clamp what they compute: saturating steps.
long long image_move(Dir d, long long total, long long i) {
  switch (d) {
    case kUp:
      return i >= kImgCols ? i - kImgCols : 0;
    case kDown:
      // The plain addition is reached only when the saturated sum is below total, which rules out
      // overflow.
      return sat_add(i, kImgCols) < total ? i + kImgCols : total - 1;
    case kLeft:
      return std::max(0LL, sat_sub(i, 1));
    case kRight:
      return std::min(sat_add(i, 1), total - 1);
  }
  return i;
}

long long page_move(Dir d, long long total, long long p) {
  switch (d) {
    case kUp:
      return std::max(0LL, sat_sub(p, kPageStepVert));
    case kDown:
      // With 12 pages, 9 + 5 stops at index 11.
      return std::min(sat_add(p, kPageStepVert), total - 1);
    case kLeft:
      return std::max(0LL, sat_sub(p, kPageStepHoriz));
    case kRight:
      return std::min(sat_add(p, kPageStepHoriz), total - 1);
  }
  return p;
}

}  // namespace switchyard
