// The word-width function's steps that call into the runtime: the table built from the
// width mapping, measuring a character not in it, and the call from Python.
#include "reader/py_word_width.h"

namespace pagewright::layout {

py::object WordWidth::call(py::handle word) {
  PyObject* w = word.ptr();
  if (!PyUnicode_Check(w)) {
    PyErr_Format(PyExc_TypeError, "get_word_w() argument 'word_str' must be str, not %.200s", Py_TYPE(w)->tp_name);
    qb::throw_py();
  }
  // The string's storage unit picks the width() instantiation, so the characters are summed in
  // place without converting the string.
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

// Returns false as soon as the mapping or a width does not fit the native table. The constructor
// then clears whatever was already filled in, and call() takes the generic path.
bool WordWidth::build_table() {
  if (!PyDict_CheckExact(widths_.ptr())) return false;
  long long fb;
  // The fallback must be storable too, because measure_native puts it in the table.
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
    // scan_paragraph uses this maximum to prove that its running sums fit 32 bits, so it must grow
    // with each width added.
    if (v > wmax_) wmax_ = v;
  }
  return true;
}

// Returns the width unfiltered, 0 when the call set none; both callers replace anything not above
// 0 with the fallback.
long long WordWidth::font_width(uint32_t cp) {
  py::object font = qb::attr(ctx_, kFontMedium);
  if (!qb::truthy(font)) {
    PyErr_SetString(PyExc_RuntimeError, "no open reading font to measure text with");
    qb::throw_py();
  }
  char b[5];
  const size_t n = utf8_replace(cp, b);
  b[n] = '\0';
  // Two new out-cells at 0: C ints for the C entry, ctypes cells for a Python call.
  int w = 0, h = 0, status;
  PyObject* bound = ttf_size_utf8().call_native(&status, font, qb::SdlArg::pointer(b), qb::SdlArg::pointer(&w),
                                                qb::SdlArg::pointer(&h));
  if (!bound) return w;
  py::object fn = py::reinterpret_borrow<py::object>(bound);
  py::object utf8 = steal(PyBytes_FromStringAndSize(b, static_cast<Py_ssize_t>(n)));
  py::object ctypes = qb::global(gCtypes);
  py::object c_int = qb::attr(ctypes, "c_int");
  py::object byref = qb::attr(ctypes, "byref");
  py::object w_cell = c_int(0), h_cell = c_int(0);
  qb::call(fn, {font, utf8, byref(w_cell), byref(h_cell)});
  return qb::as_ll(qb::attr(w_cell, "value"));
}

// Records the width in the mapping, the table and the flat copy, so the character is measured
// once. With fallback 7, a reported width of 0 is stored as 7.
int32_t WordWidth::measure_native(uint32_t cp) {
  long long v = font_width(cp);
  int32_t cw = v > 0 ? static_cast<int32_t>(v) : fallback_i_;  // a C int: always storable
  py::object key = steal(PyUnicode_FromOrdinal(static_cast<int>(cp)));
  if (PyDict_SetItem(widths_.ptr(), key.ptr(), num(cw).ptr()) < 0) qb::throw_py();
  table_.set(cp, cw);
  if (cw > wmax_) wmax_ = cw;
  // The flat copy exists only after the first scan and covers only the basic plane. White space is
  // left alone because its entry carries the mark that separates words.
  if (flat_ && cp < 0x10000 && !is_space(cp)) flat_[cp] = CharWidthTable::pack(cw);
  return cw;
}

// Adds the widths with the runtime's own addition, so they need not be native integers, and
// remembers the total for each word.
py::object WordWidth::call_generic(py::handle word) {
  PyObject* hit = PyDict_GetItemWithError(word_cache_.ptr(), word.ptr());
  if (hit && hit != Py_None) return py::reinterpret_borrow<py::object>(hit);
  // Null stands for both an absent word and a failed lookup; only the second has an error set.
  if (!hit && PyErr_Occurred()) qb::throw_py();
  py::object total = num(0);
  Py_ssize_t n = PyUnicode_GET_LENGTH(word.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    Py_UCS4 cp = PyUnicode_READ_CHAR(word.ptr(), i);
    py::object c = steal(PyUnicode_FromOrdinal(static_cast<int>(cp)));
    py::object cw = get_cw_(c);
    if (cw.is_none()) {
      long long v = font_width(cp);
      cw = v > 0 ? num(v) : fallback_;
      set_item(widths_, c, cw);
    }
    total = add(total, cw);
  }
  // Stored after the whole sum, so an exception halfway leaves no partial total behind.
  set_item(word_cache_, word, total);
  return total;
}

}  // namespace pagewright::layout
