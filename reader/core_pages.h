// Page boundaries and reader moves over the line items of one chapter, in pixels.
// Plain C++: the glue turns each line item into a height and asks these walks where a
// page begins; nothing here knows Python.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagewright {

// Where the reader view stacks a page: items start at y = 50 and the last one must end
// at most at view height - 55, so one page holds view height - 105 pixels of items.
constexpr double kPageTop = 50.0;
constexpr double kPageBottomMargin = 55.0;
constexpr double kPageChrome = kPageTop + kPageBottomMargin;

// Height of an image item: its drawn height when the view has drawn it, else four lines.
inline double image_step(double line_height, const double* drawn_h) {
  return (drawn_h ? *drawn_h : 4.0 * line_height) + 12.0;
}

// A footnote item: a box of (lines + 1) note lines (0.85 of a text line each, whole
// pixels) plus padding, and the gap under the box.
double footnote_step(double line_height, std::size_t note_lines);

// A blank line before rounding: the extra paragraph spacing only (the caller rounds it
// half to even and clamps at 0).
inline double blank_step_unrounded(double line_height, double paragraph_spacing_mult) {
  return line_height * (paragraph_spacing_mult - 1.0);
}

// First item of the next page. `count()` is the current number of items, `height(i)`
// the height of item i; both are asked afresh at each step.
template <class Count, class Height>
long long page_forward(Count&& count, Height&& height, long long start, double view_h) {
  const double max_y = view_h - kPageBottomMargin;
  double y = kPageTop;
  long long i = start;
  while (i < static_cast<long long>(count())) {
    const double h = height(i);
    // The first item with a height always goes on the page, however tall.
    if (y > kPageTop && y + h > max_y) break;
    y += h;
    ++i;
  }
  return i > start + 1 ? i : start + 1;
}

// First item of the page that ends right before `start`. When nothing with a height has
// been taken yet and the next item alone is taller than a page, that item is taken
// anyway, so paging back never stalls behind a tall picture or note.
template <class Height>
long long page_backward(Height&& height, long long start, double view_h) {
  if (start <= 0) return 0;
  const double max_h = view_h - kPageChrome;
  double accum = 0.0;
  bool holds_height = false;
  long long target = 0;
  for (long long idx = start - 1; idx >= 0; --idx) {
    const double h = height(idx);
    if (accum + h > max_h) {
      target = holds_height ? idx + 1 : idx;
      break;
    }
    accum += h;
    if (h != 0.0) holds_height = true;
    target = idx;
  }
  return target;
}

// ---------------------------------------------------------------------------
// Reader moves inside one chapter.

// Line up from `scroll`: one item back, then past blank lines, never below 0.
template <class IsBlank>
long long line_up(long long scroll, IsBlank&& is_blank) {
  --scroll;
  while (scroll > 0 && is_blank(scroll)) --scroll;
  return scroll;
}

// Line down from `scroll`: one item on, then past blank lines, never beyond `max_s`.
template <class IsBlank>
long long line_down(long long scroll, long long max_s, IsBlank&& is_blank) {
  ++scroll;
  while (scroll < max_s && is_blank(scroll)) ++scroll;
  return scroll;
}

// What a page forward does once the next page's first item `next_s` is known.
enum class ForwardMove {
  kScroll,        // show the page that begins at next_s
  kNextChapter,   // the chapter has ended: enter the next one
  kToLastStart,   // last chapter has ended: put its last item at the top
};

// The chapter has ended when the next page would begin past its last item, or on a last
// item that is only a blank line; a last item with content gets its own page.
ForwardMove page_forward_move(long long next_s, long long max_s, bool last_is_blank,
                              bool has_next_chapter);

}  // namespace pagewright
