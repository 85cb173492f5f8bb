// Page geometry of the comic reader without Python: the width cap of page
// textures, the strip's effective width, page lookup in the cumulative tops, and
// which pages are kept, preloaded and uploaded around the current page.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace panelworks::core {

// Page textures are at most this wide; wider pages are scaled down in proportion.
constexpr long long kMaxTextureWidth = 2048;
// Height/width ratio assumed while no page of the comic has been measured.
constexpr double kFallbackAspect = 1.42;
// Pages kept resident on either side of the current page.
constexpr long long kKeepRadius = 4;

// Round half to even (the caller has ruled out NaN and infinities).
inline double round_even(double x) { return std::nearbyint(x); }

// The size a decoded sw x sh page gets as a texture. `scaled` is false when the page
// is not wider than the cap and keeps its size.
struct TextureSize {
  long long w;
  long long h;
  bool scaled;
};
TextureSize capped_texture_size(long long sw, long long sh);

// The ratio used for pages not yet measured.
inline double assumed_aspect(double default_aspect) {
  return default_aspect <= 0.0 ? kFallbackAspect : default_aspect;
}

// The strip width: a zoom at or below 1.0 (or the fit value) never narrows it.
inline bool zoom_widens(double zoom) { return (zoom > 0 ? zoom : 1.0) > 1.0; }

// Cumulative page tops for pages of these heights: heights.size() + 1 entries.
std::vector<long long> cumulative_tops(const std::vector<long long>& heights);

// The page under strip y: (number of tops <= y) - 1, clamped into the pages; 0 when
// there are no pages.
long long page_at(const std::vector<long long>& tops, double y);
// Same over any sorted sequence given its length and an accessor.
template <class Get>
long long page_at_n(long long len, double y, Get&& top) {
  long long lo = 0, hi = len;  // upper bound: first index whose top > y
  while (lo < hi) {
    long long mid = lo + (hi - lo) / 2;
    if (y < static_cast<double>(top(mid))) hi = mid; else lo = mid + 1;
  }
  long long idx = lo - 1;
  if (len < 2) return 0;
  if (idx > len - 2) idx = len - 2;
  return idx < 0 ? 0 : idx;
}

// Half-open index range [lo, hi).
struct Range {
  long long lo;
  long long hi;
  bool contains(long long i) const { return i >= lo && i < hi; }
};
// Pages kept around centre c: c-4 .. c+4 where they exist below the upper bound n.
Range keep_range(long long c, long long n);
// Webtoon candidates for a visible upload: one page before the active page to
// three after it, below the last index of the tops list.
Range visible_candidates(long long active, long long tops_len);
// A page [top, bottom) is visible in the view [scroll, vis_bottom).
inline bool page_visible(double top, double bottom, double scroll, double vis_bottom) {
  return top < vis_bottom && bottom > scroll;
}

// Offsets from the current page, by reading direction (forward when dir >= 0).
struct Offsets {
  const int* v;
  int n;
  const int* begin() const { return v; }
  const int* end() const { return v + n; }
};
Offsets preload_offsets(bool forward);
Offsets upload_offsets(bool forward);

// Page indices to ask the background decoder for, in order: the preload offsets
// around `cur` that fall inside 0 .. n-1.
std::vector<long long> preload_pages(long long cur, long long n, bool forward);
// On opening: the (at most three) pages right after `cur`.
std::vector<long long> opening_preload_pages(long long cur, long long n);

}  // namespace panelworks::core
