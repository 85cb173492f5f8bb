// The d-pad's list moves, case by case.
#include <gtest/gtest.h>

#include "input/core_dpad.h"

#include <climits>

namespace switchyard {
namespace {

// n, s and w are the item count, selection and window start before the move; sel and win are the
// values expected after it.
struct MoveCase {
  const char* what;
  Dir d;
  long long n, s, w;
  long long sel, win;
};

// The grid has four columns, and win is the selection floored to a multiple of 8, so 9 gives 8. Up
// from 3 aims at index 11 in the last row, which 10 items do not reach, and falls back to 9. Down
// from 6 aims at 10 and wraps to column 2 of the first row.
TEST(DpadGrid, MovesAndPages) {
  const MoveCase cases[] = {
      {"up from 1 wraps to the same column of the last row", kUp, 10, 1, 0, 9, 8},
      {"up from 3: the column is past the end, so the last item", kUp, 10, 3, 0, 9, 8},
      {"up from 6", kUp, 10, 6, 8, 2, 0},
      {"down from 5", kDown, 10, 5, 0, 9, 8},
      {"down from 6 wraps to the first row", kDown, 10, 6, 0, 2, 0},
      {"down from 9", kDown, 10, 9, 8, 1, 0},
      {"left from 0 wraps", kLeft, 10, 0, 0, 9, 8},
      {"right from 9 wraps", kRight, 10, 9, 8, 0, 0},
      {"3 items: up stays", kUp, 3, 1, 0, 1, 0},
      {"3 items: down stays", kDown, 3, 2, 0, 2, 0},
  };
  for (const auto& c : cases) {
    ListMove m = grid_move(c.d, c.n, c.s);
    EXPECT_EQ(m.sel, c.sel) << c.what;
    EXPECT_EQ(m.win, c.win) << c.what;
    // Both fields are marked as set even when the selection stays put, as with 3 items.
    EXPECT_TRUE(m.set_sel && m.set_win) << c.what;
  }
}

TEST(DpadWindow, LibraryListFlashcardsAndChapters) {
  // rows is both the window height and the left/right step. floor_right matters for an empty list:
  // the last index is -1, so bounding a right move by it gives -1 unless the result is raised to
  // 0.
  struct Case {
    MoveCase m;
    long long rows;
    bool floor_right;
  };
  // Wrapping up puts the window at n - rows, 20 - 8 = 12, or at 0 for a short list. Moving down
  // past the window makes the selection its last row: 8 - 8 + 1 = 1. Paging shifts selection and
  // window alike, each with its own bound: from 13 and 8, right aims at 21 and 16 and stops at 19
  // and 12.
  const Case cases[] = {
      {{"library: up at 0 wraps to the end", kUp, 20, 0, 0, 19, 12}, 8, true},
      {{"library: down at the end wraps to 0", kDown, 20, 19, 12, 0, 0}, 8, true},
      {{"library: down past the window", kDown, 20, 7, 0, 8, 1}, 8, true},
      {{"library: right pages", kRight, 20, 5, 0, 13, 8}, 8, true},
      {{"library: right again stops at the end", kRight, 20, 13, 8, 19, 12}, 8, true},
      {{"library: left pages back", kLeft, 20, 19, 12, 11, 4}, 8, true},
      {{"library: right in a short list", kRight, 10, 5, 0, 9, 2}, 8, true},
      {{"library: empty, up", kUp, 0, 0, 0, 0, 0}, 8, true},
      {{"library: empty, down", kDown, 0, 0, 0, 0, 0}, 8, true},
      {{"library: empty, left", kLeft, 0, 0, 0, 0, 0}, 8, true},
      {{"library: empty, right stays at 0", kRight, 0, 0, 0, 0, 0}, 8, true},
      {{"cards: up at 0", kUp, 6, 0, 0, 5, 2}, 4, false},
      {{"cards: down past the window", kDown, 6, 3, 0, 4, 1}, 4, false},
      {{"cards: right", kRight, 6, 1, 0, 5, 2}, 4, false},
      {{"cards: left", kLeft, 6, 5, 2, 1, 0}, 4, false},
      {{"toc: up at 0", kUp, 25, 0, 0, 24, 15}, 10, false},
      {{"toc: down at the end", kDown, 25, 24, 15, 0, 0}, 10, false},
      {{"toc: down past the window", kDown, 25, 9, 0, 10, 1}, 10, false},
      {{"toc: right near the end", kRight, 25, 20, 15, 24, 15}, 10, false},
      {{"toc: left", kLeft, 25, 24, 15, 14, 5}, 10, false},
      {{"toc: short list, up at 0", kUp, 5, 0, 0, 4, 0}, 10, false},
  };
  for (const auto& c : cases) {
    ListMove m = window_move(c.m.d, c.m.n, c.m.s, c.m.w, c.rows, c.floor_right);
    EXPECT_EQ(m.sel, c.m.sel) << c.m.what;
    EXPECT_EQ(m.win, c.m.win) << c.m.what;
  }
}

TEST(DpadWindow, WritesOnlyWhatTheRuleAssigns) {
  // The new selection 4 is still inside the window that starts at 2, so win is not assigned and
  // must not be read as a new start.
  ListMove up = window_move(kUp, 20, 5, 2, 8, true);  // stays inside the window
  EXPECT_TRUE(up.set_sel);
  EXPECT_FALSE(up.set_win);
  // With no items neither field is assigned, so a caller that honours the flags keeps its old
  // values.
  ListMove empty = window_move(kDown, 0, 0, 0, 8, true);
  EXPECT_FALSE(empty.set_sel || empty.set_win);
}

TEST(DpadImagesAndPages, Steps) {
  struct Case {
    const char* what;
    Dir d;
    long long total, from, to;
  };
  // Images move by 4 up or down and stop at the ends instead of wrapping: 7 + 4 = 11 becomes 9,
  // and 2 - 4 becomes 0.
  const Case images[] = {
      {"up from 2", kUp, 10, 2, 0},        {"up from 6", kUp, 10, 6, 2},
      {"down from 5", kDown, 10, 5, 9},    {"down from 7", kDown, 10, 7, 9},
      {"left at 0", kLeft, 10, 0, 0},      {"right at 9", kRight, 10, 9, 9},
  };
  for (const auto& c : images) EXPECT_EQ(image_move(c.d, c.total, c.from), c.to) << c.what;
  // Pages move by 5 up or down, so 9 + 5 = 14 stops at 11. A total of 1 leaves only index 0.
  const Case pages[] = {
      {"down from 9", kDown, 12, 9, 11}, {"up from 3", kUp, 12, 3, 0},
      {"right at the end", kRight, 12, 11, 11}, {"no pages: down", kDown, 1, 0, 0},
      {"no pages: right", kRight, 1, 0, 0},
  };
  for (const auto& c : pages) EXPECT_EQ(page_move(c.d, c.total, c.from), c.to) << c.what;
}

TEST(DpadArithmetic, FloorsNegatives) {
  // C++ division truncates towards zero and would give 0 with remainder -1. The floored pair keeps
  // the column within 0 to 3 for negative selections as well.
  EXPECT_EQ(floor_div(-1, 4), -1);
  EXPECT_EQ(floor_mod(-1, 4), 3);
  // A selection left below 0 by the host moves as the floored rules say.
  EXPECT_EQ(grid_move(kDown, 10, -1).sel, 3);
}

// At the ends of the C range every move gives the host's exact int, also a result
// past the range.
TEST(DpadExtremes, ExactPastTheRange) {
  constexpr long long kMax = LLONG_MAX, kMin = LLONG_MIN;
  // The shift is done in wide because 2^63 does not fit a signed long long; the table needs values
  // up to 2^64 + 1.
  const wide two63 = wide{1} << 63, two64 = wide{1} << 64;
  struct Case {
    const char* what;
    ListMove m;
    wide sel, win;
  };
  // The moves run while the table is built, so the loop only compares. The first row goes to -2^63
  // - 1, whose window floors to the multiple of 8 below it, -2^63 - 8. In the list rows,
  // selections far outside do not wrap: the highest simply becomes 2^63, and its window 2^63 - 8 +
  // 1.
  const Case cases[] = {
      {"grid: left from the lowest", grid_move(kLeft, 10, kMin), -two63 - 1, -two63 - 8},
      {"grid: right from the highest", grid_move(kRight, 10, kMax), two63, two63},
      {"grid: down from the highest wraps to its column", grid_move(kDown, 10, kMax), 3, 0},
      {"grid: up from the lowest wraps to its column", grid_move(kUp, 10, kMin), 8, 8},
      {"list: down from the highest", window_move(kDown, 20, kMax, 0, 8, true), two63, two63 - 7},
      {"list: up from the lowest", window_move(kUp, 20, kMin, 0, 8, true), -two63 - 1, -two63 - 1},
      {"toc: right with window and rows at the top", window_move(kRight, 20, 5, kMax, kMax, false), 19, 0},
      {"toc: right with all at the bottom", window_move(kRight, 20, kMin, kMin, kMin, false), -two64, -two64},
      {"toc: left by the lowest rows", window_move(kLeft, 20, 5, 3, kMin, false), two63 + 5, two63 + 3},
      {"toc: up wraps with the lowest rows", window_move(kUp, 20, 0, 0, kMin, false), 19, two63 + 20},
      {"toc: down from the highest, the lowest rows", window_move(kDown, 20, kMax, 3, kMin, false), two63,
       two64 + 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.m.sel, c.sel) << c.what;
    EXPECT_EQ(c.m.win, c.win) << c.what;
  }
  // Plain long long is enough for these results, as they are bounded or, like kMax - 5, still in
  // range. The sum on the way, such as kMax + 5, is not.
  struct Step {
    const char* what;
    long long got, want;
  };
  const Step steps[] = {
      {"page down from the highest", page_move(kDown, 12, kMax), 11},
      {"page right from the highest", page_move(kRight, 12, kMax), 11},
      {"page up from the lowest", page_move(kUp, 12, kMin), 0},
      {"page left from the lowest", page_move(kLeft, 12, kMin), 0},
      {"page up from the highest", page_move(kUp, 12, kMax), kMax - 5},
      {"image down from near the highest", image_move(kDown, 10, kMax - 1), 9},
      {"image right from the highest", image_move(kRight, 10, kMax), 9},
      {"image left from the lowest", image_move(kLeft, 10, kMin), 0},
      {"image up from the lowest", image_move(kUp, 10, kMin), 0},
  };
  for (const auto& c : steps) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
}  // namespace switchyard
