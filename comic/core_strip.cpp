/*
 * Works out, from plain numbers, what size a page texture gets, where each page starts on the
 * strip and which page indices surround the current one. The tops list has one more entry than
 * there are pages, and the page lookup and candidate range count on that end entry. No function
 * keeps state between calls.
 */
#include "comic/core_strip.h"

#include <algorithm>

namespace panelworks::core {

TextureSize capped_texture_size(long long sw, long long sh) {
  if (sw <= kMaxTextureWidth) return {sw, sh, false};
  // The ratio first, in floating point, as the height is derived from it.
  double h = round_even(static_cast<double>(sh) * (2048.0 / static_cast<double>(sw)));
  long long th = static_cast<long long>(h);
  // A 10000 x 1 page scales to 0.2048, which rounds to 0; the floor of 1 keeps the texture from
  // having no rows.
  return {kMaxTextureWidth, th < 1 ? 1 : th, true};
}

std::vector<long long> cumulative_tops(const std::vector<long long>& heights) {
  std::vector<long long> tops;
  tops.reserve(heights.size() + 1);
  tops.push_back(0);
  for (long long h : heights) tops.push_back(tops.back() + h);
  return tops;
}

long long page_at(const std::vector<long long>& tops, double y) {
  return page_at_n(static_cast<long long>(tops.size()), y,
                   [&](long long i) { return tops[static_cast<size_t>(i)]; });
}

Range keep_range(long long c, long long n) {
  return {std::max(0LL, c - kKeepRadius), std::min(c + kKeepRadius + 1, n)};
}

Range visible_candidates(long long active, long long tops_len) {
  // tops_len - 1 is the page count: three pages with page 0 active give [0, 3).
  return {std::max(0LL, active - 1), std::min(active + 4, tops_len - 1)};
}

namespace {
const int kPreloadForward[] = {1, 2, 3, 4, -1, -2};
const int kPreloadBackward[] = {-1, -2, -3, -4, 1, 2};
const int kUploadForward[] = {1, 2, 3};
const int kUploadBackward[] = {-1, -2, 1};
}  // namespace

Offsets preload_offsets(bool forward) {
  return forward ? Offsets{kPreloadForward, 6} : Offsets{kPreloadBackward, 6};
}
Offsets upload_offsets(bool forward) {
  return forward ? Offsets{kUploadForward, 3} : Offsets{kUploadBackward, 3};
}

std::vector<long long> preload_pages(long long cur, long long n, bool forward) {
  std::vector<long long> out;
  for (int off : preload_offsets(forward)) {
    // Page 1 of 4 going forward gives 2, 3, 0; offsets 3, 4 and -2 fall outside and are dropped.
    long long p = cur + off;
    if (p >= 0 && p < n) out.push_back(p);
  }
  return out;
}

std::vector<long long> opening_preload_pages(long long cur, long long n) {
  std::vector<long long> out;
  for (long long p = cur + 1; p < std::min(cur + 4, n); ++p) out.push_back(p);
  return out;
}

}  // namespace panelworks::core
