// The layout road of the text reader, shared by its parts: the font cache and the
// reading font (py_fonts.cpp), the word-width function (py_word_width.h/.cpp), line
// items and their sinks (py_lines.cpp), measuring (py_measure.cpp), the anchor
// (py_anchor.cpp) and the layout pass (py_layout.cpp).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "host/sdlcall.h"
#include "reader/bindings.h"
#include "reader/core_layout.h"
#include "reader/fields.h"

namespace pagewright::layout {

using qb::add;
using qb::check;
using qb::item;
using qb::mul;
using qb::set_item;
using qb::steal;
using qb::sub;

// Strings made once and kept for the process: item values, width keys and the like.
// The item keys are fields.h's names, held here too because the layout reads them
// per item, where one load from this table is measurably faster.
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

inline const Strings& S() {
  static const Strings s = [] {
    auto in = [](const char* v) { return check(PyUnicode_InternFromString(v)); };
    return Strings{kType.key(), kSrc.key(), kMarker.key(), kLines.key(), in("image"), in("footnote"), in("(*)"),
                   in(""), in("text"), in("dict"), in("get"), in("m"), in(" ")};
  }();
  return s;
}

inline py::object num(long long v) { return steal(PyLong_FromLongLong(v)); }

inline py::object len_of(py::handle o) {
  Py_ssize_t n = PyObject_Size(o.ptr());
  if (n < 0) qb::throw_py();
  return num(n);
}

// mapping.get(key, default) through the object's own method.
inline py::object get_of(py::handle mapping, PyObject* key, py::handle dflt) {
  return steal(PyObject_CallMethodObjArgs(mapping.ptr(), S().get, key, dflt.ptr(), nullptr));
}

// An exact int of moderate size, for the native width arithmetic.
constexpr long long kNativeLimit = 1LL << 40;
inline bool small_int(py::handle o, long long& out) { return qb::exact_int(o.ptr(), out, kNativeLimit); }

// SDL_ttf through the host binding, looked up at each use.
inline py::object ttf(const char* fn) { return qb::attr(qb::global(gSdlttf), fn); }

// TTF_SizeUTF8(font, text, &w, &h): at the binding's C entry while the binding holds its
// own function, else whatever is bound there, called from Python with out-cells.
using SizeUtf8 = qb::SdlFn<int(void*, const char*, int*, int*)>;
inline const SizeUtf8& ttf_size_utf8() {
  static const SizeUtf8 fn("TTF_SizeUTF8", gSdlttf.c_str());
  return fn;
}

// ---------------------------------------------------------------------------
// Font cache and reading font (py_fonts.cpp).

// Closes the handles that a font cache entry or ctx.font_medium held before being
// replaced, unless a cache entry or ctx.font_medium still holds them.
void close_replaced(py::handle ctx, py::handle cache, std::initializer_list<py::handle> replaced);
// ctx.font_medium = the reading font at `size`, else the application font; the handle.
py::object open_with_fallback(py::handle ctx, py::handle size);
py::object ensure_font_loaded(py::object ctx);
py::object apply_book_font(py::object ctx, py::object font_file);

// ---------------------------------------------------------------------------
// Measuring step of the layout pass (py_measure.cpp).

struct Measured {
  py::object widths;
  py::object base_space;
};
Measured measure_font(py::handle ctx);

// ---------------------------------------------------------------------------
// Line items (py_lines.cpp).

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

BuiltLines& built_lines();

py::object format_chapter_lines(py::object title, py::object text, py::object ctx, py::object char_widths,
                                py::object base_space_w, py::object indent_width, py::object max_line_width,
                                py::object get_word_w);

// ---------------------------------------------------------------------------
// Anchor keeping (py_anchor.cpp).

struct Anchor {
  bool taken = false;
  py::object type;  // "text", or the item's type
  py::object val;   // the phrase, or the item's reference or marker
  TextAnchor text;
};

Anchor capture_anchor(py::handle ctx);
void restore_anchor(py::handle ctx, const Anchor& a);
// max(0, min(target, max(0, len(ctx.reader_lines) - ctx.lines_per_page)))
py::object clamp_scroll(py::handle ctx, py::object target);

}  // namespace pagewright::layout
