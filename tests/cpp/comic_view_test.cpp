#include "comic/core_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace v = panelworks::view;

TEST(ComicViewRound, HalvesGoToEven) {
  struct Case { double x; long long want; };
  const Case cases[] = {{2.5, 2}, {3.5, 4}, {22.5, 22}, {-0.5, 0}, {-1.5, -2}, {7.49, 7}, {1501.5, 1502}};
  for (const auto& c : cases) EXPECT_EQ(v::round_even(c.x), c.want) << c.x;
}

TEST(ComicViewClamp, BehavesLikeMaxOfMin) {
  EXPECT_EQ(v::clamp(5.0, 0.0, 3.0), 3.0);
  EXPECT_EQ(v::clamp(-2.0, 0.0, 3.0), 0.0);
  // hi below lo: lo wins.
  EXPECT_EQ(v::clamp(5.0, 4.0, 1.0), 4.0);
  // NaN loses the min to hi, as min(hi, nan) gives hi.
  EXPECT_EQ(v::clamp(std::numeric_limits<double>::quiet_NaN(), 1.0, 4.0), 4.0);
  EXPECT_EQ(v::clamp(12LL, 0LL, 9LL), 9LL);
  EXPECT_EQ(v::clamp(-5LL, 0LL, 9LL), 0LL);
}

TEST(ComicViewZoom, ChangeIsClampedAndNeedsMoreThanEpsilon) {
  struct Case { double level, target; bool changed; double zoom, ratio; };
  const Case cases[] = {
      {-1.0, 1.0, false, 1.0, 1.0},     // fit counts as 1.0
      {4.0, 5.0, false, 4.0, 1.0},      // already at the top
      {1.0, 0.5, false, 1.0, 1.0},      // already at the bottom
      {2.0, 0.5, true, 1.0, 0.5},
      {1.0, 1.000009, false, 1.000009, 1.0},
      {1.0, 1.00002, true, 1.00002, 1.00002},
      {0.0, 2.0, true, 2.0, 2.0},
      {1.0, std::numeric_limits<double>::quiet_NaN(), true, 4.0, 4.0},
  };
  for (const auto& c : cases) {
    auto z = v::zoom_change(c.level, c.target);
    EXPECT_EQ(z.changed, c.changed) << c.level << " -> " << c.target;
    if (c.changed) {
      EXPECT_DOUBLE_EQ(z.zoom, c.zoom);
      EXPECT_DOUBLE_EQ(z.ratio, c.ratio);
    }
  }
}

TEST(ComicViewZoom, PageExtent) {
  struct Case { double vw, vh, zoom, img_w, img_h; long long w, h; double mx, my; };
  const Case cases[] = {
      {1000, 800, 2.0, 1000, 2000, 2000, 4000, 1000, 3200},
      {1000, 800, 1.0, 1000, 2000, 1000, 2000, 0, 1200},
      {1000, 800, 1.0, 0, 0, 1000, 1000, 0, 200},      // no page size: square
      {1000, 800, 1.0, 2000, 1000, 1000, 500, 0, 0},   // shorter than the view
      {1001, 800, 1.0, 2, 1, 1001, 500, 0, 0},         // 500.5 rounds to 500
  };
  for (const auto& c : cases) {
    auto e = v::page_extent(c.vw, c.vh, c.zoom, c.img_w, c.img_h);
    EXPECT_EQ(e.w, c.w);
    EXPECT_EQ(e.h, c.h);
    EXPECT_EQ(e.max_pan_x, c.mx);
    EXPECT_EQ(e.max_pan_y, c.my);
  }
}

// A held zoom from fit, 1.08 per step, on a 1000 x 1500 page in a 1024 x 768 view.
// The expected doubles are what the host runtime computes for the same formulas.
TEST(ComicViewZoom, HeldZoomMatchesTheRuntimeBitForBit) {
  struct Step { double zoom, fx, fy; long long x, y; };
  const Step want[] = {
      {1.08, 40.960000000000036, 30.720000000000027, 41, 31},
      {1.1664, 85.19680000000005, 63.89760000000007, 85, 64},
      {1.2597120000000002, 132.97254400000008, 99.72940800000009, 133, 100},
      {1.3604889600000003, 184.57034752000015, 138.4277606400001, 185, 138},
      {1.4693280768000003, 240.29597532160017, 180.22198149120015, 240, 180},
      {1.5868743229440005, 300.4796533473283, 225.35974001049624, 300, 225},
      {1.7138242687795207, 365.4780256151146, 274.108519211336, 365, 274},
      {1.8509302102818825, 435.67626766432386, 326.7572007482429, 436, 327},
      {1.9990046271044333, 511.49036907746984, 383.61777680810235, 511, 384},
      {2.158924997272788, 593.3695986036676, 445.0271989527506, 593, 445},
      {2.331638997054611, 681.7991664919609, 511.3493748689707, 682, 511},
      {2.5181701168189803, 777.3030998113179, 582.9773248584884, 777, 583},
  };
  const double vw = 1024, vh = 768;
  double level = -1.0, fx = 0.0, fy = 0.0;
  for (const auto& w : want) {
    auto z = v::zoom_change(level, v::effective_zoom(level) * 1.08);
    ASSERT_TRUE(z.changed);
    auto e = v::page_extent(vw, vh, z.zoom, 1000, 1500);
    level = z.zoom;
    auto px = v::settle_pan(v::recentre(fx, vw, z.ratio), e.max_pan_x);
    auto py = v::settle_pan(v::recentre(fy, vh, z.ratio), e.max_pan_y);
    fx = px.f;
    fy = py.f;
    EXPECT_EQ(level, w.zoom);
    EXPECT_EQ(fx, w.fx);
    EXPECT_EQ(fy, w.fy);
    EXPECT_EQ(px.i, w.x);
    EXPECT_EQ(py.i, w.y);
  }
}

