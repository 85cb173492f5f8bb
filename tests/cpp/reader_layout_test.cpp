/*
 * Drives the chapter line breaker, the character tables, the word counters and the anchor search
 * and compares them with hand-worked values or plain reference loops. A breaking case goes in as
 * UTF-8, is widened to code points, and is broken once per code-unit width it fits. During a run
 * TestPolicy supplies widths and TestSink turns the breaker's calls back into strings for
 * comparison. The policy is shared with the caller, so its log of measured words can be checked
 * afterwards. The anchor tests feed find_text_anchor through Lines.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "reader/core_layout.h"

using namespace pagewright;

namespace {

// Decodes by the lead byte alone, with no check of what follows, so a test text must consist of
// whole, well-formed sequences.
std::u32string u32(const std::string& s) {
  std::u32string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* e = p + s.size();
  while (p < e) {
    uint32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Strips the length bits from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three bytes to come. E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC.
    if (extra) c &= (0x3F >> extra);
    while (extra-- > 0) c = (c << 6) | (*p++ & 0x3F);
    out.push_back(c);
  }
  return out;
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    char b[4];
    out.append(b, utf8_replace(c, b));
  }
  return out;
}

// Every character is `char_w` wide unless listed; records each word asked for.
struct TestPolicy {
  using Num = int64_t;
  // With these defaults a word of n letters is 10n wide and each further word on a line costs 5
  // more, which the worked sums in the cases rely on.
  int64_t char_w = 10;
  int64_t gap = 5;
  std::map<char32_t, int64_t> widths;
  std::vector<std::string> asked;
  int space_reads = 0;

  template <class Ch>
  Num word(const Ch* p, size_t n) {
    asked.push_back(utf8(std::u32string(p, p + n)));
    int64_t t = 0;
    for (size_t i = 0; i < n; ++i) {
      auto it = widths.find(p[i]);
      t += it == widths.end() ? char_w : it->second;
    }
    return t;
  }
  Num space() {
    ++space_reads;
    return gap;
  }
  Num add(Num a, Num b) { return a + b; }
  // Inclusive, so a line exactly as wide as the limit still fits: 30 + 20 + 25 + 25 = 100 passes
  // at 100 and fails at 99.
  bool le(Num a, Num b) { return a <= b; }
  // The cases fix the cut at 40: at a width of 110 the 70 wide "aa bb cc" still fits, while at 109
  // the limit is 69 and "cc" moves to the next line.
  Num note_limit(Num m) { return m - kNoteWidthCut; }
};

// Items written out: text lines and blank lines as themselves, the others in braces.
template <class Ch>
struct TestSink {
  std::vector<std::string> items;
  std::string note;
  static std::string join(const Word<Ch>* w, size_t k) {
    std::u32string s;
    for (size_t i = 0; i < k; ++i) {
      if (i) s.push_back(U' ');
      s.append(w[i].p, w[i].p + w[i].n);
    }
    return utf8(s);
  }
  void blank() { items.emplace_back(""); }
  void image(const Ch* p, size_t n) { items.push_back("{image:" + utf8(std::u32string(p, p + n)) + "}"); }
  // With star set the text gave no marker, and m and n are not looked at. Otherwise the marker is
  // written as received, so the "note" case shows its two spaces.
  void note_begin(const Ch* m, size_t n, bool star) {
    note = "{footnote:" + (star ? std::string("(*)") : utf8(std::u32string(m, m + n))) + "|";
  }
  void note_line(const Word<Ch>* w, size_t k) {
    // After note_begin the string ends in a bar, so the first line gets no slash before it.
    // note_begin must have run, since back() needs a non-empty string.
    if (note.back() != '|') note += "/";
    note += join(w, k);
  }
  void note_end() { items.push_back(note + "}"); }
  void text_line(bool indent, const Word<Ch>* w, size_t k) {
    items.push_back((indent ? std::string(kIndentSpaces, ' ') : std::string()) + join(w, k));
  }
};

template <class Ch>
std::vector<std::string> run_as(const std::u32string& text, TestPolicy& pol, int64_t indent, int64_t max_w) {
  std::basic_string<Ch> units(text.begin(), text.end());
  TestSink<Ch> sink;
  ChapterBreaker<Ch, TestPolicy, TestSink<Ch>> br(pol, sink);
  br.run(units.data(), units.size(), indent, max_w);
  return sink.items;
}

// Runs the text in every code-unit width it fits, which must all agree.
std::vector<std::string> run(const std::string& text, int64_t indent = 30, int64_t max_w = 100,
                             TestPolicy* policy = nullptr) {
  std::u32string t = u32(text);
  char32_t top = 0;
  for (char32_t c : t) top = std::max(top, c);
  TestPolicy local;
  TestPolicy& pol = policy ? *policy : local;
  // Taken before the first run so that the narrower runs start from the same state. The caller's
  // policy then records the 32-bit run alone, and its counts are not multiplied.
  TestPolicy copy = pol;
  auto wide = run_as<char32_t>(t, pol, indent, max_w);
  if (top < 0x10000) {
    TestPolicy p2 = copy;
    EXPECT_EQ(run_as<uint16_t>(t, p2, indent, max_w), wide);
  }
  // One-byte units hold code points and not UTF-8: "\xc2\xa0" in a case arrives here as the single
  // unit 0xA0.
  if (top < 0x100) {
    TestPolicy p1 = copy;
    EXPECT_EQ(run_as<uint8_t>(t, p1, indent, max_w), wide);
  }
  return wide;
}

using Items = std::vector<std::string>;
// Prefix of an expected first line. It appears even where a case passes an indent of 0, because
// that number only takes part in the width sums.
const std::string I(kIndentSpaces, ' ');

struct BreakCase {
  const char* name;
  std::string text;
  int64_t indent, max_w;
  Items want;
};

class Breaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(Breaking, GivesTheLineItems) {
  const BreakCase& c = GetParam();
  EXPECT_EQ(run(c.text, c.indent, c.max_w), c.want) << c.name;
}

// Words of two letters are 20 wide, the gap 5: with indent 30 and width 100 a first
// line holds three words exactly (30 + 20 + 25 + 25).
INSTANTIATE_TEST_SUITE_P(
    Texts, Breaking,
    ::testing::Values(
        BreakCase{"empty", "", 30, 100, {""}},
        BreakCase{"two paragraphs", "aa\n\nbb", 30, 100, {I + "aa", "", I + "bb"}},
        BreakCase{"trailing line feed", "aa\n", 30, 100, {I + "aa", ""}},
        BreakCase{"blank of tabs", "aa\n \t \n", 30, 100, {I + "aa", "", ""}},
        BreakCase{"crlf", "aa\r\nbb\r\n", 30, 100, {I + "aa", I + "bb", ""}},
        BreakCase{"cr alone", "aa\rbb\rcc", 30, 1000, {I + "aa bb cc"}},
        BreakCase{"exact fit", "aa bb cc dd ee", 30, 100, {I + "aa bb cc", "dd ee"}},
        BreakCase{"one over", "aa bb cc dd ee", 30, 99, {I + "aa bb", "cc dd ee"}},
        BreakCase{"runs of white space", "aa \t  bb\x0b\x0c" "cc", 30, 1000, {I + "aa bb cc"}},
        BreakCase{"unicode white space", "aa\xc2\xa0" "bb\xe2\x80\x83" "cc\xe3\x80\x80" "dd\xe2\x80\xaf" "ee",
                  0, 1000, {I + "aa bb cc dd ee"}},
        BreakCase{"not white space", "aa\xe2\x80\x8b" "bb\xef\xbb\xbf" "cc", 0, 10000,
                  {I + "aa\xe2\x80\x8b" "bb\xef\xbb\xbf" "cc"}},
        BreakCase{"wide word alone", "aaaaaaaaaaaaaaa bb", 30, 100, {I + "aaaaaaaaaaaaaaa", "bb"}},
        BreakCase{"image", "  [[INLINE_IMAGE:  pic/a.png \t]]  ", 30, 100, {"{image:pic/a.png}"}},
        BreakCase{"empty image", "[[INLINE_IMAGE:]]", 30, 100, {"{image:}"}},
        BreakCase{"image brackets", "[[INLINE_IMAGE:a]]b]]", 30, 100, {"{image:a]]b}"}},
        BreakCase{"image caption", "[[INLINE_IMAGE:a.png]] Caption", 30, 1000,
                  {I + "[[INLINE_IMAGE:a.png]] Caption"}},
        BreakCase{"text before image", "See [[INLINE_IMAGE:a.png]]", 30, 1000,
                  {I + "See [[INLINE_IMAGE:a.png]]"}},
        BreakCase{"note", "[[INLINE_FOOTNOTE:1  |  aa bb]]", 30, 1000, {"{footnote:1  |aa bb}"}},
        BreakCase{"note two bars", "[[INLINE_FOOTNOTE:1|aa|bb]]", 30, 1000, {"{footnote:1|aa|bb}"}},
        BreakCase{"note empty marker", "[[INLINE_FOOTNOTE:|aa]]", 30, 1000, {"{footnote:|aa}"}},
        BreakCase{"note without bar", "[[INLINE_FOOTNOTE:aa bb]]", 30, 1000, {"{footnote:(*)|aa bb}"}},
        BreakCase{"note empty", "[[INLINE_FOOTNOTE:]]", 30, 1000, {"{footnote:(*)|}"}},
        // 20 + 5 + 20 + 5 + 20 = 70 fits a text line of 70 but not a note line (30).
        BreakCase{"note narrower", "aa bb cc\n[[INLINE_FOOTNOTE:*|aa bb cc]]", 0, 70,
                  {I + "aa bb cc", "{footnote:*|aa/bb/cc}"}},
        BreakCase{"note 40 less", "[[INLINE_FOOTNOTE:*|aa bb cc]]", 0, 110, {"{footnote:*|aa bb cc}"}},
        BreakCase{"note 40 less, one short", "[[INLINE_FOOTNOTE:*|aa bb cc]]", 0, 109,
                  {"{footnote:*|aa bb/cc}"}}),
    [](const ::testing::TestParamInfo<BreakCase>& i) {
      // The test framework wants letters, digits and underscores in a generated name, and names
      // must be unique, so two case names must not differ in punctuation alone: "note 40 less, one
      // short" becomes note_40_less__one_short.
      std::string n;
      for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(Breaking, AsksEachWordOnceInReadingOrderAndTheGapAtEachFitTest) {
  TestPolicy pol;
  run("one two\n[[INLINE_IMAGE:x]]\n[[INLINE_FOOTNOTE:1|three four]]\nfive", 30, 1000, &pol);
  // The image path and the note's marker are missing here because they are not measured. The gap
  // is read for "two" and "four", which gives the 2 below.
  EXPECT_EQ(pol.asked, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  // one fit test per word after the first of its paragraph or note
  EXPECT_EQ(pol.space_reads, 2);
}

TEST(Breaking, WidthsOfTheWordsDecide) {
  TestPolicy pol;
  pol.widths = {{U'w', 30}, {U'i', 2}};
  // 60 + 5 + 10 + 5 + 10 = 90 fits and another 5 + 60 does not. At the default 10 per letter the
  // second "iiiii" would already overflow (20 + 55 + 55 = 130), so the result depends on the
  // listed widths.
  EXPECT_EQ(run("ww iiiii iiiii ww", 0, 100, &pol), (Items{I + "ww iiiii iiiii", "ww"}));
}

TEST(CharacterSet, SpaceIsTheRuntimesSet) {
  std::vector<uint32_t> spaces = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0,
                                  0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Near misses: characters just outside a range, such as 0x08 and 0x0E around 0x09 to 0x0D, and
  // invisible ones like 0x200B that must stay inside a word.
  std::vector<uint32_t> others = {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x180E,
                                  0x200B, 0x2027, 0x202A, 0x2060, 0xFEFF, 0x3001, 0x10000};
  for (uint32_t c : spaces) EXPECT_TRUE(is_space(c)) << std::hex << c;
  for (uint32_t c : others) EXPECT_FALSE(is_space(c)) << std::hex << c;
}

TEST(CharacterSet, CommonCharacters) {
  const std::u32string& s = common_chars();
  ASSERT_EQ(s.size(), 240u);
  // The 95 printable ASCII characters come first, each at its code minus 32, so 'A' (65) is at 33
  // and index 95 is the first beyond ASCII.
  for (char32_t c = 32; c <= 126; ++c) EXPECT_EQ(s[c - 32], c);
  EXPECT_EQ(s[95], U'\u00E0');
  EXPECT_EQ(s.substr(229), U"\u201C\u201D\u2018\u2019\u2026\u2014\u2013\u00B7\u2022\u00AB\u00BB");
  std::u32string sorted = s;
  std::sort(sorted.begin(), sorted.end());
  // unique drops only equal neighbours, which is why a sorted copy is used.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "no character twice";
}

TEST(CharacterSet, Utf8WithReplacement) {
  struct C {
    uint32_t cp;
    std::string bytes;
  } cases[] = {{'a', "a"}, {0xE9, "\xc3\xa9"}, {0x20AC, "\xe2\x82\xac"}, {0x1F600, "\xf0\x9f\x98\x80"},
               {0xD800, "?"}, {0xDFFF, "?"}};
  for (auto& c : cases) {
    char b[4];
    EXPECT_EQ(std::string(b, utf8_replace(c.cp, b)), c.bytes) << c.cp;
  }
}

TEST(CharWidths, MissingUntilSetAndMeasuredOncePerCharacter) {
  CharWidthTable t;
  EXPECT_EQ(t.get('a'), CharWidthTable::kMissing);
  t.set('a', 7);
  // Zero is a legal width and must not be mistaken for kMissing.
  t.set(0x1F600, 0);
  EXPECT_EQ(t.get('a'), 7);
  EXPECT_EQ(t.get('b'), CharWidthTable::kMissing);
  EXPECT_EQ(t.get(0x1F600), 0);
  EXPECT_EQ(t.size(), 2u);

  std::vector<uint32_t> measured;
  // Stores the width itself, so the second U+0151 in the word is found in the table and is not
  // measured again.
  auto measure = [&](uint32_t c) {
    measured.push_back(c);
    t.set(c, 3);
    return 3;
  };
  std::u32string w = U"a\u0151\u0151a\U0001F600";
  EXPECT_EQ(t.word_width(w.data(), w.size(), measure), 7 + 3 + 3 + 7 + 0);
  EXPECT_EQ(measured, (std::vector<uint32_t>{0x151}));
  EXPECT_EQ(t.word_width(w.data(), 0, measure), 0);
  t.clear();
  EXPECT_EQ(t.get('a'), CharWidthTable::kMissing);
  EXPECT_EQ(t.size(), 0u);
}

TEST(Words, CountFirstAndJoin) {
  std::u32string s = u32(std::string(kIndentSpaces, ' ') + "one  two\tthree\xc2\xa0" "four five ");
  TextRef r = TextRef::of(s);
  EXPECT_EQ(count_words(r), 5u);
  EXPECT_EQ(first_words(r, 4), (std::vector<std::u32string>{U"one", U"two", U"three", U"four"}));
  std::u32string joined;
  join_words(r, joined);
  EXPECT_EQ(joined, U"one two three four five");
  std::string latin = " \t ";
  EXPECT_EQ(count_words(TextRef::of(latin)), 0u);
  std::u16string two = u"a\u3000b";
  EXPECT_EQ(count_words(TextRef{two.data(), two.size(), 2}), 2u);
}

// Word counts of long lines in each code unit width, with every white space character
// and its neighbours placed at every offset of a block of code units.
TEST(Words, CountLongLinesOfEveryKind) {
  const std::vector<uint32_t> probes = {
      0x09,   0x0D,   0x1C,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
      0x205F, 0x3000, 0x08,   0x0E,   0x1B,   0x21,   0x84,   0x86,   0xA1,   0xFF,   0x167F, 0x1681,
      0x1FFF, 0x200B, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFFFF, 0x1E00};
  // A word starts where a non-space follows a space. prev begins as true so that a word at the
  // very start is counted too.
  auto reference = [](const std::u32string& s) {
    size_t words = 0;
    bool prev = true;
    for (char32_t c : s) {
      bool sp = is_space(c);
      words += prev && !sp;
      prev = sp;
    }
    return words;
  };
  for (uint32_t cp : probes) {
    for (size_t off = 0; off < 40; ++off) {
      std::u32string s(off, U'x');
      // Runs of 1 to 5 letters between the probes shift their positions. For a white space probe
      // at offset 10 the count is 7: the x run, five y runs and the z run. With any other probe
      // the whole string is one word.
      for (size_t k = 0; k < 5; ++k) s += std::u32string(1, cp) + std::u32string(k + 1, U'y');
      s += std::u32string(1, cp);
      s += std::u32string(off % 7, cp);  // runs of it at the end
      s += std::u32string(33 - off % 17, U'z');
      SCOPED_TRACE(testing::Message() << "cp " << cp << " offset " << off);
      const size_t want = reference(s);
      EXPECT_EQ(count_words(TextRef::of(s)), want);
      std::u16string two(s.begin(), s.end());
      EXPECT_EQ(count_words(TextRef{two.data(), two.size(), 2}), want);
      if (cp < 0x100) {
        std::string one(s.begin(), s.end());
        EXPECT_EQ(count_words(TextRef::of(one)), want);
      }
    }
  }
}

// The vector steps of the target against the plain loop: random texts of white space and
// its neighbours in each code unit width, at every length across a few blocks, and
// texts long enough to fill any per-lane sum many times over.
TEST(Words, VectorStepsCountAsThePlainLoop) {
#if defined(__SSE2__)
  // Without this check a build that fell back to the plain loop would compare that loop with
  // itself and still pass.
  EXPECT_STREQ(count_words_vector(), "sse2");
#elif defined(__aarch64__)
  EXPECT_STREQ(count_words_vector(), "neon");
#endif
  // U+0120 and U+2020 have 0x20 as their low byte, so a step that compared single bytes in place
  // of 16-bit units could count wrongly.
  const std::vector<uint32_t> wide = {0x20,   0x09,   0x0A,   0x0D,   0x1C,   0x1F,   0x85,   0xA0,
                                      0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
                                      0x08,   0x0E,   0x1B,   0x21,   0x84,   0xA1,   0xFF,   0x7F,
                                      0x80,   0x200B, 0x2027, 0x202A, 0x3001, 0xFFFF, 0x0120, 0x2020};
  const std::vector<uint32_t> narrow = {0x20, 0x09, 0x0D, 0x1C, 0x1F, 0x85, 0xA0, 0x08, 0x0E,
                                        0x1B, 0x21, 0x41, 0x7F, 0x80, 0x84, 0x86, 0xA1, 0xFF};
  // A fixed seed and plain remainders give the same texts on every run, so a failure can be
  // repeated.
  std::mt19937 rng(16);
  auto check = [](const std::u16string& two, const std::string* one) {
    TextRef r2{two.data(), two.size(), 2};
    EXPECT_EQ(count_words(r2), count_words_plain(r2)) << "length " << two.size();
    if (one) {
      TextRef r1 = TextRef::of(*one);
      EXPECT_EQ(count_words(r1), count_words_plain(r1)) << "length " << one->size();
    }
  };
  for (size_t len = 0; len < 80; ++len) {
    for (int round = 0; round < 20; ++round) {
      std::u16string two;
      std::string one;
      for (size_t i = 0; i < len; ++i) {
        two.push_back(static_cast<char16_t>(wide[rng() % wide.size()]));
        one.push_back(static_cast<char>(narrow[rng() % narrow.size()]));
      }
      check(two, &one);
    }
  }
  // A word every other unit: each lane starts a word in every block.
  for (size_t len : {16u * 255u, 16u * 256u + 7u, 16u * 1000u + 3u}) {
    std::string one;
    std::u16string two;
    for (size_t i = 0; i < len; ++i) {
      one.push_back(static_cast<char>(i % 2 ? 0xA0 : 0xE9));
      two.push_back(i % 2 ? u'\u3000' : u'\u0439');
    }
    check(two, &one);
    // An exact figure, so an error common to both counters would show. Words sit at the even
    // indexes: 16 * 256 + 7 = 4103 units hold 2052 of them.
    EXPECT_EQ(count_words(TextRef::of(one)), (len + 1) / 2);
    EXPECT_EQ(count_words(TextRef{two.data(), two.size(), 2}), (len + 1) / 2);
  }
}

// Lines as the layout gives them; an entry "{item}" stands for a mapping item.
struct Lines {
  std::vector<std::u32string> items;
  // These point into items, so a Lines must not be copied: the copy's refs would still lead to the
  // source's strings.
  std::vector<TextRef> refs;
  explicit Lines(std::vector<std::string> in) {
    for (auto& s : in) items.push_back(u32(s));
    // Runs once items is complete, because its strings may move while it grows and an earlier ref
    // would dangle.
    for (auto& s : items) refs.push_back(TextRef::of(s));
  }
  size_t size() const { return items.size(); }
  const TextRef* text(size_t i) const { return items[i] == U"{item}" ? nullptr : &refs[i]; }
};

TextAnchor anchor(int64_t before, std::vector<std::u32string> words) {
  TextAnchor a;
  a.words_before = before;
  // The phrase has to be built before words is moved from below.
  for (size_t i = 0; i < words.size(); ++i) a.phrase += (i ? U" " : U"") + words[i];
  a.words = std::move(words);
  return a;
}

// 40 numbered filler lines of 5 words ("w0a w0b ..."), for word counts.
std::vector<std::string> filler(int lines, int from = 0) {
  std::vector<std::string> out;
  for (int i = from; i < from + lines; ++i) {
    std::string n = std::to_string(i);
    out.push_back("w" + n + "a w" + n + "b w" + n + "c w" + n + "d w" + n + "e");
  }
  return out;
}

TEST(Anchor, PhraseFoundAfterRewrap) {
  Lines l({I + "alpha beta gamma", "delta epsilon", "", "{item}", "zeta eta"});
  EXPECT_EQ(find_text_anchor(l, anchor(3, {U"delta", U"epsilon"})), 1);
  // the new lines split the phrase after its second word: the two-word form finds it
  Lines split({I + "x alpha beta", "gamma delta"});
  EXPECT_EQ(find_text_anchor(split, anchor(1, {U"alpha", U"beta", U"gamma", U"delta"})), 0);
  // substring match inside longer words
  Lines inside({"xalpha betax"});
  EXPECT_EQ(find_text_anchor(inside, anchor(0, {U"alpha", U"beta"})), 0);
}

TEST(Anchor, EarlierOccurrenceWinsOnlyNearTheCountedPlace) {
  // "of the" at line 0 and again near the place: the early one is 195+ words before it.
  auto v = filler(40);
  v[0] = "of the start";
  v[39] = "of the place";
  Lines far(v);
  int64_t before = 3 + 38 * 5;  // words of the lines before line 39
  EXPECT_EQ(find_text_anchor(far, anchor(before, {U"of", U"the", U"place"})), 39);
  EXPECT_EQ(find_text_anchor(far, anchor(before, {U"of", U"the"})), 39);
  // within 80 words before the place, the earlier occurrence still wins
  v[25] = "of the near";
  Lines near(v);
  EXPECT_EQ(find_text_anchor(near, anchor(before, {U"of", U"the"})), 25);
}

TEST(Anchor, CountDecidesWhenPhraseIsMissing) {
  Lines l(filler(40));
  EXPECT_EQ(find_text_anchor(l, anchor(52, {U"nowhere", U"found"})), 10);  // 50 words before line 10
  EXPECT_EQ(find_text_anchor(l, anchor(50, {U"nowhere", U"found"})), 9);
  EXPECT_EQ(find_text_anchor(l, anchor(50, {})), 9);
  // The chapter has 200 words, so 5000 is never reached and the answer falls back to the first
  // line.
  EXPECT_EQ(find_text_anchor(l, anchor(5000, {U"nowhere"})), 0);
  // a phrase more than 80 words past the counted place is not reached
  EXPECT_EQ(find_text_anchor(l, anchor(0, {U"w30a", U"w30b"})), 0);
  EXPECT_EQ(find_text_anchor(l, anchor(0, {U"w15a", U"w15b"})), 15);
}

}  // namespace
