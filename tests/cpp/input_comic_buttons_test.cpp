/*
 * Checks the choices behind the comic reader's buttons by calling each rule with plain values. The
 * d-pad rule picks between panning, turning and jumping from zoom and view width; the others give
 * the next zoom or page index and its bounds.
 */
#include "input/core_comic_buttons.h"

#include <gtest/gtest.h>

namespace {

TEST(ComicButtonsDpad, SinglePageTurnsUntilThePageIsWiderThanTheView) {
  using D = switchyard::ComicDpad;
  struct Case { bool webtoon; double zoom, vw; long long dx; D want; };
  // A page pans once its rounded width exceeds vw + 5, here 1029. With dx 0 the answer is NONE,
  // even at zoom 1.5.
  const Case cases[] = {
      {false, 1.005, 1024, 1, D::PAGE_FORWARD},  // 1029.12 rounds to 1029
      {false, 1.006, 1024, 1, D::PAN},           // 1030
      {false, -1.0, 1024, -1, D::PAGE_BACK},     // fit counts as 1.0
      {false, 0.0, 1024, 1, D::PAGE_FORWARD},
      {false, 2.0, 1024, -1, D::PAN},
      {false, 1.0, 1024, 0, D::NONE},
      {true, 1.0, 1024, 1, D::JUMP},
      {true, -1.0, 1024, -1, D::JUMP},
      {true, 1.5, 1024, 1, D::PAN},
      {true, 1.5, 1024, 0, D::NONE},
      // 11 * 1.5 = 16.5 rounds to the even 16, within 11 + 5; rounding up would pan.
      {false, 1.5, 11, 1, D::PAGE_FORWARD},
      {false, 1.5, 13, 1, D::PAN},  // 19.5 -> 20 > 18
  };
  for (const auto& c : cases)
    EXPECT_EQ(switchyard::comic_dpad(c.webtoon, c.zoom, c.vw, c.dx), c.want) << c.zoom << " " << c.vw;
}

TEST(ComicButtonsZoom, OneStepOfAHeldZoom) {
  EXPECT_DOUBLE_EQ(switchyard::zoom_in_target(-1.0), 1.08);
  EXPECT_DOUBLE_EQ(switchyard::zoom_in_target(1.08), 1.08 * 1.08);
  EXPECT_EQ(switchyard::zoom_out_target(-1.0), 1.0);
  // 1.081 / 1.08 is about 1.0009 and snaps to 1.0; 1.0819 / 1.08 is about 1.0018 and stays.
  EXPECT_EQ(switchyard::zoom_out_target(1.081), 1.0);
  EXPECT_DOUBLE_EQ(switchyard::zoom_out_target(1.0819), 1.0819 / 1.08);
  EXPECT_DOUBLE_EQ(switchyard::zoom_out_target(2.0), 2.0 / 1.08);
}

TEST(ComicButtonsPages, BoundsOfTurnsAndTenPageSteps) {
  EXPECT_FALSE(switchyard::can_page_back(0));
  EXPECT_TRUE(switchyard::can_page_back(1));
  EXPECT_FALSE(switchyard::can_page_forward(0, 0));
  EXPECT_FALSE(switchyard::can_page_forward(4, 5));
  EXPECT_TRUE(switchyard::can_page_forward(3, 5));
  // Page indices are 0-based: 18 + 10 = 28 stops at 24, the last of 25.
  EXPECT_EQ(switchyard::page_select_forward10(18, 25), 24);
  EXPECT_EQ(switchyard::page_select_back10(24), 14);
  EXPECT_EQ(switchyard::page_select_back10(4), 0);
  // Zero pages must give 0, not the last index -1.
  EXPECT_EQ(switchyard::page_select_forward10(3, 0), 0);
  EXPECT_EQ(switchyard::page_select_forward10(3, 30), 13);
  EXPECT_EQ(switchyard::shoulder_scroll(768), 708.0);
}

}  // namespace
