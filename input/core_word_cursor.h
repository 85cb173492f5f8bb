// The text reader's word cursor: where it goes on each move, and which view scroll
// keeps it shown. Plain C++ over a word-count callback; the glue asks the host for the
// words of a line only when a move needs them.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "input/core_int.h"

namespace switchyard {

struct Cursor {
  long long line = 0;
  long long word = 0;
  wide scroll = 0;  // first line shown; following the cursor down may take it past the C range
};

// Lines shown on a page: the page's drawn item count when the host has one, else
// the lines that fit.
inline long long visible_lines(long long page_items_drawn, long long lines_per_page) {
  return page_items_drawn > 0 ? page_items_drawn : lines_per_page;
}

// `words(i)` gives the number of words on line i (0 for a line without words);
// `n_lines` is len(reader_lines).
template <class Words>
class WordCursor {
 public:
  WordCursor(Words& words, long long n_lines, long long visible)
      : words_(words), n_lines_(n_lines), visible_(visible) {}

  // Cursor on the first line with words from the top of the page on, word 0; the
  // top line itself when no line below has words. The view does not move. (The
  // scroll here is the one read, inside the C range.)
  void enter(Cursor& c) {
    const long long top = static_cast<long long>(c.scroll);
    long long line = top;
    while (line < n_lines_ && words_(line) == 0) ++line;
    if (line >= n_lines_) line = top > 0 ? top : 0;
    c.line = line;
    c.word = 0;
  }

  // Up and down keep the word index as far as the new line allows; a move that finds
  // no line with words leaves the cursor where it is. Returns whether it moved.
  bool up(Cursor& c) {
    long long n = 0;
    long long i = above(c.line, n);
    if (i < 0) return false;
    c.line = i;
    c.word = std::min(c.word, std::max(0LL, n - 1));
    follow_up(c);
    return true;
  }
  bool down(Cursor& c) {
    long long n = 0;
    long long i = below(c.line, n);
    if (i >= n_lines_) return false;
    c.line = i;
    c.word = std::min(c.word, std::max(0LL, n - 1));
    follow_down(c);
    return true;
  }
  // Left and right go word by word and wrap onto the nearest line with words.
  void left(Cursor& c) {
    if (c.word > 0) {
      --c.word;
      return;
    }
    long long n = 0;
    long long i = above(c.line, n);
    if (i < 0) return;
    c.line = i;
    c.word = std::max(0LL, n - 1);
    follow_up(c);
  }
  void right(Cursor& c) {
    if (c.word < words_(c.line) - 1) {
      ++c.word;
      return;
    }
    long long n = 0;
    long long i = below(c.line, n);
    if (i >= n_lines_) return;
    c.line = i;
    c.word = 0;
    follow_down(c);
  }

 private:
  // Only the test against 0 or the line count sees the first step, so it may stop
  // at the end of the C range.
  long long above(long long line, long long& n) {
    long long i = sat_sub(line, 1);
    while (i >= 0 && (n = words_(i)) == 0) --i;
    return i;
  }
  long long below(long long line, long long& n) {
    long long i = sat_add(line, 1);
    while (i < n_lines_ && (n = words_(i)) == 0) ++i;
    return i;
  }
  static void follow_up(Cursor& c) {
    if (c.line < c.scroll) c.scroll = c.line;
  }
  void follow_down(Cursor& c) const {
    if (c.line >= c.scroll + visible_) c.scroll = std::max(wide{0}, wide{c.line} - visible_ + 1);
  }

  Words& words_;
  long long n_lines_;
  long long visible_;
};

// One piece of a captured selection: words [from, to) of a line, or [from, end) when
// `to_end`. Lines without words give no piece; the caller checks that.
struct Span {
  long long line;
  long long from;
  long long to;
  bool to_end;
};

// The pieces from one position to the other, in reading order (the two may come in
// either order; equal positions select one word).
std::vector<Span> selection_spans(std::pair<long long, long long> a, std::pair<long long, long long> b);

}  // namespace switchyard
