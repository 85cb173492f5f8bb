// The layout road of the text reader: the reading font and its cache, measuring, line
// breaking over the chapter text and the layout pass with its position anchor.
//
// Line breaking runs natively over the chapter's string. When it is given the pass's
// own word-width function it sums per-character widths from a native table and never
// calls back into the runtime per word; with any other callable it calls it once per
// word and does the width arithmetic with the runtime's numbers. Both paths run the same
// breaking steps (ChapterBreaker), so they give the same lines.
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader/bindings.h"
#include "reader/core_layout.h"

namespace pagewright {
namespace {


PyObject* check(PyObject* o) {
  if (!o) qb::throw_py();
  return o;
}

using qb::steal;

// Strings made once and kept for the process: item keys and values.
struct Strings {
  PyObject* type;
  PyObject* src;
  PyObject* marker;
  PyObject* lines;
  PyObject* image;
  PyObject* footnote;
  PyObject* star;
  PyObject* empty;
  PyObject* text;
  PyObject* dict;
  PyObject* get;
  PyObject* m;
  PyObject* space;
};

const Strings& S() {
  static const Strings s = [] {
    auto in = [](const char* v) { return check(PyUnicode_InternFromString(v)); };
    return Strings{in("type"), in("src"),  in("marker"), in("lines"), in("image"), in("footnote"), in("(*)"),
                   in(""),     in("text"), in("dict"),   in("get"),   in("m"),     in(" ")};
  }();
  return s;
}

// Context fields and module globals.
const qb::Name kSpaceWidth("space_width");
const qb::Name kFontMedium("font_medium");
const qb::Name kFontCache("font_cache");
const qb::Name kFontSize("current_font_size");
const qb::Name kReadingFontBytes("reading_font_bytes");
const qb::Name kWordSpacing("word_spacing_mult");
const qb::Name kLineSpacing("line_spacing_mult");
const qb::Name kMarginSide("margin_side");
const qb::Name kLineHeight("line_height");
const qb::Name kLinesPerPage("lines_per_page");
const qb::Name kPageItemsDrawn("page_items_drawn");
const qb::Name kReaderLines("reader_lines");
const qb::Name kScrollY("reader_scroll_y");
const qb::Name kRawChapters("raw_chapters");
const qb::Name kChapterIdx("current_ch_idx");
const qb::Name kChapterOffsets("chapter_offsets");
const qb::Name kViewSize("get_reader_view_size");
const qb::Name kAvailableFonts("available_fonts");
const qb::Name kFontIdx("current_font_idx");
const qb::Name kFontFile("current_font_file");
const qb::Name kContent("content");
const qb::Name gSdlTtf("sdlttf");
const qb::Name gCtypes("ctypes");
const qb::Name gOs("os");
const qb::Name gFontPath("FONT_PATH");
const qb::Name gAppDir("APP_DIR");
const qb::Name gFootnotes("process_inline_footnotes");
const qb::Name gFormat("format_chapter_lines");

py::object num(long long v) { return steal(PyLong_FromLongLong(v)); }

// The runtime's max(a, b) and min(a, b): the first argument wins ties.
using qb::add;
using qb::sub;
using qb::mul;
py::object len_of(py::handle o) {
  Py_ssize_t n = PyObject_Size(o.ptr());
  if (n < 0) qb::throw_py();
  return num(n);
}
using qb::item;
using qb::set_item;
// mapping.get(key, default) through the object's own method.
py::object get_of(py::handle mapping, PyObject* key, py::handle dflt) {
  return steal(PyObject_CallMethodObjArgs(mapping.ptr(), S().get, key, dflt.ptr(), nullptr));
}

// An exact int of moderate size, for the native width arithmetic.
constexpr long long kNativeLimit = 1LL << 40;
bool small_int(py::handle o, long long& out) { return qb::exact_int(o.ptr(), out, kNativeLimit); }

// ---------------------------------------------------------------------------
// SDL_ttf through the host binding, looked up at each use.

py::object ttf(const char* fn) { return qb::attr(qb::global(gSdlTtf), fn); }

py::object fs_bytes(py::handle path) { return qb::attr(qb::global(gOs), "fsencode")(path); }

py::object open_font(py::handle path_bytes, py::handle size) { return ttf("TTF_OpenFont")(path_bytes, size); }

// The address behind a font handle, 0 for a null handle or anything that is not one.
std::uintptr_t handle_address(py::handle h) {
  std::uintptr_t a = 0;
  qb::guard([&] {
    if (qb::truthy(h)) a = qb::address_of(h);
  });
  return a;
}

// Closes the handles that a font cache entry or ctx.font_medium held before being
// replaced, unless a cache entry or ctx.font_medium still holds them.
void close_replaced(py::handle ctx, py::handle cache, std::initializer_list<py::handle> replaced) {
  std::unordered_set<std::uintptr_t> held;
  held.insert(handle_address(qb::field(ctx, kFontMedium, py::none())));
  qb::guard([&] {
    py::object values = steal(PyObject_CallMethod(cache.ptr(), "values", nullptr));
    for (py::handle entry : values) {
      qb::guard([&] { held.insert(handle_address(item(entry, num(0)))); });
    }
  });
  std::unordered_set<std::uintptr_t> closed;
  for (py::handle h : replaced) {
    std::uintptr_t a = handle_address(h);
    if (!a || held.count(a) || !closed.insert(a).second) continue;
    qb::guard([&] { ttf("TTF_CloseFont")(h); });
  }
}

// ---------------------------------------------------------------------------
// The word-width function of one layout pass.
//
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
  py::object call(py::handle word) {
    PyObject* w = word.ptr();
    if (!PyUnicode_Check(w)) {
      PyErr_Format(PyExc_TypeError, "get_word_w() argument 'word_str' must be str, not %.200s",
                   Py_TYPE(w)->tp_name);
      qb::throw_py();
    }
    if (native_) {
      const void* data = PyUnicode_DATA(w);
      size_t n = static_cast<size_t>(PyUnicode_GET_LENGTH(w));
      switch (PyUnicode_KIND(w)) {
        case PyUnicode_1BYTE_KIND: return num(width(static_cast<const Py_UCS1*>(data), n));
        case PyUnicode_2BYTE_KIND: return num(width(static_cast<const Py_UCS2*>(data), n));
        default: return num(width(static_cast<const Py_UCS4*>(data), n));
      }
    }
    return call_generic(word);
  }

