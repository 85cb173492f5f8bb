// Line breaking, word counting and the anchor search over any text and any widths.
// The breaker's line items must equal those of a plain statement of the rules, in all
// three code unit widths; every text line's word count must be its words; an anchor
// search must land on a line.
#include <map>
#include <string>
#include <vector>

#include "reader/core_layout.h"
#include "tests/fuzz/fuzz_util.h"

using namespace pagewright;

namespace {

// The common form in which both sides are compared. indent matters only for text lines and lines
// only for notes; the other kinds leave them at their defaults, so one equality serves all four.
struct Item {
  int kind;  // 0 blank, 1 text, 2 image, 3 note
  bool indent = false;
  std::u32string text;               // text line words joined, image src, note marker
  std::vector<std::u32string> lines;  // note lines
  bool operator==(const Item& o) const {
    return kind == o.kind && indent == o.indent && text == o.text && lines == o.lines;
  }
};

// A made-up font in which the low four bits of a character pick its width, so 'A' (0x41) and 'a'
// (0x61) are equally wide. A word is the plain sum of its characters.
struct Widths {
  uint8_t w[16];
  int64_t space;
  int64_t of(const std::u32string& word) const {
    int64_t t = 0;
    for (char32_t c : word) t += w[c & 15];
    return t;
  }
};

// The measuring side given to ChapterBreaker. word must give the same total as Widths::of for the
// same characters, or the two sides would break lines in different places while both keep the
// rules.
template <class Ch>
struct Policy {
  using Num = int64_t;
  const Widths& w;
  Num word(const Ch* p, size_t n) {
    int64_t t = 0;
    for (size_t i = 0; i < n; ++i) t += w.w[static_cast<uint32_t>(p[i]) & 15];
    return t;
  }
  Num space() { return w.space; }
  Num add(const Num& a, const Num& b) { return a + b; }
  bool le(const Num& a, const Num& b) { return a <= b; }
  // A line width below the cut gives a negative limit, under which no two words share a note line.
  Num note_limit(const Num& m) { return m - kNoteWidthCut; }
};

template <class Ch>
std::u32string widen(const Ch* p, size_t n) {
  std::u32string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char32_t>(static_cast<uint32_t>(p[i])));
  return s;
}

template <class Ch>
std::u32string joined(const Word<Ch>* words, size_t count) {
  std::u32string s;
  for (size_t i = 0; i < count; ++i) {
    if (i) s.push_back(U' ');
    s += widen(words[i].p, words[i].n);
  }
  return s;
}

// Turns the breaker's calls into Items. note_line adds to the item pushed last, so note_begin must
// come first, with no other item in between.
template <class Ch>
struct Sink {
  std::vector<Item> items;
  void blank() { items.push_back({0}); }
  void image(const Ch* src, size_t n) { items.push_back({2, false, widen(src, n), {}}); }
  void note_begin(const Ch* marker, size_t n, bool star) {
    // The fallback marker must be the same text that reference writes for a note without a bar.
    items.push_back({3, false, star ? std::u32string(U"(*)") : widen(marker, n), {}});
  }
  void note_line(const Word<Ch>* words, size_t count) { items.back().lines.push_back(joined(words, count)); }
  void note_end() {}
  void text_line(bool indent, const Word<Ch>* words, size_t count) {
    items.push_back({1, indent, joined(words, count), {}});
  }
};

