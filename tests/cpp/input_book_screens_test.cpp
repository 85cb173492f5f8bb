/*
 * Pins the exact results of small stateless-looking calls: trigger zones, scroll offsets for lists
 * and the rotation message. The tests share no data, so each can run alone.
 */
#include "input/core_book_screens.h"

#include <gtest/gtest.h>

namespace {

TEST(BookScreensTrigger, StrictThresholds) {
  using Z = switchyard::TriggerZone;
  struct Case { long long v; Z want; };
  // Both limits belong to the middle zone: 8000 and 16000 are BETWEEN.
  const Case cases[] = {{16001, Z::PULLED}, {32767, Z::PULLED}, {16000, Z::BETWEEN}, {8000, Z::BETWEEN},
                        {12000, Z::BETWEEN}, {7999, Z::RELEASED}, {0, Z::RELEASED}, {-5, Z::RELEASED}};
  for (const auto& c : cases) EXPECT_EQ(switchyard::trigger_zone(c.v), c.want) << c.v;
}

TEST(BookScreensToc, CentresTheChapterWithoutPassingTheLastWindow) {
  struct Case { long long sel, visible, n, want; };
  // A selection below visible keeps the scroll at 0, so 9 gives 0 although centring would give 4.
  // From there on it is sel - visible / 2, capped at n - visible: 38 - 5 = 33 becomes 30.
  const Case cases[] = {
      {3, 10, 40, 0}, {30, 10, 40, 25}, {38, 10, 40, 30}, {12, 10, 5, 0}, {9, 10, 40, 0}, {10, 10, 40, 5},
      {11, 7, 40, 8},  // 7 // 2 is 3
  };
  for (const auto& c : cases) EXPECT_EQ(switchyard::toc_scroll_for(c.sel, c.visible, c.n), c.want) << c.sel;
}

TEST(BookScreensToc, ImageLineKeepsTheLastPageFull) {
  EXPECT_EQ(switchyard::clamp_scroll(110, 120, 30), 90);
  EXPECT_EQ(switchyard::clamp_scroll(40, 120, 30), 40);
  EXPECT_EQ(switchyard::clamp_scroll(15, 20, 30), 0);
  EXPECT_EQ(switchyard::clamp_scroll(0, 120, 30), 0);
}

TEST(BookScreensReader, RotationToast) {
  EXPECT_EQ(switchyard::rotation_toast(1), "Rotate: 90\u00b0");
  EXPECT_EQ(switchyard::rotation_toast(0), "Rotate: 0\u00b0");
  EXPECT_EQ(switchyard::rotation_toast(3), "Rotate: 270\u00b0");
}

}  // namespace
