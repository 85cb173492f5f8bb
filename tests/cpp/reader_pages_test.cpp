// Page walks and reader moves over hand-made item heights.
#include "reader/core_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pagewright;

namespace {

long long forward(const std::vector<double>& h, long long start, double view_h) {
  return page_forward([&] { return h.size(); }, [&](long long i) { return h.at(i); }, start, view_h);
}

long long backward(const std::vector<double>& h, long long start, double view_h) {
  return page_backward([&](long long i) { return h.at(i); }, start, view_h);
}

// A view 305 high leaves 200 pixels of items per page (y from 50 to 250).
constexpr double kView = 305;

// start is the item at the top of the current page and want the one the walk must give. Going
// forward, want may equal the number of heights: three items of 50 walked from 1 give 3, one past
// the last.
struct WalkCase {
  const char* name;
  std::vector<double> heights;
  long long start;
  long long want;
};

class ForwardWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ForwardWalk, FindsTheNextPage) {
  const auto& c = GetParam();
  // The generated test names carry only an index, so the name printed here is what tells which
  // rule failed.
  EXPECT_EQ(forward(c.heights, c.start, kView), c.want) << c.name;
}

// Heights add up while the sum stays within 200: four of 50 fit and give 4, but with 51 as the
// fourth the sum is 201 and the walk stops at 3. An item too tall for the page is still taken when
// only zero heights came before it, so a walk always moves on.
INSTANTIATE_TEST_SUITE_P(
    Pages, ForwardWalk,
    ::testing::Values(
        WalkCase{"four items end exactly at the bottom", {50, 50, 50, 50, 50}, 0, 4},
        WalkCase{"one pixel more starts the next page", {50, 50, 50, 51, 50}, 0, 3},
        WalkCase{"from the middle", {50, 50, 50, 50, 50, 50, 50}, 2, 6},
        WalkCase{"last page runs to the end", {50, 50, 50}, 1, 3},
        WalkCase{"a first item taller than the page goes alone", {400, 50}, 0, 1},
        WalkCase{"blank lines at the top ride with the first tall item", {0, 0, 400, 50}, 0, 3},
        WalkCase{"nothing fits once the stack passed the bottom", {400, 0, 0}, 0, 1},
        WalkCase{"zero-height items fit at the exact bottom", {100, 100, 0, 0, 1}, 0, 4},
        WalkCase{"all blank lines", {0, 0, 0}, 0, 3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

class BackwardWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(BackwardWalk, FindsThePreviousPage) {
  const auto& c = GetParam();
  EXPECT_EQ(backward(c.heights, c.start, kView), c.want) << c.name;
}

// Heights add up from the item before start towards the top. In {60, 0, 60, 60, 60} from 5, three
// items make 180, the blank at 1 still fits, and the first 60 would make 240, so the page starts
// at 1.
INSTANTIATE_TEST_SUITE_P(
    Pages, BackwardWalk,
    ::testing::Values(
        WalkCase{"from the start", {50, 50}, 0, 0},
        WalkCase{"from below the start", {50, 50}, -3, 0},
        WalkCase{"everything before fits", {50, 50, 50}, 3, 0},
        WalkCase{"a full page back", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, 10, 6},
        WalkCase{"exactly the usable height", {10, 100, 100}, 3, 1},
        WalkCase{"a page may begin with a blank line", {60, 0, 60, 60, 60}, 5, 1},
        // A tall item right before the page is shown alone instead of not moving.
        WalkCase{"tall item right before", {50, 400, 50, 50}, 2, 1},
        WalkCase{"tall item behind blank lines", {50, 400, 0, 0, 50}, 4, 1},
        WalkCase{"tall first item of the chapter", {400, 50}, 1, 0},
        WalkCase{"a tall item after others stays for the next press", {400, 50, 50}, 3, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PageWalks, BackwardThenForwardReturnsToTheSamePage) {
  std::vector<double> h(40, 30);  // 6 per page of 200
  // Each start lies at least one full page down. From 4 the backward walk would reach 0, and the
  // forward walk from there gives 6, not 4.
  for (long long s : {6, 12, 18, 30, 36}) {
    long long t = backward(h, s, kView);
    EXPECT_LT(t, s);
    EXPECT_EQ(forward(h, t, kView), s) << "from " << s;
  }
}

TEST(PageWalks, NoPositionIsStuckGoingBack) {
  // Pictures taller than a page among text: every backward press moves.
  std::vector<double> h = {30, 30, 500, 0, 30, 30, 700, 30, 0, 30};
  // Position 0 is left out because nothing lies before it; the position just past the last item is
  // a valid place to walk back from.
  for (long long s = 1; s <= static_cast<long long>(h.size()); ++s)
    EXPECT_LT(backward(h, s, kView), s) << "from " << s;
}

TEST(PageWalks, LengthIsReadAtEachStep) {
  // The length is read afresh at every step, so a list that shrinks ends the walk.
  std::vector<double> h(10, 10);
  int asks = 0;
  // Three asks see ten items, and later ones see three. All ten would fit (100 of 200), so a
  // length read only once would give 10.
  long long got = page_forward([&] { return ++asks > 3 ? std::size_t{3} : h.size(); },
                               [&](long long i) { return h.at(i); }, 0, kView);
  EXPECT_EQ(got, 3);
}

TEST(ItemHeights, FootnoteAndImageSteps) {
  EXPECT_EQ(footnote_step(30, 3), 134);  // note lines of 25: box of 4 * 25 + 20
  EXPECT_EQ(footnote_step(16, 0), 47);   // 13.6 truncates to 13
  EXPECT_EQ(footnote_step(47, 1), 2 * 39 + 20 + 14);
  double drawn = 200;
  EXPECT_EQ(image_step(30, &drawn), 212);
  EXPECT_EQ(image_step(30, nullptr), 132);
  EXPECT_EQ(blank_step_unrounded(45, 1.5), 22.5);
}

TEST(LineMoves, SkipBlankLines) {
  std::vector<std::string> items = {"", "", "a", "", "", "b", "", ""};
  // Outside the list the predicate answers false, so no index past either end is read.
  auto blank = [&](long long i) { return i >= 0 && i < (long long)items.size() && items[i].empty(); };
  EXPECT_EQ(line_up(5, blank), 2);
  EXPECT_EQ(line_up(2, blank), 0);  // line 0 is blank but the top is the top
  EXPECT_EQ(line_down(2, 7, blank), 5);
  EXPECT_EQ(line_down(5, 7, blank), 7);  // blank lines up to the last start
  EXPECT_EQ(line_down(0, 1, blank), 1);
}

struct ForwardMoveCase {
  long long next_s, max_s;
  bool last_blank, has_next;
  ForwardMove want;
};

class PageForwardMove : public ::testing::TestWithParam<ForwardMoveCase> {};

TEST_P(PageForwardMove, DecidesWhenTheChapterEnds) {
  const auto& c = GetParam();
  EXPECT_EQ(page_forward_move(c.next_s, c.max_s, c.last_blank, c.has_next), c.want);
}

// Only next_s equal to max_s depends on last_blank: a blank last item is treated as if the chapter
// were already over. Once it is over, has_next chooses between the next chapter and the last
// start.
INSTANTIATE_TEST_SUITE_P(
    Moves, PageForwardMove,
    ::testing::Values(ForwardMoveCase{98, 99, false, true, ForwardMove::kScroll},
                      // The last item holds content: it gets its own page.
                      ForwardMoveCase{99, 99, false, true, ForwardMove::kScroll},
                      ForwardMoveCase{99, 99, false, false, ForwardMove::kScroll},
                      ForwardMoveCase{99, 99, true, true, ForwardMove::kNextChapter},
                      ForwardMoveCase{99, 99, true, false, ForwardMove::kToLastStart},
                      ForwardMoveCase{100, 99, false, true, ForwardMove::kNextChapter},
                      ForwardMoveCase{100, 99, false, false, ForwardMove::kToLastStart}));

}  // namespace
