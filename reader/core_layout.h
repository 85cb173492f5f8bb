// Line breaking, character widths and position anchors of the text reader, in plain
// C++: no Python objects here. The module glue supplies the width arithmetic and the
// output (a Policy and a Sink, see ChapterBreaker) and reads the host's objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagewright {

// The runtime's str.isspace() set: what trimming and word splitting cut at.
struct SpaceTable {
  bool latin1[256];
};
constexpr SpaceTable make_space_table() {
  SpaceTable t{};
  for (int c = 0x09; c <= 0x0D; ++c) t.latin1[c] = true;
  for (int c = 0x1C; c <= 0x20; ++c) t.latin1[c] = true;
  t.latin1[0x85] = true;
  t.latin1[0xA0] = true;
  return t;
}
inline constexpr SpaceTable kSpaces = make_space_table();

inline bool is_space(uint32_t c) {
  if (c < 256) return kSpaces.latin1[c];
  if (c < 0x2000) return c == 0x1680;
  return c <= 0x200A || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The characters measured up front for every font size: printable ASCII in code order,
// the Vietnamese letters in both cases and eleven typographic marks (240 in all).
const std::u32string& common_chars();

// UTF-8 of one code point as the runtime encodes it with errors="replace": a lone
// surrogate becomes "?". Returns the byte count (1 to 4).
size_t utf8_replace(uint32_t cp, char out[4]);

constexpr size_t kIndentSpaces = 6;     // the indent prefix of a paragraph's first line
constexpr int64_t kNoteWidthCut = 40;   // footnote lines are this much narrower
constexpr int64_t kAnchorWindow = 80;   // words around the counted place a phrase may lie

constexpr char kImageOpen[] = "[[INLINE_IMAGE:";
constexpr char kNoteOpen[] = "[[INLINE_FOOTNOTE:";
constexpr size_t kImageOpenLen = sizeof(kImageOpen) - 1;
constexpr size_t kNoteOpenLen = sizeof(kNoteOpen) - 1;

template <class Ch>
struct Word {
  const Ch* p;
  size_t n;
};

template <class Ch>
inline bool begins_with(const Ch* p, size_t n, const char* lit, size_t len) {
  if (n < len) return false;
  for (size_t i = 0; i < len; ++i)
    if (static_cast<uint32_t>(p[i]) != static_cast<unsigned char>(lit[i])) return false;
  return true;
}

template <class Ch>
inline bool ends_with_close(const Ch* p, size_t n) {
  return n >= 2 && p[n - 1] == Ch(']') && p[n - 2] == Ch(']');
}

template <class Ch>
inline const Ch* skip_space(const Ch* p, const Ch* e) {
  while (p < e && is_space(*p)) ++p;
  return p;
}

template <class Ch>
inline const Ch* skip_word(const Ch* p, const Ch* e) {
  while (p < e && !is_space(*p)) ++p;
  return p;
}

template <class Ch>
inline const Ch* find_line_feed(const Ch* p, const Ch* e) {
  // memchr finds the candidates (the byte 0x0A) fast; a candidate is a line feed only
  // when the code unit that holds it is one, whatever the byte order.
  const char* b = reinterpret_cast<const char*>(p);
  const char* be = reinterpret_cast<const char*>(e);
  while (b < be) {
    const void* f = std::memchr(b, '\n', static_cast<size_t>(be - b));
    if (!f) return e;
    size_t off = static_cast<size_t>(static_cast<const char*>(f) - reinterpret_cast<const char*>(p));
    const Ch* q = p + off / sizeof(Ch);
    if (*q == Ch('\n')) return q;
    b = static_cast<const char*>(f) + 1;
  }
  return e;
}

// Whether a Policy measures while it finds the word's end:
//   const Ch* scan_word(const Ch* p, const Ch* e, Num& width);  // p: first char of a word
template <class P, class Ch, class = void>
struct has_scan_word : std::false_type {};
template <class P, class Ch>
struct has_scan_word<P, Ch,
                     std::void_t<decltype(std::declval<P&>().scan_word(
                         std::declval<const Ch*>(), std::declval<const Ch*>(),
                         std::declval<typename P::Num&>()))>> : std::true_type {};

// Whether a Policy measures a whole text paragraph first (static constexpr bool
// kScansParagraphs = true, with template <class F, class L> bool scan_paragraph(const Ch* b,
// const Ch* e, const Num& indent, const Num& max_w, F&& each, L&& span), calling
// each(start, length, width) for its words in order). Only for a policy whose measuring
// nobody can watch between two fit tests. It may instead fill the paragraph's lines
// itself, with the same fit tests, when its words stand one U+0020 apart: then it calls
// span(start, end, words) for every line in order and returns true.
template <class P, class = void>
struct scans_paragraphs : std::false_type {};
template <class P>
struct scans_paragraphs<P, std::void_t<decltype(P::kScansParagraphs)>> : std::bool_constant<P::kScansParagraphs> {};

// Turns one chapter's text into line items: paragraphs at line feeds, the image and
// footnote marker paragraphs, and greedy first-fit wrapping of every other paragraph.
//
// Policy (the width arithmetic, so the same steps serve native and host numbers):
//   using Num;
//   Num word(const Ch* p, size_t n);       // width of one word, called once per word in order
//   Num space();                           // the gap between words, asked at every fit test
//   Num add(const Num&, const Num&);
//   bool le(const Num&, const Num&);
//   Num note_limit(const Num& max_w);      // max_w - kNoteWidthCut
//   optionally scan_word (above), used instead of finding the end and then word()
// Sink (the output):
//   void blank();
//   void image(const Ch* src, size_t n);                       // reference, trimmed
//   void note_begin(const Ch* marker, size_t n, bool star);    // star: no bar, marker "(*)"
//   void note_line(const Word<Ch>* words, size_t count);
//   void note_end();
//   void text_line(bool indent, const Word<Ch>* words, size_t count);
//   void text_span(bool indent, const Ch* b, const Ch* e, size_t count);  // words one space apart
//                                                                   (for a policy that scans paragraphs)
template <class Ch, class Policy, class Sink>
class ChapterBreaker {
 public:
  using Num = typename Policy::Num;

  ChapterBreaker(Policy& policy, Sink& sink) : pol_(policy), sink_(sink) {}

  void run(const Ch* text, size_t n, const Num& indent, const Num& max_w) {
    const Ch* end = text + n;
    const Ch* p = text;
    for (;;) {
      const Ch* lf = find_line_feed(p, end);
      paragraph(p, lf, indent, max_w);
      if (lf == end) break;
      p = lf + 1;
    }
  }

 private:
  // The word starting at p (not white space); p moves past it, ww gets its width.
  Word<Ch> next_word(const Ch*& p, const Ch* e, Num& ww) {
    const Ch* s = p;
    if constexpr (has_scan_word<Policy, Ch>::value) {
      p = pol_.scan_word(p, e, ww);
    } else {
      p = skip_word(p, e);
      ww = pol_.word(s, static_cast<size_t>(p - s));
    }
    return Word<Ch>{s, static_cast<size_t>(p - s)};
  }

  void paragraph(const Ch* b, const Ch* e, const Num& indent, const Num& max_w) {
    b = skip_space(b, e);
    while (e > b && is_space(e[-1])) --e;
    size_t n = static_cast<size_t>(e - b);
    if (n == 0) {
      sink_.blank();
      return;
    }
    if (ends_with_close(b, n)) {
      if (begins_with(b, n, kImageOpen, kImageOpenLen)) {
        const Ch* s = skip_space(b + kImageOpenLen, e - 2);
        const Ch* t = e - 2;
        while (t > s && is_space(t[-1])) --t;
        sink_.image(s, static_cast<size_t>(t - s));
        return;
      }
      if (begins_with(b, n, kNoteOpen, kNoteOpenLen)) {
        note(b + kNoteOpenLen, e - 2, max_w);
        return;
      }
    }
    wrap_text(b, e, indent, max_w);
  }

  void wrap_text(const Ch* b, const Ch* e, const Num& indent, const Num& max_w) {
    // The line being filled in locals (the buffer is grown, never shrunk), so that the
    // per-word steps need not reload them after each line handed to the sink.
    Word<Ch>* words = line_.data();
    size_t cap = line_.size();
    size_t nw = 0;
    Num cur = indent;
    bool first = true;
    auto add_word = [&](const Ch* wp, size_t wn) {
      if (nw == cap) {
        line_.resize(cap * 2 + 16);
        words = line_.data();
        cap = line_.size();
      }
      Word<Ch>& w = words[nw++];  // field by field: a whole-struct store then a wide reload stalls
      w.p = wp;
      w.n = wn;
    };
    auto take = [&](const Ch* wp, size_t wn, const Num& ww) {
      if (nw == 0) {
        add_word(wp, wn);
        cur = pol_.add(cur, ww);
        return;
      }
      Num sp = pol_.space();
      if (pol_.le(pol_.add(pol_.add(cur, sp), ww), max_w)) {
        add_word(wp, wn);
        cur = pol_.add(cur, pol_.add(sp, ww));
      } else {
        sink_.text_line(first, words, nw);
        nw = 0;
        add_word(wp, wn);
        cur = ww;
        first = false;
      }
    };
    if constexpr (scans_paragraphs<Policy>::value) {
      auto span = [&](const Ch* s, const Ch* t, size_t k) {
        sink_.text_span(first, s, t, k);
        first = false;
      };
      if (pol_.scan_paragraph(b, e, indent, max_w, take, span)) return;
    } else {
      for (const Ch* p = skip_space(b, e); p < e; p = skip_space(p, e)) {
        Num ww;
        Word<Ch> w = next_word(p, e, ww);
        take(w.p, w.n, ww);
      }
    }
    sink_.text_line(first, words, nw);
  }

  void note(const Ch* b, const Ch* e, const Num& max_w) {
    const Ch* bar = b;
    while (bar < e && *bar != Ch('|')) ++bar;
    const Ch* text_b = b;
    if (bar < e) {
      sink_.note_begin(b, static_cast<size_t>(bar - b), false);
      text_b = bar + 1;
    } else {
      sink_.note_begin(nullptr, 0, true);
    }
    Num limit = pol_.note_limit(max_w);
    line_.clear();
    Num cur{};
    for (const Ch* p = skip_space(text_b, e); p < e; p = skip_space(p, e)) {
      Num ww;
      Word<Ch> w = next_word(p, e, ww);
      if (line_.empty()) {
        line_.push_back(w);
        cur = ww;
        continue;
      }
      Num sp = pol_.space();
      if (pol_.le(pol_.add(pol_.add(cur, sp), ww), limit)) {
        line_.push_back(w);
        cur = pol_.add(cur, pol_.add(sp, ww));
      } else {
        sink_.note_line(line_.data(), line_.size());
        line_.clear();
        line_.push_back(w);
        cur = ww;
      }
    }
    if (!line_.empty()) sink_.note_line(line_.data(), line_.size());
    sink_.note_end();
  }

  Policy& pol_;
  Sink& sink_;
  std::vector<Word<Ch>> line_;  // the words of the line being filled, reused
};

// Per-character widths of one font at one size. The host's width mapping mirrors it;
// lookups here cost two loads for the characters of the basic plane.
class CharWidthTable {
 public:
  static constexpr int32_t kMissing = INT32_MIN;
  static constexpr int32_t kSpaceMark = INT32_MIN + 1;  // reserved, never a stored width

  static bool storable(int64_t w) { return w > kSpaceMark && w <= INT32_MAX; }

  int32_t get(uint32_t cp) const {
    if (cp < 0x10000) {
      const int32_t* page = pages_[cp >> 8].get();
      return page ? page[cp & 0xFF] : kMissing;
    }
    auto it = astral_.find(cp);
    return it == astral_.end() ? kMissing : it->second;
  }

  void set(uint32_t cp, int32_t w);
  void clear();
  // The basic plane as one array of 65536 (one load a character), packed so that one
  // look-up both measures a word's character and tells where the word ends: a width w
  // of 0 .. kPackedMax as w * 2, white space as 1, and -1 for a character not in the
  // table or with a width that does not pack (the caller then asks get()).
  static constexpr int32_t kPackedMax = (1 << 30) - 1;
  static constexpr int32_t kPackedSpace = 1;
  static int32_t pack(int32_t w) { return w >= 0 && w <= kPackedMax ? w * 2 : -1; }
  void packed_bmp(int32_t* out) const;
  size_t size() const { return count_; }

  // The plain sum of the characters' widths; `measure(cp)` gives (and must store) the
  // width of a character not in the table yet.
  template <class Ch, class Measure>
  int64_t word_width(const Ch* p, size_t n, Measure&& measure) {
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = static_cast<uint32_t>(p[i]);
      int32_t w = get(c);
      if (w == kMissing) {
        total += measure(c);
      } else {
        total += w;
      }
    }
    return total;
  }

 private:
  std::unique_ptr<int32_t[]> pages_[256];
  std::unordered_map<uint32_t, int32_t> astral_;
  size_t count_ = 0;
};

