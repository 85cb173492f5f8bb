#include "reader/core_layout.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#define PW_WORDS_WIDE 1
#elif defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define PW_WORDS_WIDE 1
#endif

namespace pagewright {

namespace {

std::u32string make_common_chars() {
  std::u32string s;
  for (char32_t c = 32; c <= 126; ++c) s.push_back(c);
  s +=
      U"àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÈÉẺẼẸÊỀẾỂỄỆÌÍỈĨỊÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÙÚỦŨỤƯỪỨỬỮỰỲÝỶỸỴĐ“”‘’…—–·•«»";
  return s;
}

// White space of the basic plane, one byte a code point: counting words then takes one
// load a character and no branch that depends on the text.
const uint8_t* bmp_spaces() {
  static const uint8_t* table = [] {
    static uint8_t t[0x10000];
    for (uint32_t c = 0; c < 0x10000; ++c) t[c] = is_space(c);
    return t;
  }();
  return table;
}

#if defined(__SSE2__)
// x - lo <= span (unsigned), lane by lane, for 16-bit lanes.
inline __m128i in_range16(__m128i x, uint16_t lo, uint16_t span) {
  __m128i d = _mm_sub_epi16(x, _mm_set1_epi16(static_cast<short>(lo)));
  return _mm_cmpeq_epi16(_mm_subs_epu16(d, _mm_set1_epi16(static_cast<short>(span))), _mm_setzero_si128());
}
inline __m128i is16(__m128i x, uint16_t c) { return _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(c))); }

// White space of eight 16-bit code units (the runtime's set of the basic plane), all ones where it is.
template <bool kWide>
inline __m128i spaces16(__m128i x) {
  __m128i s = _mm_or_si128(in_range16(x, 0x09, 4), in_range16(x, 0x1C, 4));
  s = _mm_or_si128(s, _mm_or_si128(is16(x, 0x85), is16(x, 0xA0)));
  if (kWide) {
    __m128i t = _mm_or_si128(is16(x, 0x1680), in_range16(x, 0x2000, 10));
    t = _mm_or_si128(t, is16(_mm_or_si128(x, _mm_set1_epi16(1)), 0x2029));
    t = _mm_or_si128(t, _mm_or_si128(is16(x, 0x202F), is16(x, 0x205F)));
    s = _mm_or_si128(s, _mm_or_si128(t, is16(x, 0x3000)));
  }
  return s;
}

inline unsigned popcount16(unsigned v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return (v + (v >> 8)) & 0x1Fu;
}

// Sixteen code units at a time: a bit mask of the white space, and the words are the
// bits where a non-space follows a space (`prev` carries the last unit's bit).
template <class Ch>
size_t count_words_wide(const Ch* p, size_t n, size_t& i, uint32_t& prev) {
  size_t words = 0;
  for (; i + 16 <= n; i += 16) {
    unsigned mask;
    if constexpr (sizeof(Ch) == 1) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i lo = _mm_unpacklo_epi8(x, _mm_setzero_si128());
      __m128i hi = _mm_unpackhi_epi8(x, _mm_setzero_si128());
      mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(spaces16<false>(lo), spaces16<false>(hi))));
    } else {
      __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
      mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(spaces16<true>(lo), spaces16<true>(hi))));
    }
    words += popcount16(~mask & ((mask << 1) | prev) & 0xFFFFu);
    prev = mask >> 15;
  }
  return words;
}
constexpr const char* kWordsVector = "sse2";
#elif defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// x - lo <= span (unsigned), lane by lane; all ones where it holds.
inline uint8x16_t in_range8(uint8x16_t x, uint8_t lo, uint8_t span) {
  return vcleq_u8(vsubq_u8(x, vdupq_n_u8(lo)), vdupq_n_u8(span));
}
inline uint8x16_t is8(uint8x16_t x, uint8_t c) { return vceqq_u8(x, vdupq_n_u8(c)); }

// White space of sixteen one-byte code units (the runtime's set below 256).
inline uint8x16_t spaces8(uint8x16_t x) {
  uint8x16_t s = vorrq_u8(in_range8(x, 0x09, 4), in_range8(x, 0x1C, 4));
  return vorrq_u8(s, vorrq_u8(is8(x, 0x85), is8(x, 0xA0)));
}

// White space of sixteen 16-bit code units given as their low and high bytes: the set
// below 256, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. All the
// tests run on bytes, sixteen lanes at a time.
inline uint8x16_t spaces16(uint8x16_t lo, uint8x16_t hi) {
  uint8x16_t s = vandq_u8(spaces8(lo), is8(hi, 0x00));
  uint8x16_t t = vorrq_u8(vcleq_u8(lo, vdupq_n_u8(0x0A)), is8(vorrq_u8(lo, vdupq_n_u8(1)), 0x29));
  t = vandq_u8(vorrq_u8(t, vorrq_u8(is8(lo, 0x2F), is8(lo, 0x5F))), is8(hi, 0x20));
  uint8x16_t u = vorrq_u8(vandq_u8(is8(hi, 0x16), is8(lo, 0x80)), vandq_u8(is8(hi, 0x30), is8(lo, 0x00)));
  return vorrq_u8(s, vorrq_u8(t, u));
}

