// The layout pass of the text reader: the line metrics, the anchor kept across the
// relayout, the measuring step, the chapter's text and its line items.
#include "reader/py_word_width.h"

namespace pagewright::layout {
namespace {

py::object recalculate_layout(py::object ctx, py::object only_metrics, py::object preserve_anchor) {
  auto [reader_w, reader_h] = qb::unpack<2>(qb::attr(ctx, kGetReaderViewSize)());
  qb::set_attr(ctx, kLineHeight,
               qb::max(num(16), qb::to_int(mul(qb::attr(ctx, kCurrentFontSize), qb::attr(ctx, kLineSpacingMult)))));
  qb::set_attr(ctx, kLinesPerPage, qb::max(num(1), qb::floordiv(sub(reader_h, num(105)), qb::attr(ctx, kLineHeight))));
  qb::set_attr(ctx, kPageItemsDrawn, qb::attr(ctx, kLinesPerPage));

  if (qb::truthy(only_metrics)) {
    if (qb::truthy(qb::field(ctx, kReaderLines, py::none())))
      qb::set_attr(ctx, kReaderScrollY, clamp_scroll(ctx, qb::field(ctx, kReaderScrollY, num(0))));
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
  py::object fallback = get_of(m.widths, S().m, qb::floordiv(qb::attr(ctx, kCurrentFontSize), num(2)));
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

  py::object ch = qb::max(num(0), qb::min(qb::field(ctx, kCurrentChIdx, num(0)), sub(len_of(raw), num(1))));
  qb::set_attr(ctx, kCurrentChIdx, ch);
  py::object ch_idx = qb::attr(ctx, kCurrentChIdx);
  auto [title, content] = qb::unpack<2>(item(raw, ch_idx));

  py::object text;
  if (PyUnicode_Check(content.ptr())) {
    text = content;
  } else {
    // One read of the attribute: a lazy chapter's text is read at most once.
    py::object missing = steal(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&PyBaseObject_Type)));
    py::object lazy = qb::field(content, kContent, missing);
    if (!lazy.is(missing)) {
      text = qb::global(gProcessInlineFootnotes)(lazy);
      set_item(raw, ch_idx, py::make_tuple(title, text));
    } else if (PyCallable_Check(content.ptr())) {
      text = qb::global(gProcessInlineFootnotes)(content());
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
      qb::global(gFormatChapterLines)(title, text, ctx, m.widths, m.base_space, indent, max_w, get_word_w);
  built_lines().wanted = false;
  qb::set_attr(ctx, kReaderLines, lines);

  if (anchor.taken && qb::truthy(qb::attr(ctx, kReaderLines))) {
    restore_anchor(ctx, anchor);
  } else if (qb::truthy(qb::attr(ctx, kReaderLines))) {
    qb::set_attr(ctx, kReaderScrollY, clamp_scroll(ctx, qb::field(ctx, kReaderScrollY, num(0))));
  }
  forget.keep = true;
  return py::none();
}

}  // namespace
}  // namespace pagewright::layout

namespace pagewright {

void bind_layout_functions(py::module_& m) {
  using namespace layout;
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