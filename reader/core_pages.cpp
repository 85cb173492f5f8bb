/*
 * Pixel arithmetic behind the page walks: the step of a footnote item, and what a forward page
 * turn does at the end of a chapter.
 */
#include "reader/core_pages.h"

#include <cmath>

namespace pagewright {

double footnote_step(double line_height, std::size_t note_lines) {
  // Truncation keeps whole pixels: line height 30 gives 25, so a two-line note steps 3 * 25 + 20 +
  // 14 = 109.
  const double f_line_h = std::trunc(line_height * 0.85);
  const double box_h = static_cast<double>(note_lines + 1) * f_line_h + 20.0;
  return box_h + 14.0;
}

ForwardMove page_forward_move(long long next_s, long long max_s, bool last_is_blank,
                              bool has_next_chapter) {
  const bool ended = next_s > max_s || (next_s == max_s && last_is_blank);
  if (!ended) return ForwardMove::kScroll;
  return has_next_chapter ? ForwardMove::kNextChapter : ForwardMove::kToLastStart;
}

}  // namespace pagewright