// Sixteen code units at a time: a lane starts a word where it is no space and the lane
// before it is one (the block before gives lane 0 its neighbour). The starts are summed
// lane by lane in bytes, emptied before a lane could pass 255.
template <class Ch>
size_t count_words_wide(const Ch* p, size_t n, size_t& i, uint32_t& prev) {
  size_t words = 0;
  uint8x16_t last = vdupq_n_u8(prev ? 0xFF : 0);
  uint8x16_t acc = vdupq_n_u8(0);
  unsigned blocks = 0;
  for (; i + 16 <= n; i += 16) {
    uint8x16_t sp;
    if constexpr (sizeof(Ch) == 1) {
      sp = spaces8(vld1q_u8(p + i));
    } else {
      // Little-endian units split into their low and high bytes by the load itself.
      uint8x16x2_t b = vld2q_u8(reinterpret_cast<const uint8_t*>(p + i));
      sp = spaces16(b.val[0], b.val[1]);
    }
    acc = vsubq_u8(acc, vbicq_u8(vextq_u8(last, sp, 15), sp));  // all ones is -1
    last = sp;
    if (++blocks == 255) {
      words += vaddlvq_u8(acc);
      acc = vdupq_n_u8(0);
      blocks = 0;
    }
  }
  prev = vgetq_lane_u8(last, 15) & 1u;
  return words + vaddlvq_u8(acc);
}
constexpr const char* kWordsVector = "neon";
#else
constexpr const char* kWordsVector = "none";
#endif

template <bool kVector, class Ch>
size_t count_words_of(const Ch* p, size_t n) {
  const uint8_t* sp_of = bmp_spaces();
  size_t words = 0;
  uint32_t prev_sp = 1;
  size_t i = 0;
#if defined(PW_WORDS_WIDE)
  if constexpr (kVector && sizeof(Ch) <= 2) words = count_words_wide(p, n, i, prev_sp);
#endif
  for (; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(p[i]);
    uint32_t sp;
    if constexpr (sizeof(Ch) == 4) {
      sp = c < 0x10000 ? sp_of[c] : 0u;  // nothing above the basic plane is white space
    } else {
      sp = sp_of[c];
    }
    words += prev_sp & (sp ^ 1u);
    prev_sp = sp;
  }
  return words;
}

template <class F>
auto with_units(const TextRef& t, F&& f) {
  switch (t.kind) {
    case 1: return f(static_cast<const uint8_t*>(t.data));
    case 2: return f(static_cast<const uint16_t*>(t.data));
    default: return f(static_cast<const uint32_t*>(t.data));
  }
}

}  // namespace

const std::u32string& common_chars() {
  static const std::u32string chars = make_common_chars();
  return chars;
}

size_t utf8_replace(uint32_t cp, char out[4]) {
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = '?';
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void CharWidthTable::set(uint32_t cp, int32_t w) {
  if (cp < 0x10000) {
    auto& page = pages_[cp >> 8];
    if (!page) {
      page.reset(new int32_t[256]);
      for (int i = 0; i < 256; ++i) page[i] = kMissing;
    }
    count_ += page[cp & 0xFF] == kMissing;
    page[cp & 0xFF] = w;
    return;
  }
  count_ += astral_.emplace(cp, w).second;
  astral_[cp] = w;
}

void CharWidthTable::packed_bmp(int32_t* out) const {
  std::memset(out, 0xFF, 0x10000 * sizeof(int32_t));  // -1 everywhere
  for (size_t hi = 0; hi < 256; ++hi) {
    const int32_t* page = pages_[hi].get();
    if (!page) continue;
    int32_t* dst = out + (hi << 8);
    for (size_t lo = 0; lo < 256; ++lo) dst[lo] = page[lo] == kMissing ? -1 : pack(page[lo]);
  }
  static constexpr uint16_t kWhite[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,
                                        0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                        0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F,
                                        0x205F, 0x3000};
  for (uint16_t c : kWhite) out[c] = kPackedSpace;
}

void CharWidthTable::clear() {
  for (auto& page : pages_) page.reset();
  astral_.clear();
  count_ = 0;
}

size_t count_words(const TextRef& t) {
  return with_units(t, [&](auto p) { return count_words_of<true>(p, t.len); });
}

size_t count_words_plain(const TextRef& t) {
  return with_units(t, [&](auto p) { return count_words_of<false>(p, t.len); });
}

const char* count_words_vector() { return kWordsVector; }

std::vector<std::u32string> first_words(const TextRef& t, size_t limit) {
  return with_units(t, [&](auto p) {
    std::vector<std::u32string> words;
    auto e = p + t.len;
    for (auto q = skip_space(p, e); q < e && words.size() < limit; q = skip_space(q, e)) {
      auto s = q;
      q = skip_word(q, e);
      words.emplace_back(s, q);
    }
    return words;
  });
}

void join_words(const TextRef& t, std::u32string& out) {
  out.clear();
  with_units(t, [&](auto p) {
    auto e = p + t.len;
    for (auto q = skip_space(p, e); q < e; q = skip_space(q, e)) {
      if (!out.empty()) out.push_back(U' ');
      auto s = q;
      q = skip_word(q, e);
      out.append(s, q);
    }
    return 0;
  });
}

}  // namespace pagewright