 private:
  bool build_table() {
    if (!PyDict_CheckExact(widths_.ptr())) return false;
    long long fb;
    if (!small_int(fallback_, fb) || !CharWidthTable::storable(fb)) return false;
    fallback_i_ = static_cast<int32_t>(fb);
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(widths_.ptr(), &pos, &key, &value)) {
      if (!PyUnicode_CheckExact(key) || PyUnicode_GET_LENGTH(key) != 1) continue;
      if (value == Py_None) continue;  // looked up as missing, measured again
      long long v;
      if (!small_int(value, v) || !CharWidthTable::storable(v)) return false;
      table_.set(PyUnicode_READ_CHAR(key, 0), static_cast<int32_t>(v));
      if (v > wmax_) wmax_ = v;
    }
    return true;
  }

  // TTF_SizeUTF8 of one character with the pass's font; the width the font reports.
  long long font_width(py::handle utf8) {
    py::object font = qb::attr(ctx_, kFontMedium);
    if (!qb::truthy(font)) {
      PyErr_SetString(PyExc_RuntimeError, "no open reading font to measure text with");
      qb::throw_py();
    }
    py::object ctypes = qb::global(gCtypes);
    py::object c_int = qb::attr(ctypes, "c_int");
    py::object byref = qb::attr(ctypes, "byref");
    py::object w = c_int(0), h = c_int(0);
    ttf("TTF_SizeUTF8")(font, utf8, byref(w), byref(h));
    return qb::as_ll(qb::attr(w, "value"));
  }

  static py::object utf8_of(uint32_t cp) {
    char b[4];
    size_t n = utf8_replace(cp, b);
    return steal(PyBytes_FromStringAndSize(b, static_cast<Py_ssize_t>(n)));
  }

  int32_t measure_native(uint32_t cp) {
    long long v = font_width(utf8_of(cp));
    int32_t cw = v > 0 ? static_cast<int32_t>(v) : fallback_i_;  // a C int: always storable
    py::object key = steal(PyUnicode_FromOrdinal(static_cast<int>(cp)));
    if (PyDict_SetItem(widths_.ptr(), key.ptr(), num(cw).ptr()) < 0) qb::throw_py();
    table_.set(cp, cw);
    if (cw > wmax_) wmax_ = cw;
    if (flat_ && cp < 0x10000 && !is_space(cp)) flat_[cp] = CharWidthTable::pack(cw);
    return cw;
  }

  py::object call_generic(py::handle word) {
    PyObject* hit = PyDict_GetItemWithError(word_cache_.ptr(), word.ptr());
    if (hit && hit != Py_None) return py::reinterpret_borrow<py::object>(hit);
    if (!hit && PyErr_Occurred()) qb::throw_py();
    py::object total = num(0);
    Py_ssize_t n = PyUnicode_GET_LENGTH(word.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
      Py_UCS4 cp = PyUnicode_READ_CHAR(word.ptr(), i);
      py::object c = steal(PyUnicode_FromOrdinal(static_cast<int>(cp)));
      py::object cw = get_cw_(c);
      if (cw.is_none()) {
        long long v = font_width(utf8_of(cp));
        cw = v > 0 ? num(v) : fallback_;
        set_item(widths_, c, cw);
      }
      total = add(total, cw);
    }
    set_item(word_cache_, word, total);
    return total;
  }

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

// ---------------------------------------------------------------------------
// Line breaking glue: the output list and the two kinds of width arithmetic.

// The word count of every item the breaker made, kept for the restore of the layout
// pass that asked for it and for the anchor capture of the next pass, so neither counts
// the lines again. The items are held, so an item still at its place in
// ctx.reader_lines (the same object, and strings do not change) has the count noted here.
struct BuiltLines {
  bool wanted = false;  // the pass asks; the next breaking run answers once
  std::vector<PyObject*> items;
  std::vector<uint32_t> words;
  // The lines of the pass before, held while a pass runs: a text line that comes out the
  // same is that string again (strings do not change), so a relayout that moves little
  // makes and frees few strings.
  std::vector<PyObject*> before;
  void clear() {
    wanted = false;
    words.clear();
    release(items);
  }
  // Keeps this pass's lines as the ones before the next pass.
  void keep_as_before() {
    drop_before();
    before.swap(items);
    words.clear();
    wanted = false;
  }
  void drop_before() { release(before); }

