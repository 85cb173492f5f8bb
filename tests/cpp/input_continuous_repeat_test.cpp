#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/core_continuous_repeat.h"

namespace c = switchyard::cont;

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
