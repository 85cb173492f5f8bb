// Anchor keeping: where the reader is before a relayout, found again after it.
#include "reader/py_layout.h"

namespace pagewright::layout {
namespace {

// PyUnicode_DATA hands out the string's own buffer, so `s` must be a str that stays alive while
// the result is in use.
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

// A dict without a type gets the same fallback at capture and at restore, so two such items still
// compare equal.
py::object item_type(py::handle d) { return get_of(d, S().type, S().dict); }

py::object unicode_of(const std::u32string& s) {
  return steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, s.data(), static_cast<Py_ssize_t>(s.size())));
}

}  // namespace

Anchor capture_anchor(py::handle ctx) {
  Anchor a;
  py::object lines = qb::field(ctx, kReaderLines, py::none());
  // With no lines, or a scroll at or above the top, the anchor goes back with `taken` not set
  // here: there is no place to keep.
  if (!qb::truthy(lines)) return a;
  py::object scroll = qb::field(ctx, kReaderScrollY, num(0));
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
    // Identity, not equality: a stored word count is reused only for the very same object at the
    // same index, and a replaced line is counted again.
    if (k < known && last.items[k] == items[i]) {
      before += last.words[k];  // 0 for the items that are not strings
    } else if (PyUnicode_Check(items[i])) {
      before += static_cast<long long>(count_words(ref_of(items[i])));
    }
  }
  a.taken = true;
  a.text.words_before = before;
  // These defaults stand when only wordless lines follow the scroll position; `words_before` then
  // still tells how far the reader was.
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
      // Blank lines cannot identify a place, so the search goes on to the first line with words or
      // the first dict item.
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

namespace {
// Lets `find_text_anchor` walk the Python items; it borrows them, so the sequence must outlive it.
struct LineItems {
  PyObject** items;
  size_t n;
  const BuiltLines& built;
  mutable TextRef ref;
  size_t size() const { return n; }
  const TextRef* text(size_t i) const {
    if (!PyUnicode_Check(items[i])) return nullptr;
    // One `ref` serves all calls: the returned pointer shows the new text after the next call.
    ref = ref_of(items[i]);
    return &ref;
  }
  size_t words(size_t i, const TextRef& t) const {
    if (i < built.items.size() && built.items[i] == items[i]) return built.words[i];
    return count_words(t);
  }
};

}  // namespace

py::object clamp_scroll(py::handle ctx, py::object target) {
  // The last start keeps a full page in view: 100 lines at 30 per page clamp a target of 85 to 70,
  // and 10 lines give 0.
  py::object last = qb::max(num(0), sub(len_of(qb::attr(ctx, kReaderLines)), qb::attr(ctx, kLinesPerPage)));
  return qb::max(num(0), qb::min(std::move(target), last));
}

void restore_anchor(py::handle ctx, const Anchor& a) {
  py::object lines = qb::attr(ctx, kReaderLines);
  py::object seq = steal(PySequence_Fast(lines.ptr(), "reader_lines must be a sequence"));
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
  PyObject** items = PySequence_Fast_ITEMS(seq.ptr());
  // A dict item that is not found again leaves 0, the top of the chapter.
  long long target = 0;
  // A dict anchor is matched by type and value, and the first match wins. One without a value
  // cannot be told from others, so it falls to the text search with its word count.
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
  qb::set_attr(ctx, kReaderScrollY, clamp_scroll(ctx, num(target)));
}

}  // namespace pagewright::layout