// A read-only view of one string's code units, 1, 2 or 4 bytes each.
struct TextRef {
  const void* data = nullptr;
  size_t len = 0;
  int kind = 1;

  static TextRef of(const std::u32string& s) { return {s.data(), s.size(), 4}; }
  static TextRef of(const std::string& latin1) { return {latin1.data(), latin1.size(), 1}; }
};

// Number of words (runs of non-space characters); a text line is one with at least one.
size_t count_words(const TextRef& t);
// The same count by the loop of one character a step, without the vector steps.
size_t count_words_plain(const TextRef& t);
// The vector steps count_words takes on this target: "sse2", "neon" or "none".
const char* count_words_vector();
// The first `limit` words.
std::vector<std::u32string> first_words(const TextRef& t, size_t limit);
// The words joined by single spaces, into `out`.
void join_words(const TextRef& t, std::u32string& out);

// Where a text anchor came from: the count of words before the first line shown, and
// the first words of that line (anchor_words) with their phrase (anchor_val).
struct TextAnchor {
  int64_t words_before = 0;
  std::u32string phrase;
  std::vector<std::u32string> words;
};

// Finds the anchor in new lines. `lines.size()` and `lines.text(i)` (a TextRef*, null
// for an item that is not a string). A phrase match counts only on a line with at least
// words_before - kAnchorWindow words before it, so a common phrase near the chapter's
// start cannot pull the reader back; the search stops kAnchorWindow words past the
// counted place. Returns the line index (0 when nothing matches).
// A Lines may also give `size_t words(size_t idx, const TextRef& t)`: the word count of
// line idx when it knows it without counting.
template <class L, class = void>
struct knows_words : std::false_type {};
template <class L>
struct knows_words<L, std::void_t<decltype(std::declval<const L&>().words(size_t{}, std::declval<const TextRef&>()))>>
    : std::true_type {};