// The rules as plainly as they can be said.
std::vector<std::u32string> split_words(const std::u32string& s) {
  // Runs of white space give no empty words, and a string of nothing but white space gives no
  // words at all.
  std::vector<std::u32string> out;
  std::u32string cur;
  for (char32_t c : s) {
    if (is_space(c)) {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::u32string trim(const std::u32string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool starts(const std::u32string& s, const char* lit) {
  std::u32string l;
  for (const char* p = lit; *p; ++p) l.push_back(static_cast<unsigned char>(*p));
  // compare shortens the range to what s holds, so an s shorter than the literal is simply unequal
  // and needs no length check.
  return s.compare(0, l.size(), l) == 0;
}

// Cuts the text at line feeds, trims each paragraph and tries the kinds in order: blank, image,
// note, text. A line feed at the end opens one more, empty paragraph, so "a\n" gives a text line
// and a blank, and an empty text gives one blank.
std::vector<Item> reference(const std::u32string& text, int64_t indent, int64_t max_w, const Widths& w) {
  std::vector<Item> out;
  size_t start = 0;
  for (;;) {
    size_t lf = text.find(U'\n', start);
    std::u32string para = trim(text.substr(start, lf == std::u32string::npos ? std::u32string::npos : lf - start));
    // The size tests below keep the opening mark and the closing brackets from sharing characters;
    // without them the lengths passed to substr could wrap below zero.
    const bool closes = para.size() >= 2 && para.compare(para.size() - 2, 2, U"]]") == 0;
    if (para.empty()) {
      out.push_back({0});
    } else if (closes && starts(para, kImageOpen) && para.size() >= kImageOpenLen + 2) {
      out.push_back({2, false, trim(para.substr(kImageOpenLen, para.size() - kImageOpenLen - 2)), {}});
    } else if (closes && starts(para, kNoteOpen) && para.size() >= kNoteOpenLen + 2) {
      std::u32string inner = para.substr(kNoteOpenLen, para.size() - kNoteOpenLen - 2);
      size_t bar = inner.find(U'|');
      // Only the first bar splits: "1|a|b" has the marker "1" and the body "a|b". A bar at the
      // very start gives an empty marker, not "(*)".
      Item note{3, false, bar == std::u32string::npos ? U"(*)" : inner.substr(0, bar), {}};
      std::u32string body = bar == std::u32string::npos ? inner : inner.substr(bar + 1);
      std::vector<std::u32string> cur;
      int64_t cw = 0;
      auto flush = [&] {
        std::u32string s;
        for (size_t i = 0; i < cur.size(); ++i) s += (i ? U" " : U"") + cur[i];
        note.lines.push_back(s);
      };
      for (const auto& word : split_words(body)) {
        int64_t ww = w.of(word);
        // The first word of a line is taken whatever its width, so an overlong word stands alone
        // uncut.
        if (cur.empty()) {
          cur.push_back(word), cw = ww;
        } else if (cw + w.space + ww <= max_w - kNoteWidthCut) {
          cur.push_back(word), cw += w.space + ww;
        } else {
          flush();
          cur = {word}, cw = ww;
        }
      }
      // A body without words leaves the note with no lines; an unguarded flush would add an empty
      // one.
      if (!cur.empty()) flush();
      out.push_back(note);
    } else {
      std::vector<std::u32string> cur;
      // The indent narrows the first line only, as cw restarts from the word alone after a break.
      // With indent 30, space 5, width 100 and words of 40, the first line holds one word (70 + 45
      // is 115) and the next holds two (40 + 45 is 85).
      int64_t cw = indent;
      bool first = true;
      auto emit = [&] {
        std::u32string s;
        for (size_t i = 0; i < cur.size(); ++i) s += (i ? U" " : U"") + cur[i];
        out.push_back({1, first, s, {}});
      };
      for (const auto& word : split_words(para)) {
        int64_t ww = w.of(word);
        if (cur.empty()) {
          cur.push_back(word), cw += ww;
        } else if (cw + w.space + ww <= max_w) {
          cur.push_back(word), cw += w.space + ww;
        } else {
          // emit reads both cur and first, so it has to run before the next line replaces them.
          emit();
          cur = {word}, cw = ww, first = false;
        }
      }
      // No guard is needed: para is trimmed and not empty, so at least one word is waiting.
      emit();
    }
    if (lf == std::u32string::npos) break;
    start = lf + 1;
  }
  return out;
}

template <class Ch>
std::vector<Item> breaker(const std::u32string& text, int64_t indent, int64_t max_w, const Widths& w) {
  std::basic_string<Ch> units;
  // Each character becomes exactly one unit and no surrogate pairs are made, so the caller cuts
  // the text to the unit width before either side sees it.
  for (char32_t c : text) units.push_back(static_cast<Ch>(c));
  Policy<Ch> pol{w};
  Sink<Ch> sink;
  ChapterBreaker<Ch, Policy<Ch>, Sink<Ch>> br(pol, sink);
  br.run(units.data(), units.size(), indent, max_w);
  return sink.items;
}

// The view of a layout that the anchor search walks. text gives null for images and notes, and
// refs must have an entry for each line before text is asked.
struct Lines {
  std::vector<std::u32string> strings;
  std::vector<bool> is_text;
  std::vector<TextRef> refs;
  size_t size() const { return strings.size(); }
  const TextRef* text(size_t i) const { return is_text[i] ? &refs[i] : nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  Widths w;
  for (auto& x : w.w) x = in.u8() & 31;
  w.space = in.u8() & 15;
  const int64_t indent = w.space * 6;
  const int64_t max_w = in.u16() & 1023;
  const int64_t words_before = in.u16() & 1023;
  const unsigned width = in.u8() % 3;  // code units of 1, 2 or 4 bytes
  std::u32string text;
  while (in.left()) {
    uint32_t c = in.u8();
    // With two-byte units, the bytes 0xFE 0x03 become 0x0E03 here and 0x2003 on the next line.
    // With one-byte units each input byte stands for itself.
    if (c >= 0xF0 && width) c = (c & 0x0F) << 8 | in.u8();  // reach the wider white space
    if (c >= 0x0E00 && c < 0x0F00) c += 0x2000 - 0x0E00;     // U+2000 .. U+20FF
    if (c >= 0x0F00 && width == 2) c += 0x10000;
    text.push_back(static_cast<char32_t>(c));
  }
  // A stray code unit too wide for the chosen width is cut to it, as a narrower string
  // cannot hold it.
  if (width == 0)
    for (auto& c : text) c &= 0xFF;
  if (width == 1)
    for (auto& c : text) c &= 0xFFFF;

  const std::vector<Item> want = reference(text, indent, max_w, w);
  std::vector<Item> got = width == 0   ? breaker<uint8_t>(text, indent, max_w, w)
                          : width == 1 ? breaker<char16_t>(text, indent, max_w, w)
                                       : breaker<char32_t>(text, indent, max_w, w);
  FUZZ_CHECK(got == want);

  // Word counting, first words and joining over the text lines, as the layout's strings.
  Lines lines;
  for (const Item& it : got) {
    // The indent goes back in as real spaces, so the word helpers also meet lines that begin with
    // white space.
    std::u32string s = it.kind == 1 ? (it.indent ? std::u32string(kIndentSpaces, U' ') : U"") + it.text : U"";
    lines.strings.push_back(s);
    lines.is_text.push_back(it.kind <= 1);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    lines.refs.push_back(TextRef::of(lines.strings[i]));
    const auto words = split_words(lines.strings[i]);
    FUZZ_CHECK(count_words(lines.refs[i]) == words.size());
    std::u32string j;
    join_words(lines.refs[i], j);
    std::u32string plain;
    for (size_t k = 0; k < words.size(); ++k) plain += (k ? U" " : U"") + words[k];
    FUZZ_CHECK(j == plain);
    auto first = first_words(lines.refs[i], 3);
    FUZZ_CHECK(first.size() == std::min<size_t>(3, words.size()));
    for (size_t k = 0; k < first.size(); ++k) FUZZ_CHECK(first[k] == words[k]);
  }
  // An anchor taken from one of the lines is found on a line.
  TextAnchor a;
  a.words_before = words_before;
  if (lines.size()) {
    // words_before comes straight from the input and need not agree with where this line stands,
    // so the search also has to cope with a wrong position. An image or note line yields an anchor
    // without words.
    const auto& src = lines.refs[static_cast<size_t>(words_before) % lines.size()];
    a.words = first_words(src, 5);
    join_words(src, a.phrase);
  }
  const int64_t at = find_text_anchor(lines, a);
  // Only the range is checked, not which line was found, because the same words may stand on
  // several lines.
  FUZZ_CHECK(at >= 0 && (lines.size() == 0 ? at == 0 : static_cast<size_t>(at) < lines.size()));
  return 0;
}
