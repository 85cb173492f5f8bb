#include "input/core_book_screens.h"

#include <gtest/gtest.h>

namespace {

TEST(BookScreensTrigger, StrictThresholds) {
  using Z = sy::TriggerZone;
  struct Case { long long v; Z want; };
  const Case cases[] = {{16001, Z::PULLED}, {32767, Z::PULLED}, {16000, Z::BETWEEN}, {8000, Z::BETWEEN},
                        {12000, Z::BETWEEN}, {7999, Z::RELEASED}, {0, Z::RELEASED}, {-5, Z::RELEASED}};
  for (const auto& c : cases) EXPECT_EQ(sy::trigger_zone(c.v), c.want) << c.v;
}

TEST(BookScreensToc, CentresTheChapterWithoutPassingTheLastWindow) {
  struct Case { long long sel, visible, n, want; };
  const Case cases[] = {
      {3, 10, 40, 0}, {30, 10, 40, 25}, {38, 10, 40, 30}, {12, 10, 5, 0}, {9, 10, 40, 0}, {10, 10, 40, 5},
      {11, 7, 40, 8},  // 7 // 2 is 3
  };
  for (const auto& c : cases) EXPECT_EQ(sy::toc_scroll_for(c.sel, c.visible, c.n), c.want) << c.sel;
}

TEST(BookScreensToc, ImageLineKeepsTheLastPageFull) {
  EXPECT_EQ(sy::clamp_scroll(110, 120, 30), 90);
  EXPECT_EQ(sy::clamp_scroll(40, 120, 30), 40);
  EXPECT_EQ(sy::clamp_scroll(15, 20, 30), 0);
  EXPECT_EQ(sy::clamp_scroll(0, 120, 30), 0);
}

TEST(BookScreensReader, RotationToast) {
  EXPECT_EQ(sy::rotation_toast(1), "Rotate: 90\u00b0");
  EXPECT_EQ(sy::rotation_toast(0), "Rotate: 0\u00b0");
  EXPECT_EQ(sy::rotation_toast(3), "Rotate: 270\u00b0");
}

TEST(BookScreensImageView, StepsWrapAndResetZoomAndPanButNotRotation) {
  sy::ImageView v{0, 1.5, 60, -120, 2};
  sy::image_step(v, -1, 3);
  EXPECT_EQ(v.idx, 2);
  EXPECT_EQ(v.zoom, -1.0);
  EXPECT_EQ(v.pan_x, 0);
  EXPECT_EQ(v.pan_y, 0);
  EXPECT_EQ(v.rotation, 2);
  sy::image_step(v, 1, 3);
  EXPECT_EQ(v.idx, 0);
  v.idx = 7;  // a stale index past the end still lands in range
  sy::image_step(v, 1, 3);
  EXPECT_EQ(v.idx, 2);
}

TEST(BookScreensImageView, ZoomRotateAndPan) {
  sy::ImageView v{0, 0.0, 0, 0, 0};
  sy::image_zoom_toggle(v);
  EXPECT_EQ(v.zoom, 1.5);
  EXPECT_TRUE(sy::image_pan(v, -1, 0));
  EXPECT_TRUE(sy::image_pan(v, -1, 0));
  EXPECT_EQ(v.pan_x, 120);
  EXPECT_TRUE(sy::image_pan(v, 1, 0));
  EXPECT_EQ(v.pan_x, 60);
  EXPECT_TRUE(sy::image_pan(v, 0, -1));
  EXPECT_EQ(v.pan_y, 60);
  EXPECT_TRUE(sy::image_pan(v, 0, 1));
  EXPECT_EQ(v.pan_y, 0);
  sy::image_zoom_toggle(v);
  EXPECT_EQ(v.zoom, -1.0);
  EXPECT_EQ(v.pan_x, 0);
  EXPECT_FALSE(sy::image_pan(v, -1, 0));
  EXPECT_EQ(v.pan_x, 0);
  for (int i = 0; i < 4; ++i) sy::image_rotate(v);
  EXPECT_EQ(v.rotation, 0);
  EXPECT_EQ(v.zoom, -1.0);
}

TEST(BookScreensPaths, ExtensionsAndTitles) {
  struct Case { const char* path; bool kindle; const char* title; };
  const Case cases[] = {
      {"/books/Book.AZW3", true, "Book"},
      {"/books/a.mobi", true, "a"},
      {"x.azw", true, "x"},
      {"/books/My Novel.epub", false, "My Novel"},
      {"/b/comic.cbz", false, "comic"},
      {"/b.mobi/readme", false, "readme"},
      {"/b/.mobi", false, ".mobi"},
      {"/b/..mobi", false, "..mobi"},
      {"/b/.x.mobi", true, ".x"},
      {"/b/archive.tar.gz", false, "archive.tar"},
      {"/b/noext", false, "noext"},
      {"/b/trailing.", false, "trailing"},
      {"/b/dir/", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sy::is_kindle_path(c.path), c.kindle) << c.path;
    EXPECT_EQ(sy::title_from_path(c.path), c.title) << c.path;
  }
}

}  // namespace