 private:
  // Emptied first: a release may run code that comes back here.
  static void release(std::vector<PyObject*>& list) {
    std::vector<PyObject*> held;
    held.swap(list);
    for (PyObject* o : held) Py_DECREF(o);
  }
};

BuiltLines& built_lines() {
  static BuiltLines* b = new BuiltLines;  // never destroyed: it may hold objects at exit
  return *b;
}

template <class Ch>
class ItemSink {
 public:
  ItemSink(PyObject* text, const Ch* base) : text_(text), base_(base) {
    BuiltLines& b = built_lines();
    if (b.wanted) {
      b.wanted = false;
      rec_ = &b;
      before_ = &b.before;
    }
  }

  ~ItemSink() {
    for (PyObject* o : out_) Py_DECREF(o);
  }
  ItemSink(const ItemSink&) = delete;
  ItemSink& operator=(const ItemSink&) = delete;

  // The items into a list of their number: no growing it item by item.
  py::object result() {
    PyObject* list = check(PyList_New(static_cast<Py_ssize_t>(out_.size())));
    for (size_t i = 0; i < out_.size(); ++i) PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), out_[i]);
    out_.clear();
    return steal(list);
  }

  void blank() { append(S().empty); }

  void image(const Ch* p, size_t n) {
    py::object d = steal(PyDict_New());
    put(d, S().type, S().image);
    put(d, S().src, substring(p, n).ptr());
    append(d.ptr());
  }

  void note_begin(const Ch* m, size_t n, bool star) {
    marker_ = star ? py::reinterpret_borrow<py::object>(S().star) : substring(m, n);
    note_lines_ = steal(PyList_New(0));
  }

  void note_line(const Word<Ch>* w, size_t k) {
    py::object s = line(false, false, w, k);
    if (PyList_Append(note_lines_.ptr(), s.ptr()) < 0) qb::throw_py();
  }

  void note_end() {
    py::object d = steal(PyDict_New());
    put(d, S().type, S().footnote);
    put(d, S().marker, marker_.ptr());
    put(d, S().lines, note_lines_.ptr());
    append(d.ptr());
  }

  void text_line(bool indent, const Word<Ch>* w, size_t k) { append(line(indent, spaced, w, k).ptr(), k); }

  void text_span(bool indent, const Ch* b, const Ch* e, size_t k) {
    size_t n = static_cast<size_t>(e - b);
    uint32_t bits = or_of(b, n) | (indent ? uint32_t(' ') : 0u);
    Py_UCS4 maxc = bits > 0xFFFF ? 0x10FFFF : bits;
    size_t pre = indent ? kIndentSpaces : 0;
    if (PyObject* same = same_as_before(pre, b, n, maxc)) {
      append(same, k);
      return;
    }
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(pre + n), maxc);
    if (!s) qb::throw_py();
    py::object own = steal(s);
    switch (PyUnicode_KIND(s)) {
      case PyUnicode_1BYTE_KIND: put_span(static_cast<Py_UCS1*>(PyUnicode_DATA(s)), pre, b, n); break;
      case PyUnicode_2BYTE_KIND: put_span(static_cast<Py_UCS2*>(PyUnicode_DATA(s)), pre, b, n); break;
      default: put_span(static_cast<Py_UCS4*>(PyUnicode_DATA(s)), pre, b, n); break;
    }
    append(s, k);
  }

  // Set by the paragraph scan: the words of the paragraph being broken stand one U+0020
  // apart, so every text line is one span of the text.
  bool spaced = false;

 private:
  void append(PyObject* o, size_t words = 0) {
    out_.push_back(o);
    Py_INCREF(o);
    if (rec_) {
      rec_->items.push_back(o);
      Py_INCREF(o);
      rec_->words.push_back(static_cast<uint32_t>(words));
    }
  }
  static void put(py::handle d, PyObject* k, PyObject* v) {
    if (PyDict_SetItem(d.ptr(), k, v) < 0) qb::throw_py();
  }
  py::object substring(const Ch* p, size_t n) {
    Py_ssize_t off = p - base_;
    return steal(PyUnicode_Substring(text_, off, off + static_cast<Py_ssize_t>(n)));
  }
  // The words joined by single spaces, after the indent prefix when asked, written
  // straight into a new string of the narrowest kind. The OR of the code points is in
  // the same kind class as their maximum (the class limits are powers of two).
  py::object line(bool indent, bool spaced, const Word<Ch>* w, size_t k) {
    // Mostly the words stand in the text one space apart: then the line is one span.
    bool span = k > 0;
    for (size_t i = 1; !spaced && span && i < k; ++i)
      span = w[i].p == w[i - 1].p + w[i - 1].n + 1 && w[i - 1].p[w[i - 1].n] == Ch(' ');
    size_t len = indent ? kIndentSpaces : 0;
    uint32_t bits = indent ? uint32_t(' ') : 0u;
    if (span) {
      const Ch* b = w[0].p;
      size_t n = static_cast<size_t>(w[k - 1].p + w[k - 1].n - b);
      len += n;
      bits |= or_of(b, n);
    } else {
      len += k ? k - 1 : 0;
      if (k > 1) bits |= uint32_t(' ');
      for (size_t i = 0; i < k; ++i) {
        len += w[i].n;
        bits |= or_of(w[i].p, w[i].n);
      }
    }
    Py_UCS4 maxc = bits > 0xFFFF ? 0x10FFFF : bits;
    if (span) {
      const size_t pre = indent ? kIndentSpaces : 0;
      if (PyObject* same = same_as_before(pre, w[0].p, len - pre, maxc)) return py::reinterpret_borrow<py::object>(same);
    }
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(len), maxc);
    if (!s) qb::throw_py();
    switch (PyUnicode_KIND(s)) {
      case PyUnicode_1BYTE_KIND: emit(static_cast<Py_UCS1*>(PyUnicode_DATA(s)), indent, span, w, k); break;
      case PyUnicode_2BYTE_KIND: emit(static_cast<Py_UCS2*>(PyUnicode_DATA(s)), indent, span, w, k); break;
      default: emit(static_cast<Py_UCS4*>(PyUnicode_DATA(s)), indent, span, w, k); break;
    }
    return steal(s);
  }

  // The line of the pass before at this place, when it is the string of `pre` spaces
  // then the n units at p (whose largest code point is below maxc's kind limit).
  PyObject* same_as_before(size_t pre, const Ch* p, size_t n, Py_UCS4 maxc) const {
    if (!before_ || out_.size() >= before_->size()) return nullptr;
    PyObject* old = (*before_)[out_.size()];
    if (!PyUnicode_CheckExact(old) || static_cast<size_t>(PyUnicode_GET_LENGTH(old)) != pre + n) return nullptr;
    const int kind = maxc < 256 ? PyUnicode_1BYTE_KIND : (maxc < 65536 ? PyUnicode_2BYTE_KIND : PyUnicode_4BYTE_KIND);
    if (PyUnicode_KIND(old) != kind || (kind == PyUnicode_1BYTE_KIND && (PyUnicode_IS_ASCII(old) != 0) != (maxc < 128)))
      return nullptr;
    switch (kind) {
      case PyUnicode_1BYTE_KIND: return same_units(static_cast<const Py_UCS1*>(PyUnicode_DATA(old)), pre, p, n) ? old : nullptr;
      case PyUnicode_2BYTE_KIND: return same_units(static_cast<const Py_UCS2*>(PyUnicode_DATA(old)), pre, p, n) ? old : nullptr;
      default: return same_units(static_cast<const Py_UCS4*>(PyUnicode_DATA(old)), pre, p, n) ? old : nullptr;
    }
  }
  template <class Out>
  static bool same_units(const Out* d, size_t pre, const Ch* p, size_t n) {
    for (size_t i = 0; i < pre; ++i)
      if (d[i] != Out(' ')) return false;
    d += pre;
    if constexpr (sizeof(Out) == sizeof(Ch)) {
      return std::memcmp(d, p, n * sizeof(Ch)) == 0;
    } else {
      for (size_t j = 0; j < n; ++j)
        if (static_cast<uint32_t>(d[j]) != static_cast<uint32_t>(p[j])) return false;
      return true;
    }
  }

  static uint32_t or_of(const Ch* p, size_t n) {
    Ch b = 0;  // in the unit's own width: twice the lanes of a wider sum
    for (size_t j = 0; j < n; ++j) b |= p[j];
    return static_cast<uint32_t>(b);
  }

  template <class Out>
  static Out* copy(Out* dst, const Ch* p, size_t n) {
    if constexpr (sizeof(Out) == sizeof(Ch)) {
      std::memcpy(dst, p, n * sizeof(Ch));
      return dst + n;
    } else {
      for (size_t j = 0; j < n; ++j) dst[j] = static_cast<Out>(p[j]);
      return dst + n;
    }
  }

  template <class Out>
  static void put_span(Out* dst, size_t pre, const Ch* p, size_t n) {
    for (size_t i = 0; i < pre; ++i) dst[i] = Out(' ');
    copy(dst + pre, p, n);
  }

  template <class Out>
  static void emit(Out* dst, bool indent, bool span, const Word<Ch>* w, size_t k) {
    if (indent) {
      for (size_t i = 0; i < kIndentSpaces; ++i) *dst++ = Out(' ');
    }
    if (span) {
      copy(dst, w[0].p, static_cast<size_t>(w[k - 1].p + w[k - 1].n - w[0].p));
      return;
    }
    for (size_t i = 0; i < k; ++i) {
      if (i) *dst++ = Out(' ');
      dst = copy(dst, w[i].p, w[i].n);
    }
  }

  PyObject* text_;
  const Ch* base_;
  std::vector<PyObject*> out_;  // the items made so far, each a reference held
  py::object marker_, note_lines_;
  BuiltLines* rec_ = nullptr;
  const std::vector<PyObject*>* before_ = nullptr;  // the lines of the pass before, or null
};

