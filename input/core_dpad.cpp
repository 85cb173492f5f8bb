#include "input/core_dpad.h"

#include <algorithm>

namespace switchyard {

long long floor_div(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

long long floor_mod(long long a, long long b) {
  long long r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

ListMove grid_move(Dir d, long long n, long long s) {
  ListMove m{s, 0};
  switch (d) {
    case kUp:
      if (s >= kGridCols) {
        m.sel = s - kGridCols;
      } else {
        long long last_row_start = floor_div(n - 1, kGridCols) * kGridCols;
        long long target = last_row_start + floor_mod(s, kGridCols);
        m.sel = target < n ? target : n - 1;
      }
      break;
    case kDown:
      m.sel = s + kGridCols < n ? s + kGridCols : floor_mod(s, kGridCols);
      break;
    case kLeft:
      m.sel = s == 0 ? n - 1 : s - 1;
      break;
    case kRight:
      m.sel = s == n - 1 ? 0 : s + 1;
      break;
  }
  m.set_sel = true;
  m.win = floor_div(m.sel, kGridPage) * kGridPage;
  m.set_win = true;
  return m;
}

ListMove window_move(Dir d, long long n, long long s, long long w, long long rows, bool floor_right) {
  ListMove m{s, w};
  switch (d) {
    case kUp:
      if (n <= 0) break;
      m.set_sel = true;
      if (s == 0) {
        m.sel = n - 1;
        m.win = std::max(0LL, n - rows);
        m.set_win = true;
      } else {
        m.sel = s - 1;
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
        if (m.sel >= w + rows) {
          m.win = m.sel - rows + 1;
          m.set_win = true;
        }
      }
      break;
    case kLeft:
      m.sel = std::max(0LL, s - rows);
      m.win = std::max(0LL, w - rows);
      m.set_sel = m.set_win = true;
      break;
    case kRight:
      m.sel = std::min(s + rows, n - 1);
      if (floor_right) m.sel = std::max(m.sel, 0LL);
      m.win = std::min(w + rows, std::max(0LL, n - rows));
      m.set_sel = m.set_win = true;
      break;
  }
  return m;
}

long long image_move(Dir d, long long total, long long i) {
  switch (d) {
    case kUp:
      return i >= kImgCols ? i - kImgCols : 0;
    case kDown:
      return i + kImgCols < total ? i + kImgCols : total - 1;
    case kLeft:
      return std::max(0LL, i - 1);
    case kRight:
      return std::min(i + 1, total - 1);
  }
  return i;
}

long long page_move(Dir d, long long total, long long p) {
  switch (d) {
    case kUp:
      return std::max(0LL, p - kPageStepVert);
    case kDown:
      return std::min(p + kPageStepVert, total - 1);
    case kLeft:
      return std::max(0LL, p - kPageStepHoriz);
    case kRight:
      return std::min(p + kPageStepHoriz, total - 1);
  }
  return p;
}

}  // namespace switchyard
