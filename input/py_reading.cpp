// Helpers of the reading screens (reading.h).
#include "input/reading.h"

#include "input/core_book_screens.h"
#include "input/core_typography.h"

namespace switchyard {

const Name kShowPopup("show_typography_popup"), kCursorMode("reader_cursor_mode"), kShowHud("show_hud"),
    kThemeIdx("theme_idx"), kThemes("THEMES"), kReaderLines("reader_lines"), kLinesPerPage("lines_per_page"),
    kReaderScrollY("reader_scroll_y"), kCurrentFilepath("current_filepath"), kBookPages("book_pages"),
    kCurrentPageIdx("current_page_idx"), kBookImages("book_images"), kChapterOffsets("chapter_offsets"),
    kCurrentChIdx("current_ch_idx"), kCurrentFontSize("current_font_size"), kState("state"),
    kWriteThemeIdx("write_theme_idx"), kWriteSave("write_save"), kLoadBook("load_book"),
    kLoadComicBook("load_comic_book"), kSaveReader("save_current_reader_state"), kSaveComic("save_comic_progress"),
    kCloseComic("close_comic"), kThumbManager("comic_thumb_manager"), kCancelPending("cancel_pending"),
    kGetViewSize("get_reader_view_size");

namespace {

constexpr long long kIntLimit = 1LL << 62;  // room for the steps' own arithmetic

const Name kRecalc("recalculate_layout"), kSetToast("set_toast");

}  // namespace

PyObject* small_int(int v) {
  static PyObject* ints[5] = {nullptr};
  PyObject*& slot = ints[v + 2];
  if (!slot) slot = qb::steal(PyLong_FromLong(v)).release().ptr();
  return slot;
}

long long theme_count() { return length(global_ref(kThemes)); }

void flip(PyObject* ctx, const Name& field) { set_bool(ctx, field, !truthy(get(ctx, field).ptr())); }

py::object clamp_line(PyObject* line, long long n_lines, PyObject* lines_per_page) {
  long long l, lpp;
  if (qb::exact_int(line, l, kIntLimit) && qb::exact_int(lines_per_page, lpp, kIntLimit))
    return int_obj(clamp_scroll(l, n_lines, lpp));
  py::object zero = int_obj(0);
  py::object last = qb::max(zero, qb::sub(int_obj(n_lines), lines_per_page));
  return qb::max(zero, qb::min(line, last));
}

void relayout(const Call& c) { call_global(kRecalc, c.ctx); }

void relayout(const Call& c, bool only_metrics) {
  static const qb::Keywords kw{"only_metrics"};
  kw.call(global_ref(kRecalc), {c.ctx, only_metrics ? Py_True : Py_False});
}

void toast_text(const Call& c, PyObject* message) { call_method(c.ctx, kSetToast, message, c.ticks); }

bool is_kindle_book(PyObject* path) {
  if (!truthy(path)) return false;
  py::object ext = lower_ext(path);
  static PyObject* kindle = qb::steal(Py_BuildValue("(sss)", ".mobi", ".azw", ".azw3")).release().ptr();
  return qb::contains(kindle, ext);
}

// --- the typography popup's snapshot, restore and save ---------------------------

namespace {
const Name kLineSpacing("line_spacing_mult"), kParaSpacing("paragraph_spacing_mult"),
    kWordSpacing("word_spacing_mult"), kMargin("margin_side"), kJustify("text_justify"),
    kFontFile("current_font_file"), kFontIdx("current_font_idx"), kSelIdx("typography_sel_idx");
const Name kOrigSize("orig_font_size"), kOrigLine("orig_line_spacing"), kOrigPara("orig_paragraph_spacing"),
    kOrigWord("orig_word_spacing"), kOrigMargin("orig_margin_side"), kOrigTheme("orig_theme_idx"),
    kOrigFontFile("orig_font_file"), kOrigFontIdx("orig_font_idx"), kOrigJustify("orig_text_justify");
const Name kWriteTypography("write_typography_settings");

PyObject* one_point_oh() {
  static PyObject* v = PyFloat_FromDouble(1.0);
  return v;
}
PyObject* empty_text() {
  static PyObject* v = PyUnicode_InternFromString("");
  return v;
}

void copy(PyObject* ctx, const Name& to, const Name& from) { set(ctx, to, get(ctx, from)); }
void copy(PyObject* ctx, const Name& to, const Name& from, PyObject* dflt) { set(ctx, to, get(ctx, from, dflt)); }
}  // namespace

void typography_open(const Call& c) {
  set_bool(c.ctx, kShowPopup, true);
  copy(c.ctx, kOrigSize, kCurrentFontSize);
  copy(c.ctx, kOrigLine, kLineSpacing);
  copy(c.ctx, kOrigPara, kParaSpacing, one_point_oh());
  copy(c.ctx, kOrigWord, kWordSpacing);
  copy(c.ctx, kOrigMargin, kMargin);
  copy(c.ctx, kOrigTheme, kThemeIdx);
  copy(c.ctx, kOrigFontFile, kFontFile, empty_text());
  copy(c.ctx, kOrigFontIdx, kFontIdx, small_int(0));
  copy(c.ctx, kOrigJustify, kJustify, Py_True);
  set(c.ctx, kSelIdx, small_int(0));
}

void typography_restore(const Call& c) {
  copy(c.ctx, kCurrentFontSize, kOrigSize);
  copy(c.ctx, kLineSpacing, kOrigLine);
  copy(c.ctx, kParaSpacing, kOrigPara, one_point_oh());
  copy(c.ctx, kWordSpacing, kOrigWord);
  copy(c.ctx, kMargin, kOrigMargin);
  copy(c.ctx, kJustify, kOrigJustify, Py_True);
  copy(c.ctx, kThemeIdx, kOrigTheme);
  call_global(kWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
}

void typography_save(const Call& c) {
  static const Name kSaved("Saved Typography for All Books");
  {
    py::object size = get(c.ctx, kCurrentFontSize), line = get(c.ctx, kLineSpacing),
               word = get(c.ctx, kWordSpacing), margin = get(c.ctx, kMargin),
               para = get(c.ctx, kParaSpacing, one_point_oh()), font = get(c.ctx, kFontFile, empty_text()),
               justify = get(c.ctx, kJustify, Py_True);
    call_global(kWriteTypography, size.ptr(), line.ptr(), word.ptr(), margin.ptr(), para.ptr(), font.ptr(),
                justify.ptr());
  }
  call_global(kWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
  set_bool(c.ctx, kShowPopup, false);
  call_global(kSaveReader, c.ctx);
  toast(c, kSaved);
}

void leave_comic(const Call& c) {
  call_global(kSaveComic, c.ctx);
  call_global(kCloseComic, c.ctx);
  set(c.ctx, kState, global_ref(kStateBrowse));
  redraw(c);
}

// --- the table of contents, from the reader ---------------------------------------

void open_toc(const Call& c) {
  static const Name kTocTab("toc_tab"), kTocSel("toc_sel_index"), kTocScroll("toc_scroll_y"),
      kVisible("visible_items");
  set(c.ctx, kState, global_ref(kStateToc));
  set(c.ctx, kTocTab, small_int(0));
  py::object sel = get(c.ctx, kCurrentChIdx, small_int(0));
  set(c.ctx, kTocSel, sel);
  sel = get(c.ctx, kTocSel);
  py::object visible = get(c.ctx, kVisible);
  long long s, v;
  if (qb::exact_int(sel.ptr(), s, kIntLimit) && qb::exact_int(visible.ptr(), v, kIntLimit)) {
    const long long n = s < v ? 0 : length(get(c.ctx, kChapterOffsets).ptr());
    set_int(c.ctx, kTocScroll, toc_scroll_for(s, v, n));
  } else if (qb::lt(sel, visible)) {
    set(c.ctx, kTocScroll, small_int(0));
  } else {
    py::object zero = int_obj(0);
    py::object half = qb::floordiv(visible, int_obj(2));
    py::object last = qb::max(zero, qb::sub(int_obj(length(get(c.ctx, kChapterOffsets).ptr())), visible));
    set(c.ctx, kTocScroll, qb::max(zero, qb::min(qb::sub(sel, half), last)));
  }
  redraw(c);
}

}  // namespace switchyard
