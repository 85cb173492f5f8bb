// Glue shared by the reading screens (text reader, typography popup, word cursor,
// table of contents, image view, comic reader, page select) and the triggers.
#pragma once

#include "input/py_continuous.h"
#include "input/router.h"

namespace switchyard {

// The small ints the screens pass to the engines; borrowed, alive for the process.
PyObject* small_int(int v);

// len(THEMES)
long long theme_count();
// theme_idx = (theme_idx +- 1) % len(THEMES)
void step_theme(const Call& c, long long d);
// not ctx.<field>, stored as a bool.
void flip(PyObject* ctx, const Name& field);
// max(0, min(line, max(0, n_lines - lines_per_page))): a position that shows `line`
// with the last page kept full.
py::object clamp_line(PyObject* line, long long n_lines, PyObject* lines_per_page);

// `a, b = pair` with the runtime's errors.
inline void unpack2(PyObject* pair, py::object& a, py::object& b) {
  auto v = qb::unpack<2>(pair);
  a = std::move(v[0]);
  b = std::move(v[1]);
}
// A number read as a double when it is an exact float or an int that converts exactly.
inline bool plain_number(PyObject* o, double& out) {
  if (PyFloat_CheckExact(o)) {
    out = PyFloat_AS_DOUBLE(o);
    return true;
  }
  long long v;
  if (qb::exact_int(o, v, 1LL << 53)) {
    out = static_cast<double>(v);
    return true;
  }
  return false;
}

// recalculate_layout(ctx) and recalculate_layout(ctx, only_metrics=...).
void relayout(const Call& c);
void relayout(const Call& c, bool only_metrics);

// ctx.set_toast(message, current_ticks) with a message made here.
void toast_text(const Call& c, PyObject* message);

// The path is set and its extension, lower-cased, is a Kindle book's.
bool is_kindle_book(PyObject* path);

// The typography popup's snapshot (taken when R2 opens it), its restore (the settings
// and the stored theme back as they were) and its save (the record for all books,
// the theme, the reading position and the toast).
void typography_open(const Call& c);
void typography_restore(const Call& c);
void typography_save(const Call& c);

// The image view's fit zoom with no pan, and the value of image_view_source that
// sends the way back to the table of contents.
void reset_image_view(const Call& c);
extern const Name kSourceToc;

// The comic saved and closed, and the library shown (BACK on the comic's screens).
void leave_comic(const Call& c);

// The chapters tab of the table of contents, opened on the chapter being read.
void open_toc(const Call& c);

// The text reader's branches: the popup's buttons, and the word cursor's (entered
// from plain reading by A or LEFTSTICK).
void press_typography(const Call& c, int btn);
void press_word_cursor(const Call& c, int btn);
void enter_word_cursor(const Call& c);

}  // namespace switchyard