TEST(ComicViewPan, RecentreKeepsTheCentrePoint) {
  EXPECT_EQ(v::recentre(0.0, 1000, 2.0), 500.0);
  EXPECT_EQ(v::recentre(0.0, 800, 2.0), 400.0);
  // Back to 1.0 from 2.0 at the centre: the pan returns to 0.
  EXPECT_EQ(v::recentre(500.0, 1000, 0.5), 0.0);
}

TEST(ComicViewPan, FloatStepsRoundHalfToEven) {
  double f = 0.0;
  const long long want[] = {8, 15, 22, 30};
  for (long long w : want) {
    auto p = v::settle_pan(f + 1.0 * 7.5, 1000.0);
    f = p.f;
    EXPECT_EQ(p.i, w);
  }
  EXPECT_EQ(f, 30.0);
}

TEST(ComicViewPan, ClampedToTheOverhang) {
  // 1000 x 2000 page in a 1000 x 800 view: 25 steps of 60 stop at 1200.
  auto e = v::page_extent(1000, 800, 1.0, 1000, 2000);
  double f = 0.0;
  for (int i = 0; i < 25; ++i) f = v::settle_pan(f + 60.0, e.max_pan_y).f;
  EXPECT_EQ(f, 1200.0);
  EXPECT_EQ(v::settle_pan(-30.0, e.max_pan_y).f, 0.0);
  EXPECT_EQ(v::settle_pan(45.0, e.max_pan_x).i, 0);  // no horizontal room at zoom 1.0
}

TEST(ComicViewPan, ResyncOnlyBeyondOnePixel) {
  EXPECT_TRUE(v::needs_resync(300.0, 0.0));
  EXPECT_FALSE(v::needs_resync(11.0, 10.0));   // exactly 1.0 apart: kept
  EXPECT_TRUE(v::needs_resync(8.9, 10.0));
  EXPECT_FALSE(v::needs_resync(10.4, 10.0));
  EXPECT_FALSE(v::needs_resync(std::numeric_limits<double>::quiet_NaN(), 10.0));
}

TEST(ComicViewJump, PageWindows) {
  struct Case { long long target, total, keep_lo, keep_hi, pre_lo, pre_hi; };
  const Case cases[] = {
      {0, 10, 0, 5, 1, 4},    // first page
      {5, 10, 3, 10, 6, 9},   // middle
      {9, 10, 7, 10, 10, 10}, // last: no preload
      {8, 10, 6, 10, 9, 10},
      {0, 1, 0, 1, 1, 1},     // one-page comic
  };
  for (const auto& c : cases) {
    auto k = v::kept_pages(c.target, c.total);
    auto p = v::forward_preload(c.target, c.total);
    EXPECT_EQ(k.lo, c.keep_lo) << c.target;
    EXPECT_EQ(k.hi, c.keep_hi) << c.target;
    EXPECT_EQ(p.lo, c.pre_lo) << c.target;
    EXPECT_EQ(p.hi, c.pre_hi) << c.target;
  }
  EXPECT_EQ(v::forward_preload(9, 10).size(), 0);
  EXPECT_TRUE(v::kept_pages(5, 10).contains(9));
  EXPECT_FALSE(v::kept_pages(5, 10).contains(2));
}

TEST(ComicViewStrip, FractionInsidePage) {
  EXPECT_DOUBLE_EQ(v::page_fraction(1100.0, 1000, 2000), 0.1);
  EXPECT_EQ(v::page_fraction(1000.0, 1000, 2000), 0.0);   // on the boundary
  EXPECT_EQ(v::page_fraction(2500.0, 1000, 2000), 1.0);   // clamped
  EXPECT_EQ(v::page_fraction(1000.5, 1000, 1000), 0.5);   // collapsed page counts 1 px
}

TEST(ComicViewStrip, AnchoredScroll) {
  // Zoom 1.0 -> 2.0, three square pages 1000 wide, view 800 high, centre 10 % into page 1.
  EXPECT_EQ(v::anchored_scroll(2000, v::anchor_height(2000, 4000), 0.1, 400.0, 6000, 800), 1800.0);
  // Quarter turn: 1536-high page 1 half scrolled becomes 1152 + 576.
  EXPECT_EQ(v::anchored_scroll(1152, 1152, 0.5, 0.0, 3456, 1024), 1728.0);
  // Near the end of the strip: clamped to strip height - view height.
  EXPECT_EQ(v::anchored_scroll(4000, 2000, 0.9, 400.0, 6000, 800), 5200.0);
  // A strip shorter than the view: always 0.
  EXPECT_EQ(v::anchored_scroll(300, 300, 1.0, 0.0, 600, 800), 0.0);
  // A page of height 0 at the new width: its top.
  EXPECT_EQ(v::anchored_scroll(1000, 0, 0.7, 0.0, 5000, 800), 1000.0);
}