template <class Lines>
int64_t find_text_anchor(const Lines& lines, const TextAnchor& a) {
  int64_t accum = 0;
  int64_t by_phrase = -1, by_count = -1;
  std::u32string two;
  if (a.words.size() > 1) two = a.words[0] + U" " + a.words[1];
  std::u32string item;
  const size_t n = lines.size();
  for (size_t idx = 0; idx < n; ++idx) {
    const TextRef* t = lines.text(idx);
    if (!t) continue;
    int64_t wc;
    if constexpr (knows_words<Lines>::value) {
      wc = static_cast<int64_t>(lines.words(idx, *t));
    } else {
      wc = static_cast<int64_t>(count_words(*t));
    }
    if (wc == 0) continue;
    if (!a.words.empty() && accum + kAnchorWindow >= a.words_before) {
      join_words(*t, item);
      if (!a.phrase.empty() && item.find(a.phrase) != std::u32string::npos) {
        by_phrase = static_cast<int64_t>(idx);
      } else if (a.words.size() > 1 && item.find(two) != std::u32string::npos) {
        by_phrase = static_cast<int64_t>(idx);
      }
    }
    if (by_count < 0 && accum + wc >= a.words_before) by_count = static_cast<int64_t>(idx);
    accum += wc;
    if (by_phrase >= 0) break;
    if (by_count >= 0 && accum > a.words_before + kAnchorWindow) break;
  }
  if (by_phrase >= 0) return by_phrase;
  if (by_count >= 0) return by_count;
  return 0;
}

}  // namespace pagewright
