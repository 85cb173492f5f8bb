// Line breaking glue: the line items and the sink that makes them, the two kinds of
// width arithmetic, and format_chapter_lines.
//
// Line breaking runs natively over the chapter's string. When it is given the pass's
// own word-width function it sums per-character widths from a native table and never
// calls back into the runtime per word; with any other callable it calls it once per
// word and does the width arithmetic with the runtime's numbers. Both paths run the same
// breaking steps (ChapterBreaker), so they give the same lines.
#include "reader/py_word_width.h"

namespace pagewright::layout {

BuiltLines& built_lines() {
  static BuiltLines* b = new BuiltLines;  // never destroyed: it may hold objects at exit
  return *b;
}

namespace {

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
  // then the n units at p (whose largest code point is below maxc's kind limit). Lines
  // come out the same from the start of the chapter or not at all (a relayout with other
  // widths moves every break after the first change), so a run of misses ends the looking.
  PyObject* same_as_before(size_t pre, const Ch* p, size_t n, Py_UCS4 maxc) {
    if (!before_ || misses_ >= kMissesBeforeGivingUp || out_.size() >= before_->size()) return nullptr;
    PyObject* same = find_same(pre, p, n, maxc);
    misses_ = same ? 0 : misses_ + 1;
    return same;
  }
  PyObject* find_same(size_t pre, const Ch* p, size_t n, Py_UCS4 maxc) const {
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
  static constexpr size_t kMissesBeforeGivingUp = 32;
  size_t misses_ = 0;  // text lines in a row not found among those before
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
  static Num add(const Num& a, const Num& b) { return qb::add(a, b); }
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


}  // namespace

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

}  // namespace pagewright::layout
