// The word-width function of one layout pass, get_word_w in the runtime's view.
#pragma once

#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader/py_layout.h"

namespace pagewright::layout {

// Character widths live in a native table built from the font cache entry's width
// mapping at the start of the pass; every character measured later goes into both.
// When the mapping is not a plain dict of int widths the function falls back to the
// runtime's own operations, step for step.

class WordWidth {
 public:
  WordWidth(py::object ctx, py::object widths, py::object fallback)
      : ctx_(std::move(ctx)), widths_(std::move(widths)), fallback_(std::move(fallback)) {
    get_cw_ = qb::attr(widths_, "get");
    native_ = build_table();
    if (!native_) table_.clear();
  }

  bool native() const { return native_; }

  template <class Ch>
  long long width(const Ch* p, size_t n) {
    return table_.word_width(p, n, [this](uint32_t c) { return measure_native(c); });
  }

  // The words of one text paragraph with their widths, for each(start, length, width) in
  // order. The scan notes word bounds (slot m: where white space begins or ends) with the
  // running width there; then the words are read off the slots. *spaced (when given) is
  // set before the first call: true when the words are known to stand one U+0020 apart.
  // Then, when all the widths are in the packed slots, spans(slots, m) may take the words
  // from there instead (slot 2i: a word's start, 2i + 1: its end, each the running packed
  // sum above the index); it returns false to have them handed to each after all.
  // Returns whether spans took them.
  template <class Ch, class F, class G>
  bool scan_paragraph(const Ch* b, const Ch* e, F&& each, bool* spaced, G&& spans) {
    const int32_t* flat = ensure_flat();
    const size_t n = static_cast<size_t>(e - b);
    // Measuring a new character runs host code, which may lay out another text with
    // this same function: a nested scan gets buffers of its own so ours stay put.
    std::vector<size_t> own_bounds;
    std::vector<long long> own_sums;
    const bool nested = scanning_;
    std::vector<size_t>& bounds = nested ? own_bounds : bounds_;
    std::vector<long long>& sums = nested ? own_sums : sums_;
    if (bounds.size() < n + 2) {
      bounds.resize(n + 2);
      sums.resize(n + 2);
    }
    scanning_ = true;
    struct Done {
      bool& flag;
      bool was;
      ~Done() { flag = was; }
    } done{scanning_, nested};
    size_t* bo = bounds.data();
    long long* su = sums.data();
    size_t m = 0;
    // Mostly every character is in the flat table and the running sums fit 32 bits:
    // then one slot holds both, the sum above the index, and the scan stores once a unit.
    if (sizeof(size_t) == 8 && n < (size_t(1) << 31) &&
        static_cast<unsigned long long>(n + 1) * static_cast<unsigned long long>(2 * wmax_ + 1) < (1ull << 31) &&
        scan_packed(b, n, flat, bo, m)) {
      size_t letters = 0;
      for (size_t j = 0; j + 1 < m; j += 2) letters += static_cast<uint32_t>(bo[j + 1] - bo[j]);
      const bool one_apart = one_space_apart(b, n, letters, m);
      if (spaced) *spaced = one_apart;
      if (one_apart && spans(static_cast<const size_t*>(bo), m)) return true;
      for (size_t j = 0; j + 1 < m; j += 2) {
        uint64_t d = static_cast<uint64_t>(bo[j + 1]) - static_cast<uint64_t>(bo[j]);
        each(b + static_cast<uint32_t>(bo[j]), static_cast<size_t>(static_cast<uint32_t>(d)),
             static_cast<long long>(d >> 33));
      }
      return false;
    }
    m = 0;
    long long acc = 0;
    size_t prev_sp = 1;
    size_t i = 0;
    for (;;) {
      // No call in here, so everything stays in registers; a character not measured
      // yet (never white space: the flat copy marks all of it) leaves to the slow step.
      i = scan_known(b, n, i, flat, bo, su, m, acc, prev_sp);
      if (i >= n) break;
      // Never white space: the flat copy marks all of it, and there is none above the
      // basic plane.
      uint32_t c = static_cast<uint32_t>(b[i]);
      int32_t v = table_.get(c);
      if (v == CharWidthTable::kMissing) v = measure_native(c);
      bo[m] = i;
      su[m] = acc;
      m += prev_sp;
      prev_sp = 0;
      acc += 2 * static_cast<long long>(v);
      ++i;
    }
    bo[m] = n;
    su[m] = acc;
    m += 1 - prev_sp;
    if (spaced) {
      size_t letters = 0;
      for (size_t j = 0; j + 1 < m; j += 2) letters += bo[j + 1] - bo[j];
      *spaced = one_space_apart(b, n, letters, m);
    }
    for (size_t j = 0; j + 1 < m; j += 2) each(b + bo[j], bo[j + 1] - bo[j], (su[j + 1] - su[j]) >> 1);
    return false;
  }

  // Whether the m / 2 words (`letters` units in all, paragraph trimmed) stand one U+0020
  // apart: the white space adds up to one unit a gap and every unit of it is U+0020.
  template <class Ch>
  static bool one_space_apart(const Ch* b, size_t n, size_t letters, size_t m) {
    if (m < 2) return false;
    const size_t gaps = m / 2 - 1;
    if (n - letters != gaps) return false;
    return count_blanks(b, n) == gaps;
  }

