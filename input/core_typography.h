// Typography popup rules: the seven rows, their steps, bounds and decimal grids.
// Plain C++; the glue reads the context fields and applies the layout each row asks for.
#pragma once

namespace switchyard {

constexpr int kTypographyRows = 7;

enum TypographyRow : int {
  ROW_FONT_SIZE = 0,
  ROW_LINE_SPACING = 1,
  ROW_PARAGRAPH_SPACING = 2,
  ROW_WORD_SPACING = 3,
  ROW_MARGIN = 4,
  ROW_JUSTIFY = 5,
  ROW_THEME = 6,
};

// What a change of a row asks of the text layout afterwards.
enum class RowLayout { NONE, FULL, METRICS };
RowLayout row_layout(long long row);

// round(x, ndigits) of a float as the runtime gives it: the decimal nearest to the
// exact binary value, halves to even, read back as the nearest double.
double py_round(double x, int ndigits);

// max(lo, v) and min(hi, v) as the builtins pick: the bound unless v compares past it.
inline double py_max(double lo, double v) { return v > lo ? v : lo; }
inline double py_min(double hi, double v) { return v < hi ? v : hi; }
inline long long py_max(long long lo, long long v) { return v > lo ? v : lo; }
inline long long py_min(long long hi, long long v) { return v < hi ? v : hi; }

// The row rules; `up` is true for an increase. Each direction applies only its own bound.
long long step_font_size(long long size, bool up);
double step_line_spacing(double v, bool up);
double step_paragraph_spacing(double v, bool up);
double step_word_spacing(double v, bool up);
long long step_margin(long long margin, bool up);

// (i + d) modulo n with the result in 0 .. n-1 (n > 0), for the rings of rows, themes
// and the format filter's rows.
long long ring_step(long long i, long long d, long long n);

}  // namespace switchyard
