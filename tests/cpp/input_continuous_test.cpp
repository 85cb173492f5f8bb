/*
 * Drives the per-frame stick rules by hand. Controller readings are folded into one Sticks value,
 * deflection reduces that to one value per axis, and latch_step combines it with the previous
 * latch to give a new latch and direction flags. The caller has to carry the latch from frame to
 * frame. The remaining tests check comic zoom and pan speeds, step intervals and popup values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/core_continuous.h"

namespace c = switchyard::cont;
using c::Dir;

namespace {

// Each inner list needs four values in the order lx, ly, rx, ry, as they are indexed without a
// length check. List order matters too, because an earlier controller wins ties.
c::Sticks sample(const std::vector<std::vector<int>>& controllers) {
  c::Sticks s;
  for (const auto& a : controllers) c::take_controller(s, a[0], a[1], a[2], a[3]);
  return s;
}

// Letters come in the fixed order U, D, L, R. An empty string means no direction is reported, and
// two flags set at once would show as two letters and fail a comparison.
std::string flags(const c::DirFlags& f) {
  std::string s;
  if (f.up) s += "U";
  if (f.down) s += "D";
  if (f.left) s += "L";
  if (f.right) s += "R";
  return s;
}

}  // namespace

TEST(StickSample, EachAxisTakesTheStrictlyLargestMagnitudeEarlierControllerKeepsTies) {
  c::Sticks s = sample({{-12000, 0, 0, 0}, {12000, 0, 0, 0}});
  EXPECT_EQ(s.lx, -12000);
  s = sample({{5000, 0, 0, 0}, {-20000, 0, 0, 0}});
  EXPECT_EQ(s.lx, -20000);
  s = sample({{20000, 0, 0, 0}, {0, -15000, 0, 0}});
  EXPECT_EQ(s.lx, 20000);
  EXPECT_EQ(s.ly, -15000);
  // The magnitude of -32768 is 32768, one more than a 16-bit integer holds, so it has to be
  // compared in a wider type to beat 32767.
  s = sample({{0, -32768, 7, -7}, {0, 32767, -7, 8}});
  EXPECT_EQ(s.ly, -32768);
  EXPECT_EQ(s.rx, 7);
  EXPECT_EQ(s.ry, 8);
  s = sample({});
  // The OR is 0 only if all four axes are 0, so one check covers them.
  EXPECT_EQ(s.lx | s.ly | s.rx | s.ry, 0);
}

TEST(StickSample, ActivityIsInclusiveAtTenThousand) {
  EXPECT_TRUE(c::stick_active(-10000, 0));
  // Each axis is tested alone: the combined length here is about 14141, yet the stick is not
  // active.
  EXPECT_FALSE(c::stick_active(9999, -9999));
  EXPECT_TRUE(c::stick_active(0, -32768));
  EXPECT_FALSE(c::stick_active(0, 0));
}

TEST(Latch, DeflectionPicksTheStickPerAxisLeftOnTiesNoneInTheComicReader) {
  c::Sticks s{0, -10000, -12000, 0};
  c::Deflection d = c::deflection(s, false);
  EXPECT_EQ(d.ax, -12000);
  EXPECT_EQ(d.ay, -10000);
  s = {5000, 0, -5000, 0};
  EXPECT_EQ(c::deflection(s, false).ax, 5000);
  // The comic flag zeroes both axes even for large deflections, and a latch fed with that result
  // releases.
  d = c::deflection({30000, 30000, 30000, 30000}, true);
  EXPECT_EQ(d.ax, 0);
  EXPECT_EQ(d.ay, 0);
}

// From rest a direction engages at radius 8000; a latched one lets go below 4500. It keeps
// reporting while its own axis is beyond 4000 on its side. Otherwise the other axis takes over if
// it is above 14000 and more than 1.5 times the old one: {Up, 20000, -3500} becomes Right, but
// {Left, 9400, 14100} stays without a flag, as 9400 * 1.5 is exactly 14100.
TEST(Latch, TableOfTransitions) {
  struct Case {
    Dir from;
    int ax, ay;
    Dir to;
    const char* flag;
  } cases[] = {
      {Dir::Up, 0, 0, Dir::None, ""},
      {Dir::None, 4500, 0, Dir::None, ""},         // release radius itself: no engage
      {Dir::Up, 4500, 0, Dir::Up, ""},             // ... but latched rules apply
      {Dir::None, 8000, 0, Dir::Right, "R"},       // engage radius inclusive
      {Dir::None, 0, -8000, Dir::Up, "U"},
      {Dir::None, 7999, 0, Dir::None, ""},
      {Dir::None, -12000, -10000, Dir::Left, "L"},
      {Dir::None, 9000, 9000, Dir::Down, "D"},     // axis tie goes vertical
      {Dir::None, -9000, -9000, Dir::Up, "U"},
      {Dir::Up, 30000, -5000, Dir::Up, "U"},       // stays: no switch tried
      {Dir::Up, 15000, -3000, Dir::Right, "R"},
      {Dir::Up, 14000, 0, Dir::Up, ""},            // 14000 is not above the threshold
      {Dir::Up, 20000, -14000, Dir::Up, "U"},
      {Dir::Up, 20000, -3500, Dir::Right, "R"},
      {Dir::Up, 21000, -14000, Dir::Up, "U"},
      {Dir::Down, -21000, 14001, Dir::Down, "D"},
      {Dir::Down, -21000, 4000, Dir::Left, "L"},
      {Dir::Up, 0, 20000, Dir::Up, ""},            // flick through: stays until released
      {Dir::Left, -4000, 3000, Dir::Left, ""},    // -4000 is not beyond the stay threshold
      {Dir::Left, 0, 15000, Dir::Down, "D"},
      {Dir::Right, 3000, -15000, Dir::Up, "U"},
      {Dir::Right, 10000, -15000, Dir::Right, "R"},
      {Dir::Right, 4000, -15000, Dir::Up, "U"},
      {Dir::Left, 9400, 14100, Dir::Left, ""},     // 14100 is not 1.5 x 9400
      {Dir::Up, 0, -4200, Dir::None, ""},          // below the release radius
  };
  // Both axes count towards the radius. In {Left, -4000, 3000} the larger axis alone is under
  // 4500, but the length is 5000, so the latch holds.
  for (const Case& k : cases) {
    c::Report r = c::latch_step(k.from, {k.ax, k.ay});
    EXPECT_EQ(r.latch, k.to) << k.ax << "," << k.ay;
    EXPECT_EQ(flags(r.flags), k.flag) << k.ax << "," << k.ay;
  }
}

TEST(Latch, FramesOfAHoldEngageOnceThenHoldWithHysteresis) {
  // stick moves up, eases back into the hysteresis band, then rests
  Dir latch = Dir::None;
  std::string seen;
  // -6000 gives nothing on the way out, being under 8000, but reports U on the way back, since the
  // latch is set by then. -4600 still holds; -4000 is under 4500 and releases.
  for (int ay : {-3000, -6000, -9000, -6000, -4600, -4000, 0}) {
    c::Report r = c::latch_step(latch, {0, ay});
    // Without this hand-over each frame would be judged from rest, and the second -6000 would
    // report nothing.
    latch = r.latch;
    // The separator gives silent frames a visible slot, so the string also shows when each flag
    // came.
    seen += flags(r.flags) + "|";
  }
  EXPECT_EQ(seen, "||U|U|U|||");
  EXPECT_EQ(latch, Dir::None);
}

// The elapsed milliseconds must be above 0 and below 100; otherwise one 0.016 s frame is assumed,
// so a pause cannot cause a jump.
TEST(SmoothDt, OnlyAnElapsedTimeStrictlyInsideTheWindowCounts) {
  EXPECT_DOUBLE_EQ(c::smooth_dt(0, 5000), 0.016);
  EXPECT_EQ(c::smooth_dt(1000, 1020), 20 / 1000.0);
  EXPECT_EQ(c::smooth_dt(1000, 1099), 99 / 1000.0);
  EXPECT_EQ(c::smooth_dt(1000, 1100), 0.016);
  EXPECT_EQ(c::smooth_dt(1000, 1150), 0.016);
  EXPECT_EQ(c::smooth_dt(1000, 1000), 0.016);
  EXPECT_EQ(c::smooth_dt(1000, 900), 0.016);
  // The elapsed 15 ms would fit the window, but a negative earlier time is not accepted as a
  // start.
  EXPECT_EQ(c::smooth_dt(-5, 10), 0.016);
}

TEST(ComicZoom, StickSpeedCurveAndDecision) {
  EXPECT_EQ(c::stick_zoom_speed(12000), 0.0);
  // 32768 lies one past the curve's end, (32768 - 12000) / 20767 > 1, so the speed is held at
  // 0.65.
  EXPECT_EQ(c::stick_zoom_speed(32768), 0.65);
  // n is about 0.385 here, which gives a speed of about 0.15, well below the 0.25 of a straight
  // line.
  double n = (20000.0 - 12000) / 20767.0;
  EXPECT_EQ(c::stick_zoom_speed(20000), 0.65 * (0.35 * n + 0.65 * (n * n)));
  EXPECT_TRUE(c::stick_zooms(0, -12000));
  EXPECT_FALSE(c::stick_zooms(0, 11999));
  EXPECT_FALSE(c::stick_zooms(20000, -20000));  // a diagonal does not zoom
  EXPECT_TRUE(c::stick_zooms(19999, 20000));
}

TEST(ComicZoom, TargetsGrowShrinkAndSnapOnTheWayOutOnly) {
  EXPECT_EQ(c::zoom_target(2.0, 0.65, 0.016, true), 2.0 * (1.0 + 0.65 * 0.016));
  EXPECT_EQ(c::zoom_target(2.0, 0.65, 0.016, false), 2.0 / (1.0 + 0.65 * 0.016));
  // Snapping lets a shrinking zoom land on exactly 1.0. Doing the same while growing would pull
  // small steps from 1.0 back again.
  EXPECT_EQ(c::zoom_target(1.002, 0.65, 0.0016, false), 1.0);   // 1.00096... snaps
  EXPECT_EQ(c::zoom_target(1.0005, 0.0, 0.016, true), 1.0005);  // no snap zooming in
  EXPECT_EQ(c::zoom_target(1.0, 0.0, 0.016, false), 1.0);
  EXPECT_EQ(c::effective_zoom(-1.0), 1.0);
  EXPECT_EQ(c::effective_zoom(0.0), 1.0);
  EXPECT_EQ(c::effective_zoom(1.5), 1.5);
}

TEST(ComicPan, SpeedsPerFrameAndTheStepCap) {
  // The speed runs from 100 px/s at 12000 to 650 px/s at full tilt; scrolling runs from 120 to
  // 960.
  EXPECT_DOUBLE_EQ(c::pan_distance(12000, 0.016), 1.6);
  EXPECT_DOUBLE_EQ(c::pan_distance(32767, 0.016), 10.4);
  EXPECT_DOUBLE_EQ(c::pan_distance(32768, 0.016), 10.4);  // clamped above 1.0
  EXPECT_DOUBLE_EQ(c::scroll_distance(12000, 0.016), 1.92);
  EXPECT_DOUBLE_EQ(c::scroll_distance(32767, 0.016), 15.36);
  EXPECT_EQ(c::pan_distance(32767, 0.05), 25.0);  // 32.5 px capped
  // These pairs bracket the 25 px cap: 650 * 0.038 = 24.7 and 650 * 0.039 = 25.35, then 960 *
  // 0.026 = 24.96 and 960 * 0.027 = 25.92.
  EXPECT_LT(c::pan_distance(32767, 0.038), 25.0);
  EXPECT_EQ(c::pan_distance(32767, 0.039), 25.0);
  EXPECT_LT(c::scroll_distance(32767, 0.026), 25.0);
  EXPECT_EQ(c::scroll_distance(32767, 0.027), 25.0);
  EXPECT_EQ(c::direction(0.5), 1.0);
  // Zero counts as negative, so a centred stick has to be ruled out before the sign is used.
  EXPECT_EQ(c::direction(0.0), -1.0);
}

TEST(StickSteps, IntervalsByScreenPopupAndCount) {
  EXPECT_EQ(c::step_interval(true, false, 0), 450);
  // Only the step at count 1 waits longer; count 2 is back at 450.
  EXPECT_EQ(c::step_interval(true, false, 1), 550);
  EXPECT_EQ(c::step_interval(true, false, 2), 450);
  EXPECT_EQ(c::step_interval(true, false, 9), 450);
  EXPECT_EQ(c::step_interval(true, true, 0), 240);
  EXPECT_EQ(c::step_interval(true, true, 1), 180);
  EXPECT_EQ(c::step_interval(false, true, 0), 300);
  EXPECT_EQ(c::step_interval(false, false, 5), 300);
}

TEST(Popup, RoundingHalfEvenOfTheBinaryValue) {
  EXPECT_EQ(c::round_decimal(1.15 + 0.05, 2), 1.2);
  EXPECT_EQ(c::round_decimal(0.125, 2), 0.12);   // exact tie to even
  EXPECT_EQ(c::round_decimal(0.375, 2), 0.38);
  EXPECT_EQ(c::round_decimal(2.675, 2), 2.67);   // binary value lies below the tie
  EXPECT_EQ(c::round_decimal(0.25, 1), 0.2);
  EXPECT_EQ(c::round_decimal(-0.05, 1), -0.1);   // -0.05000000000000000277
}

TEST(Popup, RowsClampAfterRounding) {
  struct Case {
    int row;
    double old;
    int delta;
    double want;
  } cases[] = {
      {1, 2.2, 1, 2.2}, {1, 1.0, -1, 1.0}, {1, 1.15, 1, 1.2}, {1, 1.1, 1, 1.15},
      {2, 1.0, 1, 1.5}, {2, 1.0, -1, 1.0}, {2, 3.0, 1, 3.0},
      {3, 0.8, -1, 0.8}, {3, 2.4, 1, 2.5}, {3, 1.0, 1, 1.1}, {3, 0.9, 1, 1.0},
  };
  // Exact comparison works because rounding yields the double nearest to the decimal, the same one
  // the literal gives.
  for (const Case& k : cases)
    EXPECT_EQ(c::popup_float_value(k.row, k.old, k.delta), k.want) << k.row << " " << k.old;
  // 59 + 2 = 61 is cut to 60. Row 0 moves by 2 and row 4 by 5.
  EXPECT_EQ(c::popup_int_value(0, 59, 1), 60);
  EXPECT_EQ(c::popup_int_value(0, 18, -1), 18);
  EXPECT_EQ(c::popup_int_value(0, 28, 1), 30);
  EXPECT_EQ(c::popup_int_value(4, 60, 1), 60);
  EXPECT_EQ(c::popup_int_value(4, 10, -1), 10);
  EXPECT_EQ(c::popup_int_value(4, 7, 1), 12);
  EXPECT_TRUE(c::kPopupRowTable[1].metrics_only);
  EXPECT_FALSE(c::kPopupRowTable[3].metrics_only);
}