// The pass's own word function with native numbers: no runtime call per word.
template <class Ch>
struct NativePolicy {
  using Num = long long;
  WordWidth& ww;
  long long gap;
  bool* spaced;  // the sink's note that the paragraph's words stand one space apart
  Num word(const Ch* p, size_t n) { return ww.width(p, n); }
  const Ch* scan_word(const Ch* p, const Ch* e, Num& w) { return ww.scan(p, e, w); }
  static constexpr bool kScansParagraphs = true;
  // The lines of a paragraph whose words stand one space apart come straight off the
  // scan's slots: the line from word a through word c fits when
  //   base + (sum of the widths) + gap * (c - a) <= max_w,
  // and twice the width sum is hi(end of c) - hi(start of a) - (c - a), the packed sum
  // counting 1 for each space between. So word c joins the line begun at a while
  //   hi(end of c) + (2 gap - 1) c <= 2 (max_w - base) + hi(start of a) + (2 gap - 1) a.
  // Only for numbers far from overflowing there (hi below 2^31, c below 2^31).
  template <class F, class L>
  bool scan_paragraph(const Ch* b, const Ch* e, Num indent, Num max_w, F&& each, L&& span) {
    constexpr long long kBig = 1LL << 58;
    const bool small = gap > -(1LL << 28) && gap < (1LL << 28) && indent > -kBig && indent < kBig &&
                       max_w > -kBig && max_w < kBig;
    auto spans = [&](const size_t* bo, size_t m) {
      if (!small) return false;
      const long long g1 = 2 * gap - 1;
      const size_t nw = m / 2;
      long long base = indent;
      for (size_t a = 0; a < nw;) {
        const long long t = 2 * (max_w - base) + static_cast<long long>(bo[2 * a] >> 32) +
                            g1 * static_cast<long long>(a);
        size_t c = a + 1;
        while (c < nw && static_cast<long long>(bo[2 * c + 1] >> 32) + g1 * static_cast<long long>(c) <= t) ++c;
        span(b + static_cast<uint32_t>(bo[2 * a]), b + static_cast<uint32_t>(bo[2 * c - 1]), c - a);
        base = 0;
        a = c;
      }
      return true;
    };
    return ww.scan_paragraph(b, e, each, spaced, spans);
  }
  // Read once: nothing the native path runs can change ctx.space_width.
  Num space() const { return gap; }
  static Num add(Num a, Num b) { return a + b; }
  static bool le(Num a, Num b) { return a <= b; }
  static Num note_limit(Num m) { return m - kNoteWidthCut; }
};