  // The number of U+0020 units.
  template <class Ch>
  static size_t count_blanks(const Ch* b, size_t n) {
    size_t k = 0, i = 0;
#if defined(__SSE2__)
    if constexpr (sizeof(Ch) <= 2) {
      // 0xFF a matching unit, summed bytewise into two 64-bit lanes.
      __m128i sums = _mm_setzero_si128();
      for (; i + 16 <= n; i += 16) {
        __m128i hits;
        if constexpr (sizeof(Ch) == 1) {
          __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
          hits = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
        } else {
          __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
          __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 8));
          __m128i sp = _mm_set1_epi16(' ');
          hits = _mm_packs_epi16(_mm_cmpeq_epi16(lo, sp), _mm_cmpeq_epi16(hi, sp));
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(hits, _mm_setzero_si128()));
      }
      alignas(16) uint64_t lanes[2];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
      k = static_cast<size_t>((lanes[0] + lanes[1]) / 255);
    }
#endif
    for (; i < n; ++i) k += b[i] == Ch(' ');
    return k;
  }

  // scan_known with both values in one slot: the running sum of packed values (below
  // 2^31, checked by the caller) in the high half, the index in the low half. False at
  // the first character not in the flat table; the caller then scans the usual way.
  template <class Ch>
  [[gnu::noinline]] static bool scan_packed(const Ch* b, size_t n, const int32_t* flat, size_t* slots, size_t& m_io) {
    size_t m = 0, prev_sp = 1;
    uint64_t key = 0;
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = static_cast<uint32_t>(b[i]);
      if (sizeof(Ch) == 4 && c > 0xFFFF) return false;
      int32_t v = flat[c];
      if (v < 0) return false;
      size_t sp = static_cast<size_t>(v & 1);
      slots[m] = key;
      m += sp ^ prev_sp;
      prev_sp = sp;
      key += (static_cast<uint64_t>(static_cast<uint32_t>(v)) << 32) + 1;
    }
    slots[m] = key;
    m += 1 - prev_sp;
    m_io = m;
    return true;
  }

  // The per-character loop of scan_paragraph, up to the end or the first character
  // that is not in the flat table. Apart so that its few values stay in registers. The
  // running sum takes the packed values whole: twice the widths, plus one for each white
  // space unit, which no word contains.
  template <class Ch>
  [[gnu::noinline]] static size_t scan_known(const Ch* b, size_t n, size_t i, const int32_t* flat, size_t* bo,
                                             long long* su, size_t& m_io, long long& acc_io, size_t& prev_io) {
    size_t m = m_io, prev_sp = prev_io;
    long long acc = acc_io;
    for (; i < n; ++i) {
      uint32_t c = static_cast<uint32_t>(b[i]);
      if (sizeof(Ch) == 4 && c > 0xFFFF) break;
      int32_t v = flat[c];
      if (v < 0) break;
      size_t sp = static_cast<size_t>(v & 1);
      bo[m] = i;
      su[m] = acc;
      m += sp ^ prev_sp;
      prev_sp = sp;
      acc += v;
    }
    m_io = m;
    acc_io = acc;
    prev_io = prev_sp;
    return i;
  }

  const int32_t* ensure_flat() {
    if (!flat_) {
      flat_.reset(new int32_t[0x10000]);
      table_.packed_bmp(flat_.get());
    }
    return flat_.get();
  }

  template <class Ch>
  const Ch* scan(const Ch* p, const Ch* e, long long& out) {
    const int32_t* flat = ensure_flat();
    long long total = 0;
    for (; p < e; ++p) {
      uint32_t c = static_cast<uint32_t>(*p);
      if (sizeof(Ch) == 4 && c > 0xFFFF) {  // no white space up there
        int32_t w = table_.get(c);
        total += w == CharWidthTable::kMissing ? measure_native(c) : w;
        continue;
      }
      int32_t v = flat[c];
      if (v == CharWidthTable::kPackedSpace) break;
      if (v >= 0) {
        total += v >> 1;
      } else {
        int32_t w = table_.get(c);
        total += w == CharWidthTable::kMissing ? measure_native(c) : w;
      }
    }
    out = total;
    return p;
  }

  // get_word_w(word_str)
  py::object call(py::handle word);

 private:
  bool build_table();
  // TTF_SizeUTF8 of one character with the pass's font; the width the font reports.
  long long font_width(uint32_t cp);
  int32_t measure_native(uint32_t cp);
  py::object call_generic(py::handle word);

  py::object ctx_, widths_, fallback_, get_cw_;
  py::dict word_cache_;  // only the fallback path keeps words; the native sum is cheaper
  int32_t fallback_i_ = 0;
  bool native_ = false;
  CharWidthTable table_;
  std::unique_ptr<int32_t[]> flat_;  // made at the first scan
  std::vector<size_t> bounds_;       // scan_paragraph's word bounds and running widths
  std::vector<long long> sums_;
  bool scanning_ = false;            // a scan_paragraph is running on bounds_ and sums_
  long long wmax_ = 0;               // the widest character width in the table
};

}  // namespace pagewright::layout
