// Helpers of the reading screens (reading.h).
#include "input/reading.h"

#include "input/core_book_screens.h"
#include "input/core_typography.h"

namespace switchyard {

namespace {

constexpr long long kIntLimit = 1LL << 62;  // room for the steps' own arithmetic

}  // namespace

// Takes only -2 to 2, which map to slots 0 to 4; another value would index outside the array. The
// returned pointer is borrowed: the cache keeps each object for the life of the process.
PyObject* small_int(int v) {
  static PyObject* ints[5] = {nullptr};
  PyObject*& slot = ints[v + 2];
  if (!slot) slot = qb::steal(PyLong_FromLong(v)).release().ptr();
  return slot;
}

long long theme_count() { return length(global_ref(gThemes)); }

// Stores a real bool whatever was there before, so None or 0 becomes True.
void flip(PyObject* ctx, const Name& field) { set_bool(ctx, field, !truthy(get(ctx, field).ptr())); }

py::object clamp_line(PyObject* line, long long n_lines, PyObject* lines_per_page) {
  long long l, lpp;
  if (qb::exact_int(line, l, kIntLimit) && qb::exact_int(lines_per_page, lpp, kIntLimit))
    return int_obj(clamp_scroll(l, n_lines, lpp));
  py::object zero = int_obj(0);
  py::object last = qb::max(zero, qb::sub(int_obj(n_lines), lines_per_page));
  return qb::max(zero, qb::min(line, last));
}

void relayout(const Call& c) { call_global(gRecalculateLayout, c.ctx); }

void relayout(const Call& c, bool only_metrics) {
  call_global(gRecalculateLayout, kOnlyMetricsKeyword, {c.ctx, only_metrics ? Py_True : Py_False});
}

void toast_text(const Call& c, PyObject* message) { call_method(c.ctx, kSetToast, message, c.ticks); }

bool is_kindle_book(PyObject* path) {
  // Tested first so that a None or empty path never reaches splitext.
  if (!truthy(path)) return false;
  py::object ext = lower_ext(path);
  // Built once and kept for the process.
  static PyObject* kindle = qb::steal(Py_BuildValue("(sss)", ".mobi", ".azw", ".azw3")).release().ptr();
  return qb::contains(kindle, ext);
}

// --- the typography popup's snapshot, restore and save ---------------------------

namespace {
PyObject* one_point_oh() {
  // Created at first use, when the interpreter is running, and never released, so callers can
  // borrow it.
  static PyObject* v = qb::check(PyFloat_FromDouble(1.0));
  return v;
}
PyObject* empty_text() {
  static PyObject* v = qb::check(PyUnicode_InternFromString(""));
  return v;
}

// The destination is named before the source, as in an assignment.
void copy(PyObject* ctx, const Name& to, const Name& from) { set(ctx, to, get(ctx, from)); }
void copy(PyObject* ctx, const Name& to, const Name& from, PyObject* dflt) { set(ctx, to, get(ctx, from, dflt)); }
}  // namespace

// Copies the live settings into the kOrig fields so that typography_restore can put values back
// after changes were previewed. Opening again overwrites the earlier snapshot.
void typography_open(const Call& c) {
  set_bool(c.ctx, kShowTypographyPopup, true);
  copy(c.ctx, kOrigFontSize, kCurrentFontSize);
  copy(c.ctx, kOrigLineSpacing, kLineSpacingMult);
  copy(c.ctx, kOrigParagraphSpacing, kParagraphSpacingMult, one_point_oh());
  copy(c.ctx, kOrigWordSpacing, kWordSpacingMult);
  copy(c.ctx, kOrigMarginSide, kMarginSide);
  copy(c.ctx, kOrigThemeIdx, kThemeIdx);
  copy(c.ctx, kOrigFontFile, kCurrentFontFile, empty_text());
  copy(c.ctx, kOrigFontIdx, kCurrentFontIdx, small_int(0));
  copy(c.ctx, kOrigTextJustify, kTextJustify, Py_True);
  set(c.ctx, kTypographySelIdx, small_int(0));
}

// Needs a snapshot from typography_open. The defaults match the ones used there.
void typography_restore(const Call& c) {
  copy(c.ctx, kCurrentFontSize, kOrigFontSize);
  copy(c.ctx, kLineSpacingMult, kOrigLineSpacing);
  copy(c.ctx, kParagraphSpacingMult, kOrigParagraphSpacing, one_point_oh());
  copy(c.ctx, kWordSpacingMult, kOrigWordSpacing);
  copy(c.ctx, kMarginSide, kOrigMarginSide);
  copy(c.ctx, kTextJustify, kOrigTextJustify, Py_True);
  copy(c.ctx, kThemeIdx, kOrigThemeIdx);
  // The theme is also written to storage, so the stored index agrees with the restored one.
  call_global(gWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
}

void typography_save(const Call& c) {
  static const Name kSaved("Saved Typography for All Books");
  {
    // These locals own the values while the call borrows raw pointers, and all are read before
    // anything is written. The writer takes its arguments by position, in the order size, line,
    // word, margin, paragraph, font, justify.
    py::object size = get(c.ctx, kCurrentFontSize), line = get(c.ctx, kLineSpacingMult),
               word = get(c.ctx, kWordSpacingMult), margin = get(c.ctx, kMarginSide),
               para = get(c.ctx, kParagraphSpacingMult, one_point_oh()),
               font = get(c.ctx, kCurrentFontFile, empty_text()), justify = get(c.ctx, kTextJustify, Py_True);
    call_global(gWriteTypographySettings, size.ptr(), line.ptr(), word.ptr(), margin.ptr(), para.ptr(), font.ptr(),
                justify.ptr());
  }
  call_global(gWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
  set_bool(c.ctx, kShowTypographyPopup, false);
  call_global(gSaveCurrentReaderState, c.ctx);
  toast(c, kSaved);
}

void leave_comic(const Call& c) {
  // Progress is saved while the comic is still open, the same order as in leave_book.
  call_global(gSaveComicProgress, c.ctx);
  call_global(gCloseComic, c.ctx);
  set(c.ctx, kState, global_ref(gStateBrowse));
  redraw(c);
}

// --- the table of contents, from the reader ---------------------------------------

void open_toc(const Call& c) {
  set(c.ctx, kState, global_ref(gStateToc));
  set(c.ctx, kTocTab, small_int(0));
  py::object sel = get(c.ctx, kCurrentChIdx, small_int(0));
  set(c.ctx, kTocSelIndex, sel);
  // Read back from ctx, so the scroll is computed from the value the context now holds.
  sel = get(c.ctx, kTocSelIndex);
  py::object visible = get(c.ctx, kVisibleItems);
  long long s, v;
  if (qb::exact_int(sel.ptr(), s, kIntLimit) && qb::exact_int(visible.ptr(), v, kIntLimit)) {
    // The chapter count is fetched only when the selection lies beyond the first screenful;
    // otherwise 0 is passed in its place.
    const long long n = s < v ? 0 : length(get(c.ctx, kChapterOffsets).ptr());
    set_int(c.ctx, kTocScrollY, toc_scroll_for(s, v, n));
  } else if (qb::lt(sel, visible)) {
    set(c.ctx, kTocScrollY, small_int(0));
  } else {
    // Centres the selection without scrolling past the end. With 10 visible of 32 chapters, last
    // is 22: selection 12 scrolls to 7, and selection 30 would give 25 but stops at 22.
    py::object zero = int_obj(0);
    py::object half = qb::floordiv(visible, int_obj(2));
    py::object last = qb::max(zero, qb::sub(int_obj(length(get(c.ctx, kChapterOffsets).ptr())), visible));
    set(c.ctx, kTocScrollY, qb::max(zero, qb::min(qb::sub(sel, half), last)));
  }
  redraw(c);
}

}  // namespace switchyard
