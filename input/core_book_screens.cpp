/*
 * Pure helpers for scroll offsets and the toast text; both scroll functions end by clamping to the
 * range from 0 to the last full window.
 */
#include "input/core_book_screens.h"

#include <algorithm>

#include "input/core_int.h"

namespace switchyard {

long long toc_scroll_for(long long sel, long long visible, long long n_chapters) {
  if (sel < visible) return 0;
  // visible // 2 as the runtime floors it.
  long long half = visible / 2;
  if (visible % 2 != 0 && visible < 0) --half;
  // With sel 12, visible 8 and 15 chapters, 12 - 4 = 8 is cut to 7.
  return std::max(0LL, std::min(sel - half, std::max(0LL, sat_sub(n_chapters, visible))));
}

long long clamp_scroll(long long line, long long n_lines, long long lines_per_page) {
  return std::max(0LL, std::min(line, std::max(0LL, sat_sub(n_lines, lines_per_page))));
}

std::string rotation_toast(long long rotation_idx) {
  return "Rotate: " + std::to_string(rotation_idx * 90) + "\u00b0";
}

}  // namespace switchyard