// Any callable, the runtime's numbers, ctx.space_width read at every fit test.
template <class Ch>
struct GeneralPolicy {
  using Num = py::object;
  PyObject* fn;
  WordWidth* own;  // the pass's own function, called directly
  PyObject* ctx;
  PyObject* text;
  const Ch* base;
  Num word(const Ch* p, size_t n) {
    Py_ssize_t off = p - base;
    py::object w = steal(PyUnicode_Substring(text, off, off + static_cast<Py_ssize_t>(n)));
    if (own) return own->call(w);
    return steal(PyObject_CallOneArg(fn, w.ptr()));
  }
  Num space() { return qb::attr(ctx, kSpaceWidth); }
  static Num add(const Num& a, const Num& b) { return pagewright::add(a, b); }
  static bool le(const Num& a, const Num& b) { return qb::le(a, b); }
  static Num note_limit(const Num& m) { return sub(m, num(kNoteWidthCut)); }
};

template <class Ch>
py::object break_native(PyObject* text, WordWidth& ww, long long indent, long long max_w, long long gap) {
  const Ch* data = static_cast<const Ch*>(PyUnicode_DATA(text));
  size_t n = static_cast<size_t>(PyUnicode_GET_LENGTH(text));
  ItemSink<Ch> sink(text, data);
  NativePolicy<Ch> pol{ww, gap, &sink.spaced};
  ChapterBreaker<Ch, NativePolicy<Ch>, ItemSink<Ch>> br(pol, sink);
  br.run(data, n, indent, max_w);
  return sink.result();
}

template <class Ch>
py::object break_general(PyObject* text, py::handle fn, WordWidth* own, py::handle ctx, py::handle indent,
                         py::handle max_w) {
  const Ch* data = static_cast<const Ch*>(PyUnicode_DATA(text));
  size_t n = static_cast<size_t>(PyUnicode_GET_LENGTH(text));
  ItemSink<Ch> sink(text, data);
  GeneralPolicy<Ch> pol{fn.ptr(), own, ctx.ptr(), text, data};
  ChapterBreaker<Ch, GeneralPolicy<Ch>, ItemSink<Ch>> br(pol, sink);
  br.run(data, n, py::reinterpret_borrow<py::object>(indent), py::reinterpret_borrow<py::object>(max_w));
  return sink.result();
}

// ctx.space_width when it is a plain small int, without letting a failure out (the
// general path then meets the failure where the steps read the field).
bool peek_gap(py::handle ctx, long long& gap) {
  bool ok = false;
  qb::guard([&] { ok = small_int(qb::field(ctx, kSpaceWidth, py::none()), gap); });
  return ok;
}

py::object format_chapter_lines(py::object /*title*/, py::object text, py::object ctx, py::object /*char_widths*/,
                                py::object /*base_space_w*/, py::object indent_width, py::object max_line_width,
                                py::object get_word_w) {
  PyObject* t = text.ptr();
  if (!PyUnicode_Check(t)) {
    qb::attr(text, "split")("\n");  // the runtime's own error for this object
    PyErr_Format(PyExc_TypeError, "chapter text must be str, not %.200s", Py_TYPE(t)->tp_name);
    qb::throw_py();
  }
  if (PyUnicode_READY(t) < 0) qb::throw_py();
  WordWidth* own = py::isinstance<WordWidth>(get_word_w) ? get_word_w.cast<WordWidth*>() : nullptr;
  long long indent, max_w, gap;
  const int kind = PyUnicode_KIND(t);
  if (own && own->native() && small_int(indent_width, indent) && small_int(max_line_width, max_w) &&
      peek_gap(ctx, gap)) {
    switch (kind) {
      case PyUnicode_1BYTE_KIND: return break_native<Py_UCS1>(t, *own, indent, max_w, gap);
      case PyUnicode_2BYTE_KIND: return break_native<Py_UCS2>(t, *own, indent, max_w, gap);
      default: return break_native<Py_UCS4>(t, *own, indent, max_w, gap);
    }
  }
  switch (kind) {
    case PyUnicode_1BYTE_KIND: return break_general<Py_UCS1>(t, get_word_w, own, ctx, indent_width, max_line_width);
    case PyUnicode_2BYTE_KIND: return break_general<Py_UCS2>(t, get_word_w, own, ctx, indent_width, max_line_width);
    default: return break_general<Py_UCS4>(t, get_word_w, own, ctx, indent_width, max_line_width);
  }
}

