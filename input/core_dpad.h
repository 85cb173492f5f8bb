// The d-pad's list moves: plain rules on integers, one press at a time. Division and
// remainder are floored, as the host's own arithmetic is; every input in the C range
// gives the host's exact result (core_int.h).
#pragma once

#include "input/core_buttons.h"
#include "input/core_int.h"

namespace switchyard {

enum Dir : int { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
inline Dir dir_of(int dpad_btn) { return static_cast<Dir>(dpad_btn - DPAD_UP); }

// b > 0; a is a C integer or a move's 128-bit result.
template <class I>
I floor_div(I a, long long b) {
  I q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
long long floor_mod(long long a, long long b);  // b > 0

// A selection and the first row (or item) of its window after one press; the flags
// say which of the two fields the rule assigns. Either may lie past the C range.
struct ListMove {
  wide sel, win;
  bool set_sel = false, set_win = false;
};

// Grid of 4 columns, pages of 8 (library and favourites); n > 0.
ListMove grid_move(Dir d, long long n, long long s);
// A list showing `rows` rows from `w` on. Up and down move only when n > 0; left
// and right page by `rows`. `floor_right` keeps right from going below 0 (the
// library's rule, which also pages an empty list).
ListMove window_move(Dir d, long long n, long long s, long long w, long long rows, bool floor_right);
// Images tab of the table of contents (4 columns, no wrap); total > 0.
long long image_move(Dir d, long long total, long long i);
// Page select: 5 pages up and down, 1 left and right; total is at least 1.
long long page_move(Dir d, long long total, long long p);

}  // namespace switchyard
