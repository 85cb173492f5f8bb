/*
 * Checks how the typography rows change a value: take a step, round floats to a fixed number of
 * decimals, then apply a bound. It also covers which layout work each row asks for and how a
 * selection wraps around a ring of rows. Results are compared exactly, so a change in the rounding
 * or in the order of these steps shows up.
 */
#include "input/core_typography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TypographyRound, MatchesTheRuntimesDecimalRounding) {
  struct Case { double x; int n; double want; };
  const Case cases[] = {
      {2.675, 2, 2.67},  // just below the half in binary
      {0.125, 2, 0.12},  // an exact half goes to even
      {0.375, 2, 0.38},
      {0.285, 2, 0.28},
      {1.4500000000000002, 2, 1.45},
      {2.25, 1, 2.2},
      {1e300, 2, 1e300},
  };
  for (const auto& c : cases) EXPECT_EQ(switchyard::py_round(c.x, c.n), c.want) << c.x;
  // The result is -0.0, which compares equal to 0.0, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(switchyard::py_round(-0.004, 2)));
  EXPECT_TRUE(std::isnan(switchyard::py_round(std::nan(""), 2)));
}

// Values and results as the runtime computes min/max(bound, round(v +- step, n)).
TEST(TypographyRows, FloatRowsRoundThenBound) {
  // Steps and ranges are 0.05 in 1.0 to 2.2 for lines, 0.5 in 1.0 to 3.0 for paragraphs and 0.1 in
  // 0.8 to 2.5 for words. Just the bound in the step's direction applies: a line value of 0.125
  // goes up to 0.17, still under 1.0, but goes down to 1.0.
  struct Case { double v, line_up, line_dn, para_up, para_dn, word_up, word_dn; };
  const Case cases[] = {
      {1.0, 1.05, 1.0, 1.5, 1.0, 1.1, 0.9},
      {1.02, 1.07, 1.0, 1.5, 1.0, 1.1, 0.9},
      {1.45, 1.5, 1.4, 1.9, 1.0, 1.6, 1.3},
      {2.15, 2.2, 2.1, 2.6, 1.6, 2.2, 2.0},
      {2.2, 2.2, 2.15, 2.7, 1.7, 2.3, 2.1},
      {2.175, 2.2, 2.12, 2.7, 1.7, 2.3, 2.1},
      {1.125, 1.18, 1.07, 1.6, 1.0, 1.2, 1.0},
      {0.125, 0.17, 1.0, 0.6, 1.0, 0.2, 0.8},
      {2.675, 2.2, 2.62, 3.0, 2.2, 2.5, 2.6},
      {1.0000000000000002, 1.05, 1.0, 1.5, 1.0, 1.1, 0.9},
      {2.05725, 2.11, 2.01, 2.6, 1.6, 2.2, 2.0},
      {1.39634, 1.45, 1.35, 1.9, 1.0, 1.5, 1.3},
      {2.85613, 2.2, 2.81, 3.0, 2.4, 2.5, 2.8},
      {0.573, 0.62, 1.0, 1.1, 1.0, 0.7, 0.8},
      {0.783, 0.83, 1.0, 1.3, 1.0, 0.9, 0.8},
      {1.8594, 1.91, 1.81, 2.4, 1.4, 2.0, 1.8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(switchyard::step_line_spacing(c.v, true), c.line_up) << c.v;
    EXPECT_EQ(switchyard::step_line_spacing(c.v, false), c.line_dn) << c.v;
    EXPECT_EQ(switchyard::step_paragraph_spacing(c.v, true), c.para_up) << c.v;
    EXPECT_EQ(switchyard::step_paragraph_spacing(c.v, false), c.para_dn) << c.v;
    EXPECT_EQ(switchyard::step_word_spacing(c.v, true), c.word_up) << c.v;
    EXPECT_EQ(switchyard::step_word_spacing(c.v, false), c.word_dn) << c.v;
  }
}

TEST(TypographyRows, IntegerRowsApplyOnlyTheirOwnBound) {
  struct Case { long long v, size_up, size_dn, margin_up, margin_dn; };
  // A value outside the range can therefore jump against its step: size 70 up gives 60, and size
  // 10 down gives 18.
  const Case cases[] = {
      {60, 60, 58, 60, 55}, {18, 20, 18, 23, 13}, {21, 23, 19, 26, 16}, {19, 21, 18, 24, 14},
      {59, 60, 57, 60, 54}, {70, 60, 68, 60, 65}, {10, 12, 18, 15, 10}, {55, 57, 53, 60, 50},
      {2, 4, 18, 7, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(switchyard::step_font_size(c.v, true), c.size_up) << c.v;
    EXPECT_EQ(switchyard::step_font_size(c.v, false), c.size_dn) << c.v;
    EXPECT_EQ(switchyard::step_margin(c.v, true), c.margin_up) << c.v;
    EXPECT_EQ(switchyard::step_margin(c.v, false), c.margin_dn) << c.v;
  }
}

TEST(TypographyRows, BoundsLoseToNaNAsTheBuiltinsPick) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so the bound, which is the first argument, is kept.
  EXPECT_EQ(switchyard::step_line_spacing(nan, true), 2.2);
  EXPECT_EQ(switchyard::step_line_spacing(nan, false), 1.0);
}

TEST(TypographyRows, LayoutAskedByEachRow) {
  using L = switchyard::RowLayout;
  // The index is the row number, so the order matters and the loop limit has to match the length.
  const L want[] = {L::FULL, L::METRICS, L::METRICS, L::FULL, L::FULL, L::NONE, L::NONE};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(switchyard::row_layout(r), want[r]) << r;
  EXPECT_EQ(switchyard::row_layout(-1), L::NONE);
  EXPECT_EQ(switchyard::row_layout(7), L::NONE);
}

TEST(TypographyRing, WrapsBothWays) {
  EXPECT_EQ(switchyard::ring_step(0, -1, 7), 6);
  EXPECT_EQ(switchyard::ring_step(6, 1, 7), 0);
  EXPECT_EQ(switchyard::ring_step(3, 1, 4), 0);
  EXPECT_EQ(switchyard::ring_step(0, -1, 4), 3);
  // A start outside the ring comes back into it, because the remainder is floored.
  EXPECT_EQ(switchyard::ring_step(-9, 1, 4), 0);  // (-9 + 1) mod 4
  EXPECT_EQ(switchyard::ring_step(12, -1, 4), 3);
  // the format filter's rows
  EXPECT_EQ(switchyard::ring_step(0, -1, 6), 5);
  EXPECT_EQ(switchyard::ring_step(5, 1, 6), 0);
  EXPECT_EQ(switchyard::ring_step(2, 1, 6), 3);
}

}  // namespace
