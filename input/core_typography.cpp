#include "input/core_typography.h"

#include <charconv>
#include <cmath>

namespace switchyard {

RowLayout row_layout(long long row) {
  switch (row) {
    case ROW_FONT_SIZE:
    case ROW_WORD_SPACING:
    case ROW_MARGIN:
      return RowLayout::FULL;
    case ROW_LINE_SPACING:
    case ROW_PARAGRAPH_SPACING:
      return RowLayout::METRICS;
    default:
      return RowLayout::NONE;
  }
}

double py_round(double x, int ndigits) {
  if (!std::isfinite(x)) return x;
  // Fixed notation to ndigits places is correctly rounded on the exact binary value;
  // reading it back gives the nearest double, as the runtime's own round does.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, ndigits);
  if (r.ec != std::errc()) return x;
  double out = x;
  std::from_chars(buf, r.ptr, out);
  // A negative value that rounds to zero keeps its sign, as -0.0.
  if (out == 0.0) out = std::copysign(0.0, x);
  return out;
}

long long step_font_size(long long size, bool up) {
  return up ? py_min(60LL, size + 2) : py_max(18LL, size - 2);
}

double step_line_spacing(double v, bool up) {
  return up ? py_min(2.2, py_round(v + 0.05, 2)) : py_max(1.0, py_round(v - 0.05, 2));
}

double step_paragraph_spacing(double v, bool up) {
  return up ? py_min(3.0, py_round(v + 0.5, 1)) : py_max(1.0, py_round(v - 0.5, 1));
}

double step_word_spacing(double v, bool up) {
  return up ? py_min(2.5, py_round(v + 0.1, 1)) : py_max(0.8, py_round(v - 0.1, 1));
}

long long step_margin(long long margin, bool up) {
  return up ? py_min(60LL, margin + 5) : py_max(10LL, margin - 5);
}

long long ring_step(long long i, long long d, long long n) {
  long long r = (i % n + d % n) % n;
  return r < 0 ? r + n : r;
}

}  // namespace switchyard
