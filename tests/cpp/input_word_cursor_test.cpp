#include "input/core_word_cursor.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// A chapter given as the word count of each line; the calls are counted.
struct Lines {
  std::vector<long long> n;
  int calls = 0;
  long long operator()(long long i) {
    ++calls;
    return (i >= 0 && i < static_cast<long long>(n.size())) ? n[i] : 0;
  }
};

using Cur = switchyard::WordCursor<Lines>;

TEST(WordCursorEnter, SkipsEmptyLinesWithoutScrolling) {
  Lines lines{{0, 0, 3, 4, 0, 2}};
  Cur cur(lines, 6, 3);
  switchyard::Cursor c{9, 9, 0};
  cur.enter(c);
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.word, 0);
  EXPECT_EQ(c.scroll, 0);
  // Past the visible page when it must.
  c = {0, 0, 4};
  Lines late{{0, 0, 0, 0, 0, 0, 0, 2}};
  Cur cur2(late, 8, 3);
  c.scroll = 1;
  cur2.enter(c);
  EXPECT_EQ(c.line, 7);
  EXPECT_EQ(c.scroll, 1);
}

TEST(WordCursorEnter, NoWordsBelowKeepsTheTopLine) {
  Lines lines{{2, 0, 0}};
  Cur cur(lines, 3, 3);
  switchyard::Cursor c{0, 4, 1};
  cur.enter(c);
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.word, 0);
  Lines none{{}};
  Cur empty(none, 0, 3);
  c = {5, 5, 0};
  empty.enter(c);
  EXPECT_EQ(c.line, 0);
}

TEST(WordCursorMoves, UpAndDownKeepTheWordAsFarAsTheLineAllows) {
  Lines lines{{8, 0, 3, 0, 0, 9}};
  Cur cur(lines, 6, 10);
  switchyard::Cursor c{0, 5, 0};
  EXPECT_TRUE(cur.down(c));
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.word, 2);
  EXPECT_TRUE(cur.down(c));
  EXPECT_EQ(c.line, 5);
  EXPECT_EQ(c.word, 2);
  EXPECT_FALSE(cur.down(c));  // last line with words: stays
  EXPECT_EQ(c.line, 5);
  c.word = 5;
  EXPECT_TRUE(cur.up(c));
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.word, 2);
  c = {0, 5, 0};
  EXPECT_FALSE(cur.up(c));
  EXPECT_EQ(c.line, 0);
  EXPECT_EQ(c.word, 5);
}

TEST(WordCursorMoves, LeftAndRightWrapAcrossEmptyLines) {
  Lines lines{{2, 0, 0, 3}};
  Cur cur(lines, 4, 10);
  switchyard::Cursor c{3, 0, 0};
  cur.left(c);
  EXPECT_EQ(c.line, 0);
  EXPECT_EQ(c.word, 1);  // the previous line's last word
  cur.left(c);
  EXPECT_EQ(c.word, 0);
  cur.left(c);  // nothing above
  EXPECT_EQ(c.line, 0);
  EXPECT_EQ(c.word, 0);
  cur.right(c);
  cur.right(c);
  EXPECT_EQ(c.line, 3);
  EXPECT_EQ(c.word, 0);
  cur.right(c);
  cur.right(c);
  cur.right(c);  // last word of the chapter
  EXPECT_EQ(c.line, 3);
  EXPECT_EQ(c.word, 2);
}

TEST(WordCursorView, FollowsByLinesInTheDirectionOfTheMove) {
  Lines lines{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
  // Three lines shown: down onto the line just below them scrolls one line.
  Cur cur(lines, 10, 3);
  switchyard::Cursor c{2, 0, 0};
  cur.down(c);
  EXPECT_EQ(c.line, 3);
  EXPECT_EQ(c.scroll, 1);
  cur.right(c);
  EXPECT_EQ(c.scroll, 2);
  // Up above the top makes that line the first shown.
  c = {5, 0, 5};
  cur.up(c);
  EXPECT_EQ(c.scroll, 4);
  c = {5, 0, 5};
  cur.left(c);
  EXPECT_EQ(c.scroll, 4);
  // A move back up inside the page does not scroll down again.
  c = {6, 0, 4};
  cur.up(c);
  EXPECT_EQ(c.scroll, 4);
  EXPECT_EQ(switchyard::visible_lines(0, 12), 12);
  EXPECT_EQ(switchyard::visible_lines(-3, 12), 12);
  EXPECT_EQ(switchyard::visible_lines(7, 12), 7);
}

// A chapter as long as the C range allows, with words on every line.
struct EveryLine {
  long long operator()(long long) { return 3; }
};

TEST(WordCursorView, ExactAtTheEndsOfTheRange) {
  constexpr long long kMax = LLONG_MAX, kMin = LLONG_MIN;
  EveryLine words;
  // The lowest page height puts the scroll past the C range.
  switchyard::WordCursor<EveryLine> low(words, kMax, kMin);
  switchyard::Cursor c{kMax - 2, 0, 0};
  EXPECT_TRUE(low.down(c));
  EXPECT_EQ(c.line, kMax - 1);
  EXPECT_EQ(c.scroll, (switchyard::wide{1} << 64) - 1);
  // The page's end past the range: no scroll.
  switchyard::WordCursor<EveryLine> high(words, kMax, kMax);
  c = {0, 0, kMax};
  EXPECT_TRUE(high.down(c));
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.scroll, kMax);
  // No line above the lowest or below the last.
  c = {kMin, 0, 0};
  EXPECT_FALSE(high.up(c));
  c = {kMax, 0, 0};
  EXPECT_FALSE(high.down(c));
  EXPECT_EQ(c.line, kMax);
}

TEST(WordCursorSelection, SpansInReadingOrder) {
  struct Case {
    std::pair<long long, long long> a, b;
    std::vector<switchyard::Span> want;
  };
  const Case cases[] = {
      {{2, 3}, {2, 3}, {{2, 3, 4, false}}},
      {{2, 5}, {2, 1}, {{2, 1, 6, false}}},
      {{4, 1}, {1, 2}, {{1, 2, 0, true}, {2, 0, 0, true}, {3, 0, 0, true}, {4, 0, 2, false}}},
      {{1, 0}, {2, 0}, {{1, 0, 0, true}, {2, 0, 1, false}}},
  };
  for (const auto& c : cases) {
    const auto got = switchyard::selection_spans(c.a, c.b);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].line, c.want[i].line);
      EXPECT_EQ(got[i].from, c.want[i].from);
      EXPECT_EQ(got[i].to_end, c.want[i].to_end);
      if (!got[i].to_end) {
        EXPECT_EQ(got[i].to, c.want[i].to);
      }
    }
  }
}

}  // namespace
