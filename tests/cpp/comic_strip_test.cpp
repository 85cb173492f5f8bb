/*
 * Checks the comic strip's sizing, scrolling and page-selection functions against literal values,
 * mostly by walking small case tables and streaming the inputs into the failure message. Page
 * ranges are half-open, with hi one past the last page. The list from cumulative_tops has one
 * entry more than there are pages, its last being the total height; page_at searches that list,
 * and visible_candidates takes its length. The tests share no state, so their order does not
 * matter.
 */
#include "comic/core_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pc = panelworks::core;

// Source size, expected size, and whether scaling is expected.
struct CapCase {
  long long sw, sh, w, h;
  bool scaled;
};

// The height alone never triggers scaling. Once the width is capped, the height follows in
// proportion: 3000 x 4500 gives 4500 * 2048 / 3000 = 3072.
TEST(CappedTextureSize, CapsOnlyPagesWiderThan2048) {
  const CapCase cases[] = {
      {2048, 3000, 2048, 3000, false},  // exactly at the cap keeps its size
      {1000, 1500, 1000, 1500, false},
      {2049, 3000, 2048, 2999, true},   // 2998.54 rounds up
      {3000, 1, 2048, 1, true},         // 0.68 rounds to 1; never below 1
      {100000, 1, 2048, 1, true},       // 0.02 would round to 0
      {4096, 6000, 2048, 3000, true},
      {3000, 4500, 2048, 3072, true},
  };
  for (const auto& c : cases) {
    auto s = pc::capped_texture_size(c.sw, c.sh);
    EXPECT_EQ(s.w, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(s.h, c.h) << c.sw << "x" << c.sh;
    EXPECT_EQ(s.scaled, c.scaled) << c.sw << "x" << c.sh;
  }
}

// Rounding halves up would turn 2.5 into 3, and truncating would turn 3.5 into 3, so the pair
// rules out both.
TEST(CappedTextureSize, HalvesGoToEven) {
  // 4096 wide: the height is halved, so odd heights land on a half.
  EXPECT_EQ(pc::capped_texture_size(4096, 5).h, 2);   // 2.5 -> 2
  EXPECT_EQ(pc::capped_texture_size(4096, 7).h, 4);   // 3.5 -> 4
}

// A ratio of zero or below gives the default 1.42, and a zoom of exactly 1.0 does not widen.
TEST(StripGeometry, AssumedAspectAndZoom) {
  EXPECT_DOUBLE_EQ(pc::assumed_aspect(0.0), 1.42);
  EXPECT_DOUBLE_EQ(pc::assumed_aspect(-3.0), 1.42);
  EXPECT_DOUBLE_EQ(pc::assumed_aspect(0.7), 0.7);
  EXPECT_FALSE(pc::zoom_widens(-1.0));
  EXPECT_FALSE(pc::zoom_widens(0.5));
  EXPECT_FALSE(pc::zoom_widens(1.0));
  EXPECT_TRUE(pc::zoom_widens(1.01));
}

// At y = 100 two tops, 0 and 100, are not above y, so the page is 2 - 1 = 1. Positions outside the
// strip go to the nearest end, and NaN to the last page.
TEST(StripGeometry, PageAtFollowsTheUpperBound) {
  const std::vector<long long> tops = pc::cumulative_tops({100, 200, 300});
  ASSERT_EQ(tops, (std::vector<long long>{0, 100, 300, 600}));
  const struct {
    double y;
    long long page;
  } cases[] = {{-5.0, 0}, {0.0, 0}, {99.9, 0}, {100.0, 1},  // a page top belongs to its page
               {299.0, 1}, {300.0, 2}, {600.0, 2}, {1e9, 2}, {NAN, 2}};
  for (const auto& c : cases) EXPECT_EQ(pc::page_at(tops, c.y), c.page) << c.y;
  // A strip without pages has the single top 0 and still yields page 0, not -1.
  EXPECT_EQ(pc::page_at({0}, 10.0), 0);
}

// Four pages either side of the current one: 5 gives 1 up to but excluding 10, cut to the pages
// that exist.
TEST(Residency, KeepRangeIsNinePagesWhereTheyExist) {
  const struct {
    long long c, n, lo, hi;
  } cases[] = {{5, 20, 1, 10}, {0, 20, 0, 5}, {19, 20, 15, 20}, {1, 3, 0, 3}, {0, 1, 0, 1}};
  for (const auto& c : cases) {
    auto r = pc::keep_range(c.c, c.n);
    EXPECT_EQ(r.lo, c.lo) << c.c << "/" << c.n;
    EXPECT_EQ(r.hi, c.hi) << c.c << "/" << c.n;
  }
  auto r = pc::keep_range(5, 20);
  EXPECT_TRUE(r.contains(1));
  EXPECT_TRUE(r.contains(9));
  EXPECT_FALSE(r.contains(0));
  EXPECT_FALSE(r.contains(10));
}

TEST(Residency, VisibleCandidates) {
  auto r = pc::visible_candidates(0, 11);  // 10 pages: tops list of 11
  EXPECT_EQ(r.lo, 0);
  EXPECT_EQ(r.hi, 4);
  // From one page before to three after: 8 to 13, cut to the 10 pages.
  r = pc::visible_candidates(9, 11);
  EXPECT_EQ(r.lo, 8);
  EXPECT_EQ(r.hi, 10);
  EXPECT_TRUE(pc::page_visible(0, 100, 50, 150));
  EXPECT_FALSE(pc::page_visible(150, 200, 50, 150));  // starts at the view's bottom edge
  EXPECT_FALSE(pc::page_visible(0, 50, 50, 150));     // ends at the view's top edge
}

// Up to four pages in the reading direction, then up to two behind, nearest first. Pages beyond
// either end are dropped, not replaced from the other side.
TEST(Preload, OrdersByDirection) {
  using V = std::vector<long long>;
  const struct {
    long long cur, n;
    bool forward;
    V pages;
  } cases[] = {
      {0, 10, true, V{1, 2, 3, 4}},
      {9, 10, false, V{8, 7, 6, 5}},
      {1, 3, false, V{0, 2}},
      {5, 20, true, V{6, 7, 8, 9, 4, 3}},
      {5, 20, false, V{4, 3, 2, 1, 6, 7}},
      {0, 1, true, V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::preload_pages(c.cur, c.n, c.forward), c.pages) << c.cur;
  EXPECT_EQ(pc::opening_preload_pages(0, 1), V{});
  EXPECT_EQ(pc::opening_preload_pages(0, 2), V{1});
  // Opening looks forward only, at most three pages.
  EXPECT_EQ(pc::opening_preload_pages(3, 10), (V{4, 5, 6}));
  EXPECT_EQ(pc::opening_preload_pages(9, 10), V{});
  // Offsets for moving backward: two pages behind, then one ahead.
  V up;
  for (int o : pc::upload_offsets(false)) up.push_back(o);
  EXPECT_EQ(up, (V{-1, -2, 1}));
}
