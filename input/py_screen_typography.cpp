// The typography popup's buttons: pick a row, step it (laying the chapter out again
// when the text moves), save for all books or cancel back to the snapshot.
#include "input/core_typography.h"
#include "input/reading.h"

namespace switchyard {
namespace {

constexpr long long kIntLimit = 1LL << 62;

// The row index as the chain of == tests sees it; -1 for none of 0..6.
int row_of(PyObject* idx) {
  long long v;
  if (qb::exact_int(idx, v)) return v >= 0 && v < kTypographyRows ? static_cast<int>(v) : -1;
  for (int r = 0; r < kTypographyRows; ++r) {
    py::object ro = py::int_(r);
    if (eq(idx, ro.ptr())) return r;
  }
  return -1;
}

// An integer row: size or margin, `lo`/`hi` its bounds and `step` its step.
py::object step_int_row(PyObject* v, bool up, long long (*rule)(long long, bool), long long bound, long long step) {
  long long x;
  if (qb::exact_int(v, x, kIntLimit)) return py::int_(rule(x, up));
  py::object b = py::int_(bound), s = py::int_(step);
  return up ? qb::min(b, qb::add(v, s)) : qb::max(b, qb::sub(v, s));
}

// A factor row: round to `nd` places first, then the bound of the direction.
py::object step_float_row(PyObject* v, bool up, double (*rule)(double, bool), double bound, double step, int nd) {
  long long x;
  if (PyFloat_CheckExact(v)) return qb::py_float(rule(PyFloat_AS_DOUBLE(v), up));
  if (qb::exact_int(v, x, 1LL << 53)) return qb::py_float(rule(static_cast<double>(x), up));
  py::object b = qb::py_float(bound), s = qb::py_float(step);
  py::object r = qb::round(up ? qb::add(v, s) : qb::sub(v, s), nd);
  return up ? qb::min(b, r) : qb::max(b, r);
}

void adjust(const Call& c, bool up) {
  const int row = row_of(get(c.ctx, kTypographySelIdx).ptr());
  switch (row) {
    case ROW_FONT_SIZE:
      set(c.ctx, kCurrentFontSize,
          step_int_row(get(c.ctx, kCurrentFontSize).ptr(), up, step_font_size, up ? 60 : 18, 2));
      break;
    case ROW_LINE_SPACING:
      set(c.ctx, kLineSpacingMult,
          step_float_row(get(c.ctx, kLineSpacingMult).ptr(), up, step_line_spacing, up ? 2.2 : 1.0, 0.05, 2));
      break;
    case ROW_PARAGRAPH_SPACING: {
      py::object v = get(c.ctx, kParagraphSpacingMult, qb::py_float(1.0).ptr());
      set(c.ctx, kParagraphSpacingMult, step_float_row(v.ptr(), up, step_paragraph_spacing, up ? 3.0 : 1.0, 0.5, 1));
      break;
    }
    case ROW_WORD_SPACING:
      set(c.ctx, kWordSpacingMult,
          step_float_row(get(c.ctx, kWordSpacingMult).ptr(), up, step_word_spacing, up ? 2.5 : 0.8, 0.1, 1));
      break;
    case ROW_MARGIN:
      set(c.ctx, kMarginSide, step_int_row(get(c.ctx, kMarginSide).ptr(), up, step_margin, up ? 60 : 10, 5));
      break;
    case ROW_JUSTIFY:
      set_bool(c.ctx, kTextJustify, !truthy(get(c.ctx, kTextJustify, Py_True).ptr()));
      break;
    case ROW_THEME:
      step_theme(c, up ? 1 : -1);
      call_global(gWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
      break;
    default:
      break;
  }
  switch (row_layout(row)) {
    case RowLayout::FULL:
      relayout(c, false);
      break;
    case RowLayout::METRICS:
      relayout(c, true);
      break;
    case RowLayout::NONE:
      break;
  }
  redraw(c);
}

bool differs(PyObject* ctx, const Name& a, const Name& b) {
  py::object x = get(ctx, a), y = get(ctx, b);
  return !eq(x.ptr(), y.ptr());
}

void cancel(const Call& c) {
  // Only a change of size, word spacing or margin can move the line breaks.
  const bool full = differs(c.ctx, kCurrentFontSize, kOrigFontSize) ||
                    differs(c.ctx, kWordSpacingMult, kOrigWordSpacing) || differs(c.ctx, kMarginSide, kOrigMarginSide);
  typography_restore(c);
  relayout(c, !full);
  py::object lines = get(c.ctx, kReaderLines);
  if (truthy(lines.ptr())) {
    const long long n = length(lines.ptr());
    py::object scroll = get(c.ctx, kReaderScrollY);
    set(c.ctx, kReaderScrollY, clamp_line(scroll.ptr(), n, get(c.ctx, kLinesPerPage).ptr()));
  }
  set_bool(c.ctx, kShowTypographyPopup, false);
  redraw(c);
}

void select_row(const Call& c, long long d) {
  set(c.ctx, kTypographySelIdx, step_mod(get(c.ctx, kTypographySelIdx).ptr(), d, kTypographyRows));
  redraw(c);
}

}  // namespace

void press_typography(const Call& c, int btn) {
  switch (btn) {
    case DPAD_UP:
      return select_row(c, -1);
    case DPAD_DOWN:
      return select_row(c, 1);
    case DPAD_LEFT:
    case LEFTSHOULDER:
      return adjust(c, false);
    case DPAD_RIGHT:
    case RIGHTSHOULDER:
      return adjust(c, true);
    case B:
      typography_save(c);
      return redraw(c);
    case A:
    case BACK:
      return cancel(c);
    default:
      return;
  }
}

}  // namespace switchyard
