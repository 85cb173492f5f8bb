// The comic reader's strip and view arithmetic over any values the glue can hand it:
// surface sizes and heights as ints, positions and zooms as any doubles.
#include <cmath>
#include <set>
#include <vector>

#include "comic/core_strip.h"
#include "comic/core_view.h"
#include "tests/fuzz/fuzz_util.h"

using namespace panelworks;

namespace {
// The glue rounds through the runtime's rules, which raise where the value does not fit.
long long safe_round(double x) { return std::fabs(x) < 9.0e18 ? static_cast<long long>(std::nearbyint(x)) : 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // Texture cap: SDL surface sizes.
  const long long sw = in.i32() & 0x7FFFFFFF, sh = in.i32() & 0x7FFFFFFF;
  const core::TextureSize t = core::capped_texture_size(sw, sh);
  if (sw > core::kMaxTextureWidth) {
    FUZZ_CHECK(t.scaled && t.w == core::kMaxTextureWidth && t.h >= 1 && t.h <= std::max(1LL, sh));
  } else {
    FUZZ_CHECK(!t.scaled && t.w == sw && t.h == sh);
  }

  // The strip: tops of pages of int heights, the page under any y.
  std::vector<long long> heights;
  const size_t pages = in.u8();
  for (size_t i = 0; i < pages; ++i) heights.push_back(in.i32());
  const std::vector<long long> tops = core::cumulative_tops(heights);
  FUZZ_CHECK(tops.size() == heights.size() + 1 && tops[0] == 0);
  const double y = in.any_double();
  const long long at = core::page_at(tops, y);
  FUZZ_CHECK(at >= 0 && at <= std::max<long long>(0, static_cast<long long>(tops.size()) - 2));

  const long long n = static_cast<long long>(pages), cur = in.i32() % 300;
  const core::Range keep = core::keep_range(cur, n);
  FUZZ_CHECK(keep.hi - keep.lo <= 2 * core::kKeepRadius + 1);
  if (cur >= 0 && cur < n) FUZZ_CHECK(keep.contains(cur));
  const core::Range vis = core::visible_candidates(cur, n + 1);
  FUZZ_CHECK(vis.lo >= 0 && (vis.hi <= vis.lo || vis.hi <= n));
  for (bool forward : {true, false}) {
    const auto pre = core::preload_pages(cur, n, forward);
    FUZZ_CHECK(pre.size() <= 6 && std::set<long long>(pre.begin(), pre.end()).size() == pre.size());
    for (long long p : pre) FUZZ_CHECK(p >= 0 && p < n && p != cur);
  }
  const auto opening = core::opening_preload_pages(cur, n);
  FUZZ_CHECK(opening.size() <= 3);
  for (size_t i = 0; i < opening.size(); ++i) FUZZ_CHECK(opening[i] == cur + 1 + static_cast<long long>(i));

  // The view: zoom steps, the zoomed page, pans and the strip anchor.
  const double level = in.any_double(), target = in.any_double();
  const view::ZoomChange z = view::zoom_change(level, target);
  if (!std::isnan(target)) FUZZ_CHECK(z.zoom >= view::kMinZoom && z.zoom <= view::kMaxZoom);
  const double vw = in.u16(), vh = in.u16(), img_w = in.i32(), img_h = in.i32();
  const view::PageExtent e = view::page_extent(vw, vh, z.zoom, img_w, img_h, safe_round);
  FUZZ_CHECK(!(e.max_pan_x < 0) && !(e.max_pan_y < 0));
  const view::Pan p = view::settle_pan(in.any_double(), e.max_pan_x, safe_round);
  FUZZ_CHECK(p.f >= 0 && p.f <= std::max(0.0, e.max_pan_x));
  const long long total = in.i32() % 100000, jump = in.i32() % 100000;
  FUZZ_CHECK(view::kept_pages(jump, total).size() <= 7 && view::forward_preload(jump, total).size() <= 3);
  const double top = in.pixels(), next_top = in.pixels(), strip_h = in.pixels();
  const double f = view::page_fraction(in.any_double(), top, next_top);
  FUZZ_CHECK(f >= 0.0 && f <= 1.0);
  const double s = view::anchored_scroll(top, view::anchor_height(top, next_top), f, in.pixels(), strip_h, vh);
  FUZZ_CHECK(s >= 0.0 && s <= view::max_scroll(strip_h, vh));
  return 0;
}
