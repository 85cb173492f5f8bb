// The sticks' sections of the continuous-input step: smooth zoom, pan and strip
// scroll in the comic reader, and the timed stick steps of the text reader, its
// typography popup and the image view.

#include <cmath>

#include <algorithm>

#include "input/core_dpad.h"
#include "input/py_continuous.h"

namespace switchyard::cont {

namespace {
// The smooth-motion time step of a time field read with the default 0; stamps it.
double timed_step(const Frame& f, const qb::Name& field) {
  py::object last = get_or(f, field, int_obj(0).ptr());
  // The gap is taken from the stored time before the next line overwrites it; stamping first would
  // make the gap zero in every frame.
  double dt = smooth_dt(number(last.ptr()), f.now());
  set_ticks(f, field);
  return dt;
}

// Shared by stick and button zoom. The stored level passes through effective_zoom before the
// target is computed from it, and the host function gets that target together with the view size.
void zoom_step(const Frame& f, double speed, double dt, bool zoom_in, const py::object& vw, const py::object& vh) {
  double cur = effective_zoom(number(get(f, kComicZoomLevel).ptr()));
  py::object target = float_obj(zoom_target(cur, speed, dt, zoom_in));
  call_global(gAdjustComicZoom, f.ctx, target.ptr(), vw.ptr(), vh.ptr());
}
}  // namespace

void comic_stick_zoom(const Frame& f) {
  const Sticks& s = f.sticks;
  // The raw stick is tested before the screen is, so letting it centre zeroes the time field on
  // any screen, while a deflected stick outside the comic reader leaves the field alone.
  if (mag(s.rx) < kStickActive && mag(s.ry) < kStickActive) {
    set_int(f, kLastZoomTicks, 0);
    return;
  }
  if (!state_is(f, gStateComicReader)) return;
  auto view = pair_call(f, kGetReaderViewSize);
  auto rot = pair_call(f, kRotateReaderDirection, int_obj(s.rx).ptr(), int_obj(s.ry).ptr());
  double rot_rx = number(rot.first.ptr()), rot_ry = number(rot.second.ptr());
  // A deflection that does not count as zoom after rotation ends the run as a centred stick does,
  // so a later zoom does not measure its step from an old time.
  if (!stick_zooms(rot_rx, rot_ry)) {
    set_int(f, kLastZoomTicks, 0);
    return;
  }
  double dt = timed_step(f, kLastZoomTicks);
  // The rotated vertical part gives both values: its magnitude sets the speed and its sign the
  // direction, negative zooming in.
  zoom_step(f, stick_zoom_speed(std::fabs(rot_ry)), dt, rot_ry < 0, view.first, view.second);
}

void comic_button_zoom(const Frame& f) {
  if (!state_is(f, gStateComicReader)) return;
  bool zoom_in = qb::truthy(get_or(f, kComicZoomInHeld, Py_False));
  py::object out = get_or(f, kComicZoomOutHeld, Py_False);
  // Zooming in wins when both buttons are held, because the out flag is only tested once the in
  // flag is false.
  if (!zoom_in && !qb::truthy(out)) {
    set_int(f, kLastBtnZoomTicks, 0);
    return;
  }
  auto view = pair_call(f, kGetReaderViewSize);
  py::object start = get(f, zoom_in ? kComicZoomInStart : kComicZoomOutStart);
  // Each button has its own start time. The zoom begins when the hold reaches kZoomHoldDelayMs.
  if (f.now() - number(start.ptr()) >= kZoomHoldDelayMs) {
    double dt = timed_step(f, kLastBtnZoomTicks);
    zoom_step(f, kTopZoomSpeed, dt, zoom_in, view.first, view.second);
  } else {
    // While the delay runs, the field is stamped without zooming. The first real zoom step then
    // covers just the time since the previous frame, not the whole wait.
    set_ticks(f, kLastBtnZoomTicks);
  }
}

void comic_stick_pan(const Frame& f) {
  if (!state_is(f, gStateComicReader)) return;
  Scaled sc = scaled_page(f);
  auto rot = pair_call(f, kRotateReaderDirection, int_obj(f.sticks.lx).ptr(), int_obj(f.sticks.ly).ptr());
  double rx = number(rot.first.ptr()), ry = number(rot.second.ptr());
  double ax = std::fabs(rx), ay = std::fabs(ry);
  // Both rotated axes must be below kStickActive to end the pan; the held flag and the time are
  // cleared together so the next push starts fresh.
  if (ax < kStickActive && ay < kStickActive) {
    set(f, kLeftAxisHeld, Py_False);
    set_int(f, kLastPanTicks, 0);
    return;
  }
  // The first frame of a push has no earlier frame to measure from and uses the default step.
  // Later frames use the measured gap, provided the stored time is above 0.
  double dt = kDefaultDt;
  if (truth(f, kLeftAxisHeld)) {
    double last = number(get(f, kLastPanTicks).ptr());
    if (last > 0) dt = smooth_dt(number(get(f, kLastPanTicks).ptr()), f.now());
  }
  set_ticks(f, kLastPanTicks);
  set(f, kLeftAxisHeld, Py_True);

  py::object zero_obj = int_obj(0);
  PyObject* zero = zero_obj.ptr();
  if (number(get(f, kComicMode).ptr()) == 0) {
    // The pan values before the move are kept so that a handler call which changes neither of them
    // asks for no redraw.
    py::object old_px = get(f, kComicPanX), old_py = get(f, kComicPanY);
    // The axes are handled independently, so a diagonal push can make two handler calls, one per
    // axis, with zero for the other direction. An axis between kStickActive and kZoomThreshold
    // keeps the push alive without moving anything.
    if (ax >= kZoomThreshold && sc.sw > sc.w) {
      py::object d = float_obj(direction(rx)), step = float_obj(pan_distance(ax, dt));
      call_global(gHandleComicPan, kPanStepKeyword, {f.ctx, d.ptr(), zero, step.ptr()});
    }
    if (ay >= kZoomThreshold && sc.sh > sc.h) {
      py::object d = float_obj(direction(ry)), step = float_obj(pan_distance(ay, dt));
      call_global(gHandleComicPan, kPanStepKeyword, {f.ctx, zero, d.ptr(), step.ptr()});
    }
    if (differ(get(f, kComicPanX).ptr(), old_px.ptr()) || differ(get(f, kComicPanY).ptr(), old_py.ptr())) redraw(f);
    return;
  }
  // In the strip modes the vertical axis scrolls by a signed distance and redraws without
  // comparing old and new positions.
  if (ay >= kZoomThreshold) {
    py::object by = float_obj(direction(ry) * scroll_distance(ay, dt));
    call_global(gScrollComicWebtoon, f.ctx, by.ptr(), sc.vw.ptr(), sc.vh.ptr());
    redraw(f);
  }
  // Sideways panning of the strip also needs a zoom level above 1.0.
  if (ax >= kZoomThreshold && number(get(f, kComicZoomLevel).ptr()) > 1.0 && sc.sw > sc.w) {
    py::object d = float_obj(direction(rx)), step = float_obj(pan_distance(ax, dt));
    call_global(gHandleComicPan, kPanStepKeyword, {f.ctx, d.ptr(), zero, step.ptr()});
    redraw(f);
  }
}

// ---------------------------------------------------------------------------
// Timed stick steps.

namespace {
// Indexed by popup row, so the order must agree with kPopupRowTable and with the row numbers
// tested in popup_row. Rows 5 and 6 are toggled or cycled in popup_step and have no entry here.
const qb::Name* const kRowFields[5] = {&kCurrentFontSize, &kLineSpacingMult, &kParagraphSpacingMult, &kWordSpacingMult,
                                       &kMarginSide};

// The first raised flag, in the order up, down, left, right.
Dir first_dir(const DirFlags& a) {
  // A step goes one way: up and right raised together give Up.
  return a.up ? Dir::Up : a.down ? Dir::Down : a.left ? Dir::Left : a.right ? Dir::Right : Dir::None;
}

long long step_count(const Frame& f) { return qb::index_ll(get_or(f, kReaderAxisStepCount, int_obj(0).ptr())); }

// len(ctx.get_line_words(line)), and whether that list is empty, as `not words`.
struct Words {
  py::object list;
  bool empty() const { return !qb::truthy(list); }
  Py_ssize_t count() const { return qb::length(list); }
};
// The host is asked again on every call, so a caller that has just written the cursor line gets
// the words of the new line.
Words words(const Frame& f, long long line) {
  py::object m = get(f, kGetLineWords);
  py::object l = int_obj(line);
  return {qb::call(m, {l})};
}
long long line_count(const Frame& f) { return qb::length(get(f, kReaderLines)); }

// The nearest line with words above `from` (below 0 when none) or below it (the line
// count or more when none). Only the test against 0 or the count sees the first step,
// so it may stop at the end of the C range.
long long prev_line(const Frame& f, long long from) {
  long long l = sat_sub(from, 1);
  while (l >= 0 && words(f, l).empty()) --l;
  return l;
}
long long next_line(const Frame& f, long long from) {
  // With 10 lines, starting from 9 gives 10 at once, which fails the callers' test against the
  // line count. The count is asked afresh on each turn.
  long long l = sat_add(from, 1);
  while (l < line_count(f) && words(f, l).empty()) ++l;
  return l;
}

void follow_up(const Frame& f) {
  long long line = index_field(f, kCursorLine);
  // The window moves up just far enough to make the cursor line its first line.
  if (line < index_field(f, kReaderScrollY)) set_int(f, kReaderScrollY, line);
}
void follow_down(const Frame& f) {
  long long drawn = index_field(f, kPageItemsDrawn);
  // The number of items drawn is preferred; lines per page stands in when that number is 0 or
  // negative.
  long long page_items = drawn > 0 ? drawn : index_field(f, kLinesPerPage);
  long long line = index_field(f, kCursorLine);
  long long top = index_field(f, kReaderScrollY);
  if (line >= sat_add(top, page_items)) set_wide(f, kReaderScrollY, std::max<wide>(0, wide{line} - page_items + 1));
}

void cursor_move(const Frame& f) {
  switch (first_dir(f.axis)) {
    case Dir::Up: {
      long long l = prev_line(f, index_field(f, kCursorLine));
      if (l >= 0) {
        set_int(f, kCursorLine, l);
        long long w = words(f, index_field(f, kCursorLine)).count();
        // The word index is kept when the new line is long enough, else cut to its last word:
        // index 7 on a line of 4 words becomes 3. The inner max keeps it at 0 if the count comes
        // back as 0.
        set_int(f, kCursorWordIdx, std::min<long long>(index_field(f, kCursorWordIdx), std::max<long long>(0, w - 1)));
        follow_up(f);
      }
      break;
    }
    case Dir::Down: {
      long long l = next_line(f, index_field(f, kCursorLine));
      if (l < line_count(f)) {
        set_int(f, kCursorLine, l);
        long long w = words(f, index_field(f, kCursorLine)).count();
        set_int(f, kCursorWordIdx, std::min<long long>(index_field(f, kCursorWordIdx), std::max<long long>(0, w - 1)));
        follow_down(f);
      }
      break;
    }
    case Dir::Left: {
      // Left stays on the line until word 0, then goes to the last word of the nearest earlier
      // line that has words.
      long long wi = index_field(f, kCursorWordIdx);
      if (wi > 0) {
        set_int(f, kCursorWordIdx, wi - 1);
        break;
      }
      long long l = prev_line(f, index_field(f, kCursorLine));
      if (l >= 0) {
        set_int(f, kCursorLine, l);
        long long w = words(f, index_field(f, kCursorLine)).count();
        set_int(f, kCursorWordIdx, std::max<long long>(0, w - 1));
        follow_up(f);
      }
      break;
    }
    case Dir::Right: {
      long long w = words(f, index_field(f, kCursorLine)).count();
      long long wi = index_field(f, kCursorWordIdx);
      // On a line without words w - 1 is -1, so even index 0 fails this test and the cursor moves
      // on to the next line with words.
      if (wi < w - 1) {
        set_int(f, kCursorWordIdx, wi + 1);
        break;
      }
      long long l = next_line(f, index_field(f, kCursorLine));
      if (l < line_count(f)) {
        set_int(f, kCursorLine, l);
        set_int(f, kCursorWordIdx, 0);
        follow_down(f);
      }
      break;
    }
    case Dir::None: break;
  }
  // Redraw and stamp also happen when the cursor had nowhere to go, so a push against either end
  // of the text still waits out the interval.
  redraw(f);
  set_ticks(f, kLastAxisScroll);
}

void scroll_step(const Frame& f) {
  int dx = 0, dy = 0;
  switch (first_dir(f.axis)) {
    case Dir::Up: dy = -1; break;
    case Dir::Down: dy = 1; break;
    case Dir::Left: dx = -1; break;
    case Dir::Right: dx = 1; break;
    case Dir::None: break;
  }
  call_global(gHandleReaderDirection, f.ctx, int_obj(dx).ptr(), int_obj(dy).ptr());
  redraw(f);
  set_ticks(f, kLastAxisScroll);
}

// A typography row's new value through the runtime's own operators, for a field
// that is not a plain int or float.
py::object popup_value_generic(int row, PyObject* old, int delta) {
  const PopupRow& r = kPopupRowTable[row];
  // A negative ndigits marks a whole-number row; other rows are rounded to that many digits before
  // clamping.
  bool integral = r.ndigits < 0;
  py::object step = integral ? int_obj(static_cast<long long>(r.step) * delta) : float_obj(r.step * delta);
  py::object v = qb::add(old, step);
  if (!integral) v = qb::round(v, r.ndigits);
  py::object hi = integral ? int_obj(static_cast<long long>(r.hi)) : float_obj(r.hi);
  py::object lo = integral ? int_obj(static_cast<long long>(r.lo)) : float_obj(r.lo);
  return qb::max(lo, qb::min(hi, v));
}

void popup_row(const Frame& f, int row, int delta) {
  const qb::Name& field = *kRowFields[row];
  // Row 2 is the one row whose field may be missing; it then starts from 1.0.
  py::object old = row == 2 ? get_or(f, field, float_obj(1.0).ptr()) : get(f, field);
  py::object v;
  if (row == 0 || row == 4) {
    long long i;
    // The limit leaves headroom for adding the step in C; a value exact_int refuses goes through
    // the runtime's own operators instead.
    v = qb::exact_int(old.ptr(), i, LLONG_MAX / 4) ? int_obj(popup_int_value(row, i, delta))
                                                    : popup_value_generic(row, old.ptr(), delta);
  } else if (PyFloat_CheckExact(old.ptr()) || PyLong_CheckExact(old.ptr())) {
    // A plain int is accepted here too, but the result is stored as a float.
    v = float_obj(popup_float_value(row, number(old.ptr()), delta));
  } else {
    v = popup_value_generic(row, old.ptr(), delta);
  }
  set(f, field, v.ptr());
  PyObject* metrics = kPopupRowTable[row].metrics_only ? Py_True : Py_False;
  // The new value is already stored when the layout is recalculated.
  call_global(gRecalculateLayout, kOnlyMetricsKeyword, {f.ctx, metrics});
}

void popup_step(const Frame& f) {
  Dir d = first_dir(f.axis);
  if (d == Dir::Up || d == Dir::Down) {
    // (sel -+ 1) % 7 as the runtime gives it: a float row index stays a float
    py::object sel = get(f, kTypographySelIdx);
    long long v;
    // Floor modulo wraps both ways: up from row 0 gives -1 mod 7 = 6, and down from row 6 gives 0.
    if (qb::exact_int(sel.ptr(), v, LLONG_MAX / 2))
      set_int(f, kTypographySelIdx, switchyard::floor_mod(v + (d == Dir::Up ? -1 : 1), kPopupRows));
    else
      set(f, kTypographySelIdx, qb::mod(d == Dir::Up ? qb::sub(sel, int_obj(1)) : qb::add(sel, int_obj(1)),
                               int_obj(kPopupRows)).ptr());
    redraw(f);
  } else if (d != Dir::None) {
    int delta = d == Dir::Left ? -1 : 1;
    py::object sel = get(f, kTypographySelIdx);
    // Row stays -1 when the selection equals no row. A float 2.0 picks row 2, while 2.5 changes no
    // setting, though the redraw and the stamp still follow.
    long long row = -1;
    for (long long k = 0; k < kPopupRows && row < 0; ++k) {
      long long v;
      if (qb::exact_int(sel.ptr(), v) ? v == k : qb::eq(sel, int_obj(k))) row = k;
    }
    if (row >= 0 && row <= 4) {
      popup_row(f, static_cast<int>(row), delta);
    } else if (row == 5) {
      set(f, kTextJustify, qb::truthy(get_or(f, kTextJustify, Py_True)) ? Py_False : Py_True);
    } else if (row == 6) {
      // The runtime's modulo takes the divisor's sign, so with 4 themes a left step from index 0
      // gives -1 mod 4 = 3.
      py::object sum = add_int(get(f, kThemeIdx).ptr(), delta);
      py::object n = int_obj(qb::length(global_ref(gThemes)));
      set(f, kThemeIdx, qb::mod(sum, n).ptr());
      call_global(gWriteThemeIdx, get(f, kThemeIdx).ptr());
    }
    redraw(f);
  }
  set_ticks(f, kLastAxisScroll);
}

void image_step(const Frame& f) {
  py::object zoom = get(f, kImageZoom);
  bool zoomed = (PyFloat_CheckExact(zoom.ptr()) || PyLong_CheckExact(zoom.ptr())) ? number(zoom.ptr()) > 0
                                                                                  : qb::gt(zoom, int_obj(0));
  // Without zoom the function leaves before the redraw and the stamp, so the step time stays as it
  // was.
  if (!zoomed) return;
  switch (first_dir(f.axis)) {
    case Dir::Up: set(f, kImagePanY, add_int(get(f, kImagePanY).ptr(), -kImagePanStep).ptr()); break;
    case Dir::Down: set(f, kImagePanY, add_int(get(f, kImagePanY).ptr(), kImagePanStep).ptr()); break;
    case Dir::Left: set(f, kImagePanX, add_int(get(f, kImagePanX).ptr(), -kImagePanStep).ptr()); break;
    case Dir::Right: set(f, kImagePanX, add_int(get(f, kImagePanX).ptr(), kImagePanStep).ptr()); break;
    case Dir::None: break;
  }
  redraw(f);
  set_ticks(f, kLastAxisScroll);
}
}  // namespace

void stick_step(const Frame& f) {
  if (!f.axis.any()) {
    // Releasing the stick restarts the count, so the next push is timed as a first step again.
    set_int(f, kReaderAxisStepCount, 0);
    return;
  }
  py::object state = read_state(f);
  bool reader = is_state(state.ptr(), gStateReader);
  int delay;
  if (reader) {
    bool popup = qb::truthy(get_or(f, kShowTypographyPopup, Py_False));
    // The interval is chosen from the count before this step is added, and the count is advanced
    // only once the step is due.
    delay = step_interval(true, popup, step_count(f));
  } else {
    delay = step_interval(false, false, 0);
  }
  // The gap must be strictly greater than the delay: at a delay of 100, a gap of 100 waits and 101
  // steps. Cursor, scroll, popup and image steps share this one time field.
  if (!(f.now() - number(get(f, kLastAxisScroll).ptr()) > delay)) return;
  if (reader) {
    // The sum is made in the wide type so that a count at the top of the C range does not
    // overflow.
    set_wide(f, kReaderAxisStepCount, wide{step_count(f)} + 1);
    // Cursor mode takes the step even when the popup flag is set, although that flag has already
    // influenced the delay.
    if (truth(f, kReaderCursorMode))
      cursor_move(f);
    else if (!truth(f, kShowTypographyPopup))
      scroll_step(f);
    else
      popup_step(f);
  } else if (is_state(state.ptr(), gStateImageView)) {
    image_step(f);
  }
}

}  // namespace switchyard::cont