// ---------------------------------------------------------------------------
// Reading font.

py::object open_with_fallback(py::handle ctx, py::handle size) {
  py::object font = open_font(qb::attr(ctx, kReadingFontBytes), size);
  qb::set_attr(ctx, kFontMedium, font);
  if (!qb::truthy(font)) {
    font = open_font(fs_bytes(qb::global(gFontPath)), size);
    qb::set_attr(ctx, kFontMedium, font);
  }
  return font;
}

py::object ensure_font_loaded(py::object ctx) {
  py::object size = qb::attr(ctx, kFontSize);
  py::object cache = qb::attr(ctx, kFontCache);
  py::object old = qb::field(ctx, kFontMedium, py::none());
  int has = PySequence_Contains(cache.ptr(), size.ptr());
  if (has < 0) qb::throw_py();
  if (has) {
    qb::set_attr(ctx, kFontMedium, item(item(cache, size), num(0)));
    close_replaced(ctx, cache, {old});
    return py::none();
  }
  py::object font = open_with_fallback(ctx, size);
  set_item(cache, size, py::make_tuple(font, py::dict(), 0));
  close_replaced(ctx, cache, {old});
  return py::none();
}

py::object apply_book_font(py::object ctx, py::object font_file) {
  py::object typecase = py::module_::import("typecase");
  if (!qb::truthy(qb::field(ctx, kAvailableFonts, py::none())))
    qb::set_attr(ctx, kAvailableFonts, qb::attr(typecase, "scan_fonts")(qb::global(gAppDir)));
  auto [idx, info] = qb::unpack<2>(qb::attr(typecase, "resolve_font")(qb::attr(ctx, kAvailableFonts), font_file));
  if (!qb::truthy(info)) return py::none();
  qb::set_attr(ctx, kFontIdx, idx);
  qb::set_attr(ctx, kFontFile, item(info, py::str("filename")));
  py::object new_bytes = fs_bytes(item(info, py::str("path")));
  if (qb::eq(qb::field(ctx, kReadingFontBytes, py::none()), new_bytes)) return py::none();
  qb::set_attr(ctx, kReadingFontBytes, new_bytes);

  py::object old = qb::field(ctx, kFontMedium, py::none());
  std::unordered_set<std::uintptr_t> closed;
  py::object cache = qb::field(ctx, kFontCache, py::none());
  if (qb::truthy(cache)) {
    py::object entries = steal(PySequence_List(steal(PyObject_CallMethod(cache.ptr(), "values", nullptr)).ptr()));
    for (py::handle entry : entries) {
      qb::guard([&] {
        py::object h = item(entry, num(0));
        std::uintptr_t a = handle_address(h);
        if (!a || !closed.insert(a).second) return;  // nothing open, or closed already
        ttf("TTF_CloseFont")(h);
      });
    }
    steal(PyObject_CallMethod(cache.ptr(), "clear", nullptr));
  }
  // The handle apply_book_font opened last time is held by ctx.font_medium alone.
  std::uintptr_t a = handle_address(old);
  if (a && !closed.count(a)) qb::guard([&] { ttf("TTF_CloseFont")(old); });
  // Never leave a closed handle where the host draws with it, even if opening fails.
  qb::set_attr(ctx, kFontMedium, py::none());
  open_with_fallback(ctx, qb::attr(ctx, kFontSize));
  return py::none();
}

// ---------------------------------------------------------------------------
// Measuring step of the layout pass.

struct Measured {
  py::object widths;
  py::object base_space;
};

Measured measure_font(py::handle ctx) {
  py::object size = qb::attr(ctx, kFontSize);
  py::object cache = qb::attr(ctx, kFontCache);
  py::object entry;
  int has = PySequence_Contains(cache.ptr(), size.ptr());
  if (has < 0) qb::throw_py();
  Measured r;
  if (has) {
    entry = item(cache, size);
    if (qb::truthy(item(entry, num(1)))) {
      auto [font, widths, base] = qb::unpack<3>(entry);
      py::object old = qb::field(ctx, kFontMedium, py::none());
      qb::set_attr(ctx, kFontMedium, font);
      close_replaced(ctx, cache, {old});
      r.widths = widths;
      r.base_space = base;
    }
  }
  if (!r.widths) {
    py::object old = qb::field(ctx, kFontMedium, py::none());
    py::object old_entry_font = py::none();
    if (entry) qb::guard([&] { old_entry_font = item(entry, num(0)); });
    py::object font = open_with_fallback(ctx, size);
    if (!qb::truthy(font)) {
      close_replaced(ctx, cache, {old});
      PyErr_Format(PyExc_RuntimeError, "cannot open the reading font %R or the application font %R at size %R",
                   qb::attr(ctx, kReadingFontBytes).ptr(), qb::global(gFontPath).ptr(), size.ptr());
      qb::throw_py();
    }
    py::object ctypes = qb::global(gCtypes);
    py::object c_int = qb::attr(ctypes, "c_int");
    py::object byref = qb::attr(ctypes, "byref");
    py::object w_tmp = c_int(0), h_tmp = c_int(0);
    py::object w_ref = byref(w_tmp), h_ref = byref(h_tmp);
    py::dict widths;
    char b[4];
    for (char32_t ch : common_chars()) {
      py::object utf8 = steal(PyBytes_FromStringAndSize(b, static_cast<Py_ssize_t>(utf8_replace(ch, b))));
      ttf("TTF_SizeUTF8")(font, utf8, w_ref, h_ref);
      py::object key = steal(PyUnicode_FromOrdinal(static_cast<int>(ch)));
      set_item(widths, key, qb::attr(w_tmp, "value"));
    }
    ttf("TTF_SizeUTF8")(font, py::bytes(" ", 1), w_ref, h_ref);
    py::object v = qb::attr(w_tmp, "value");
    py::object base = qb::gt(v, num(0)) ? v : qb::floordiv(size, num(3));
    set_item(cache, size, py::make_tuple(font, widths, base));
    close_replaced(ctx, cache, {old, old_entry_font});
    r.widths = widths;
    r.base_space = base;
  }
  if (qb::eq(r.base_space, num(0))) r.base_space = get_of(r.widths, S().space, qb::floordiv(size, num(3)));
  qb::set_attr(ctx, kSpaceWidth, qb::max(num(2), qb::to_int(mul(r.base_space, qb::attr(ctx, kWordSpacing)))));
  return r;
}

