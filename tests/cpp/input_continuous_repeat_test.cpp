#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/core_continuous_repeat.h"

namespace c = sy::cont;

namespace {
// The frames (0-based from the first of the hold) on which a held direction moves,
// over `frames` frames. A press makes its own move in frame 0 and sets the counter
// to 1 before the step runs; a stick hold starts from counter 0.
std::vector<int> schedule(bool pressed, bool page, int frames) {
  std::vector<int> moves;
  long long timer = 0;
  for (int f = 0; f < frames; ++f) {
    if (f == 0 && pressed) {
      moves.push_back(0);
      timer = 1;
    }
    if (c::should_step_repeat(timer, page)) moves.push_back(f);
    timer += 1;
  }
  return moves;
}
}  // namespace

TEST(RepeatRule, AnswersByCounterValue) {
  const char* normal = "T000000101011111";
  const char* paged = "T000000101010101";
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(c::should_step_repeat(t, false), normal[t] != '0') << t;
    EXPECT_EQ(c::should_step_repeat(t, true), paged[t] != '0') << t;
  }
  EXPECT_TRUE(c::should_step_repeat(1000, true));
}

TEST(RepeatRule, FrameSchedulesOfPressesAndStickHolds) {
  EXPECT_EQ(schedule(true, false, 13), (std::vector<int>{0, 6, 8, 10, 11, 12}));
  EXPECT_EQ(schedule(true, true, 16), (std::vector<int>{0, 6, 8, 10, 12, 14, 15}));
  EXPECT_EQ(schedule(false, false, 13), (std::vector<int>{0, 7, 9, 11, 12}));
  EXPECT_EQ(schedule(false, true, 17), (std::vector<int>{0, 7, 9, 11, 13, 15, 16}));
}

TEST(ComicPageRule, FirstFiringGuardThenEverySixteenFrames) {
  EXPECT_TRUE(c::comic_page_fires(1, 1250, 1000));
  EXPECT_FALSE(c::comic_page_fires(1, 1180, 1000));
  for (int t : {0, 2, 24, 26, 40}) EXPECT_FALSE(c::comic_page_fires(t, 100000, 0)) << t;
  EXPECT_TRUE(c::comic_page_fires(25, 1200, 1000));
  EXPECT_FALSE(c::comic_page_fires(25, 1150, 1000));
  EXPECT_TRUE(c::comic_page_fires(41, 5000, 1000));
  EXPECT_TRUE(c::comic_page_fires(57, 5000, 1000));
}

TEST(ListMoves, WindowedListWrapsAndPages) {
  using P = c::ListPos;
  auto eq = [](P p, long long s, long long y) { return p.sel == s && p.scroll == y; };
  EXPECT_TRUE(eq(c::list_up({0, 0}, 20, 8), 19, 12));
  EXPECT_TRUE(eq(c::list_down({19, 12}, 20, 8), 0, 0));
  EXPECT_TRUE(eq(c::list_down({7, 0}, 20, 8), 8, 1));
  EXPECT_TRUE(eq(c::list_up({8, 8}, 20, 8), 7, 7));
  EXPECT_TRUE(eq(c::list_page_forward({15, 10}, 20, 8), 19, 12));
  EXPECT_TRUE(eq(c::list_page_back({3, 2}, 8), 0, 0));
  EXPECT_TRUE(eq(c::list_up({0, 0}, 5, 8), 4, 0));
  EXPECT_TRUE(eq(c::list_page_forward({1, 0}, 5, 8), 4, 0));
  // an empty list: a page forward keeps the selection at 0
  EXPECT_TRUE(eq(c::list_page_forward({0, 0}, 0, 8), 0, 0));
  EXPECT_TRUE(eq(c::list_page_forward({0, 3}, 0, 8), 0, 0));
  // flashcards: a window of 4
  EXPECT_TRUE(eq(c::list_up({0, 0}, 10, 4), 9, 6));
  EXPECT_TRUE(eq(c::list_down({3, 0}, 10, 4), 4, 1));
  EXPECT_TRUE(eq(c::list_page_forward({7, 4}, 10, 4), 9, 6));
  EXPECT_TRUE(eq(c::list_page_back({2, 1}, 4), 0, 0));
}

TEST(ListMoves, GridOfTenWrapsByColumnAndAlongEntries) {
  struct Case {
    char dir;
    long long from, sel, scroll;
  } cases[] = {
      {'U', 1, 9, 8}, {'U', 2, 9, 8}, {'U', 3, 9, 8}, {'U', 5, 1, 0}, {'U', 6, 2, 0},
      {'D', 6, 2, 0}, {'D', 9, 1, 0}, {'D', 4, 8, 8}, {'L', 0, 9, 8}, {'L', 8, 7, 0},
      {'R', 9, 0, 0}, {'R', 7, 8, 8},
  };
  for (const Case& k : cases) {
    c::ListPos p = k.dir == 'U'   ? c::grid_up(k.from, 10)
                   : k.dir == 'D' ? c::grid_down(k.from, 10)
                   : k.dir == 'L' ? c::grid_left(k.from, 10)
                                  : c::grid_right(k.from, 10);
    EXPECT_EQ(p.sel, k.sel) << k.dir << k.from;
    EXPECT_EQ(p.scroll, k.scroll) << k.dir << k.from;
  }
}

TEST(ListMoves, ImageGridStopsAtTheEnds) {
  EXPECT_EQ(c::image_grid_up(2), 0);
  EXPECT_EQ(c::image_grid_up(6), 2);
  EXPECT_EQ(c::image_grid_down(7, 10), 9);
  EXPECT_EQ(c::image_grid_down(5, 10), 9);
  EXPECT_EQ(c::image_grid_down(9, 10), 9);
  EXPECT_EQ(c::image_grid_down(1, 10), 5);
  EXPECT_EQ(c::image_grid_left(4), 3);
  EXPECT_EQ(c::image_grid_left(0), 0);
  EXPECT_EQ(c::image_grid_right(9, 10), 9);
}

TEST(ListMoves, PageSelectClampsToTheComic) {
  EXPECT_EQ(c::page_select_move(9, 5, 12), 11);
  EXPECT_EQ(c::page_select_move(11, 5, 12), 11);
  EXPECT_EQ(c::page_select_move(3, -5, 12), 0);
  EXPECT_EQ(c::page_select_move(11, 1, 12), 11);
  EXPECT_EQ(c::page_select_move(0, -1, 12), 0);
  EXPECT_EQ(c::page_select_move(0, 5, 1), 0);
}