// ---------------------------------------------------------------------------
// Anchor keeping.

struct Anchor {
  bool taken = false;
  py::object type;  // "text", or the item's type
  py::object val;   // the phrase, or the item's reference or marker
  TextAnchor text;
};

TextRef ref_of(PyObject* s) {
  return TextRef{PyUnicode_DATA(s), static_cast<size_t>(PyUnicode_GET_LENGTH(s)), PyUnicode_KIND(s)};
}

// An item's reference, else its marker, else "".
py::object item_value(py::handle d) {
  py::object v = get_of(d, S().src, py::none());
  if (qb::truthy(v)) return v;
  v = get_of(d, S().marker, py::none());
  if (qb::truthy(v)) return v;
  return py::reinterpret_borrow<py::object>(S().empty);
}

py::object item_type(py::handle d) { return get_of(d, S().type, S().dict); }

py::object unicode_of(const std::u32string& s) {
  return steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, s.data(), static_cast<Py_ssize_t>(s.size())));
}

Anchor capture_anchor(py::handle ctx) {
  Anchor a;
  py::object lines = qb::field(ctx, kReaderLines, py::none());
  if (!qb::truthy(lines)) return a;
  py::object scroll = qb::field(ctx, kScrollY, num(0));
  if (!qb::gt(scroll, num(0))) return a;
  py::object seq = steal(PySequence_Fast(lines.ptr(), "reader_lines must be a sequence"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
  py::object index = steal(PyNumber_Index(scroll.ptr()));
  Py_ssize_t start = PyNumber_AsSsize_t(index.ptr(), nullptr);  // clipped, as slicing does
  long long before = 0;
  const BuiltLines& last = built_lines();  // the lines the last pass made, if these are they
  const size_t known = last.items.size();
  for (Py_ssize_t i = 0; i < std::min(start, n); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (k < known && last.items[k] == items[i]) {
      before += last.words[k];  // 0 for the items that are not strings
    } else if (PyUnicode_Check(items[i])) {
      before += static_cast<long long>(count_words(ref_of(items[i])));
    }
  }
  a.taken = true;
  a.text.words_before = before;
  a.type = py::reinterpret_borrow<py::object>(S().text);
  a.val = py::reinterpret_borrow<py::object>(S().empty);
  for (Py_ssize_t i = start; i < n; ++i) {
    PyObject* it = items[i];
    if (PyDict_Check(it)) {
      a.type = item_type(it);
      a.val = item_value(it);
      break;
    }
    if (PyUnicode_Check(it)) {
      TextRef r = ref_of(it);
      if (count_words(r) == 0) continue;
      a.text.words = first_words(r, 4);
      for (size_t k = 0; k < a.text.words.size(); ++k) {
        if (k) a.text.phrase.push_back(U' ');
        a.text.phrase += a.text.words[k];
      }
      a.val = unicode_of(a.text.phrase);
      break;
    }
  }
  return a;
}

struct LineItems {
  PyObject** items;
  size_t n;
  const BuiltLines& built;
  mutable TextRef ref;
  size_t size() const { return n; }
  const TextRef* text(size_t i) const {
    if (!PyUnicode_Check(items[i])) return nullptr;
    ref = ref_of(items[i]);
    return &ref;
  }
  size_t words(size_t i, const TextRef& t) const {
    if (i < built.items.size() && built.items[i] == items[i]) return built.words[i];
    return count_words(t);
  }
};

// max(0, min(target, max(0, len(ctx.reader_lines) - ctx.lines_per_page)))
py::object clamp_scroll(py::handle ctx, py::object target) {
  py::object last = qb::max(num(0), sub(len_of(qb::attr(ctx, kReaderLines)), qb::attr(ctx, kLinesPerPage)));
  return qb::max(num(0), qb::min(std::move(target), last));
}

void restore_anchor(py::handle ctx, const Anchor& a) {
  py::object lines = qb::attr(ctx, kReaderLines);
  py::object seq = steal(PySequence_Fast(lines.ptr(), "reader_lines must be a sequence"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
  long long target = 0;
  if (!qb::eq(a.type, py::handle(S().text)) && qb::truthy(a.val)) {
    for (Py_ssize_t i = 0; i < n; ++i) {
      if (PyDict_Check(items[i]) && qb::eq(item_type(items[i]), a.type) && qb::eq(item_value(items[i]), a.val)) {
        target = i;
        break;
      }
    }
  } else {
    target = find_text_anchor(LineItems{items, static_cast<size_t>(n), built_lines(), {}}, a.text);
  }
  qb::set_attr(ctx, kScrollY, clamp_scroll(ctx, num(target)));
}

// ---------------------------------------------------------------------------
// The layout pass.

py::object recalculate_layout(py::object ctx, py::object only_metrics, py::object preserve_anchor) {
  auto [reader_w, reader_h] = qb::unpack<2>(qb::attr(ctx, kViewSize)());
  qb::set_attr(ctx, kLineHeight,
               qb::max(num(16), qb::to_int(mul(qb::attr(ctx, kFontSize), qb::attr(ctx, kLineSpacing)))));
  qb::set_attr(ctx, kLinesPerPage, qb::max(num(1), qb::floordiv(sub(reader_h, num(105)), qb::attr(ctx, kLineHeight))));
  qb::set_attr(ctx, kPageItemsDrawn, qb::attr(ctx, kLinesPerPage));

  if (qb::truthy(only_metrics)) {
    if (qb::truthy(qb::field(ctx, kReaderLines, py::none())))
      qb::set_attr(ctx, kScrollY, clamp_scroll(ctx, qb::field(ctx, kScrollY, num(0))));
    return py::none();
  }
  py::object raw = qb::attr(ctx, kRawChapters);
  if (!qb::truthy(raw)) {
    qb::set_attr(ctx, kReaderLines, py::list());
    qb::set_attr(ctx, kChapterOffsets, py::list());
    return py::none();
  }

  Anchor anchor;
  if (qb::truthy(preserve_anchor)) anchor = capture_anchor(ctx);

  Measured m = measure_font(ctx);
  py::object indent = mul(qb::attr(ctx, kSpaceWidth), num(6));
  py::object max_w = qb::max(num(100), sub(reader_w, mul(qb::attr(ctx, kMarginSide), num(2))));
  py::object fallback = get_of(m.widths, S().m, qb::floordiv(qb::attr(ctx, kFontSize), num(2)));
  py::object get_word_w =
      py::cast(new WordWidth(ctx, m.widths, fallback),
               py::return_value_policy::take_ownership);

  py::list offsets;
  Py_ssize_t i = 0;
  for (py::handle entry : raw) {
    auto pair = qb::unpack<2>(entry);
    offsets.append(py::make_tuple(pair[0], i++));
  }
  qb::set_attr(ctx, kChapterOffsets, offsets);

  py::object ch = qb::max(num(0), qb::min(qb::field(ctx, kChapterIdx, num(0)), sub(len_of(raw), num(1))));
  qb::set_attr(ctx, kChapterIdx, ch);
  py::object ch_idx = qb::attr(ctx, kChapterIdx);
  auto [title, content] = qb::unpack<2>(item(raw, ch_idx));

  py::object text;
  if (PyUnicode_Check(content.ptr())) {
    text = content;
  } else {
    // One read of the attribute: a lazy chapter's text is read at most once.
    py::object missing = steal(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&PyBaseObject_Type)));
    py::object lazy = qb::field(content, kContent, missing);
    if (!lazy.is(missing)) {
      text = qb::global(gFootnotes)(lazy);
      set_item(raw, ch_idx, py::make_tuple(title, text));
    } else if (PyCallable_Check(content.ptr())) {
      text = qb::global(gFootnotes)(content());
      set_item(raw, ch_idx, py::make_tuple(title, text));
    } else {
      text = py::str(content);
    }
  }

  // Kept past a pass that ends well, for the next pass's capture.
  struct Forget {
    bool keep = false;
    ~Forget() {
      if (!keep) built_lines().clear();
      built_lines().drop_before();
    }
  } forget;
  built_lines().keep_as_before();
  built_lines().wanted = true;
  py::object lines =
      qb::global(gFormat)(title, text, ctx, m.widths, m.base_space, indent, max_w, get_word_w);
  built_lines().wanted = false;
  qb::set_attr(ctx, kReaderLines, lines);

  if (anchor.taken && qb::truthy(qb::attr(ctx, kReaderLines))) {
    restore_anchor(ctx, anchor);
  } else if (qb::truthy(qb::attr(ctx, kReaderLines))) {
    qb::set_attr(ctx, kScrollY, clamp_scroll(ctx, qb::field(ctx, kScrollY, num(0))));
  }
  forget.keep = true;
  return py::none();
}

}  // namespace

void bind_layout_functions(py::module_& m) {
  // The word-width function's type, reachable only through a layout pass. The module
  // does not list it, so the type is held here (its registration lives as long as it).
  auto cls = py::class_<WordWidth>(m, "get_word_w").def("__call__", &WordWidth::call, py::arg("word_str"));
  new py::object(cls);  // kept for the process
  if (PyObject_DelAttrString(m.ptr(), "get_word_w") < 0) qb::throw_py();

  m.def("_ensure_font_loaded", &ensure_font_loaded, py::arg("ctx"));
  m.def("apply_book_font", &apply_book_font, py::arg("ctx"), py::arg("font_file"));
  m.def("format_chapter_lines", &format_chapter_lines, py::arg("title"), py::arg("text"), py::arg("ctx"),
        py::arg("char_widths"), py::arg("base_space_w"), py::arg("indent_width"), py::arg("max_line_width"),
        py::arg("get_word_w"));
  m.def("recalculate_layout", &recalculate_layout, py::arg("ctx"), py::arg("only_metrics") = false,
        py::arg("preserve_anchor") = true);
}

}  // namespace pagewright
