// The comic reader's buttons: HUD, the first step of a held zoom, back to the
// library, rotation, page turns or strip scrolling on the shoulders, and the d-pad
// turned into page turns, webtoon page jumps or panning by the view's rotation.
#include "input/core_comic_buttons.h"
#include "input/reading.h"

namespace switchyard {
namespace {

// The float is built on the first call and kept for the life of the process. Callers get a
// borrowed pointer, so they must not release it.
PyObject* zero_float() {
  static PyObject* v = qb::check(PyFloat_FromDouble(0.0));
  return v;
}

// Mode 0 is single page; the callers treat any other value as the webtoon strip.
bool single_page(const Call& c) {
  py::object mode = get(c.ctx, kComicMode);
  return eq(mode.ptr(), small_int(0));
}

// One page back or forward in single-page mode, the vertical pan back to the top.
// Returns whether the page changed.
bool turn(const Call& c, bool forward) {
  py::object idx = get(c.ctx, kCurrentPageIdx);
  long long i = 0;
  // The limit leaves room for i + 1 and i - 1 inside a long long. An index that does not pass goes
  // through Python arithmetic instead, so both branches below carry two forms of the same test.
  const bool plain = qb::exact_int(idx.ptr(), i, 1LL << 62);
  if (forward) {
    py::object pages = get(c.ctx, kBookPages);
    // A missing or empty page list ends a forward turn here, before its length is asked for.
    if (!truthy(pages.ptr())) return false;
    const long long n = length(pages.ptr());
    // The last valid index is n - 1. With 10 pages, index 8 may move to 9, while index 9 returns
    // false and leaves the pan and the screen untouched.
    if (plain ? !can_page_forward(i, n) : !qb::lt(idx, py::int_(n - 1))) return false;
    set(c.ctx, kCurrentPageIdx, plain ? py::int_(i + 1) : qb::add(idx, small_int(1)));
  } else {
    if (plain ? !can_page_back(i) : !qb::gt(idx, small_int(0))) return false;
    set(c.ctx, kCurrentPageIdx, plain ? py::int_(i - 1) : qb::sub(idx, small_int(1)));
  }
  set(c.ctx, kComicPanY, small_int(0));
  set(c.ctx, kComicPanFy, zero_float());
  redraw(c);
  return true;
}

void scroll_strip(const Call& c, PyObject* vw, PyObject* vh, bool down) {
  double h;
  // The fallback scrolls by the view height less 60, so a height of 720 moves the strip 660 and
  // keeps 60 pixels of the previous view visible. The sign carries the direction: positive is
  // down.
  const double dist = plain_number(vh, h) ? shoulder_scroll(h) : qb::to_float(qb::sub(vh, py::int_(60)));
  py::object dy = qb::py_float(down ? dist : -dist);
  call_global(gScrollComicWebtoon, c.ctx, dy.ptr(), vw, vh);
  redraw(c);
}

// The same button means a whole page in single-page mode and a strip scroll in webtoon mode. The
// result of turn is dropped here, so unlike a d-pad turn this one leaves kLastComicPageTurn alone.
void shoulder(const Call& c, PyObject* vw, PyObject* vh, bool forward) {
  if (single_page(c)) {
    turn(c, forward);
  } else {
    scroll_strip(c, vw, vh, forward);
  }
}

void zoom_step(const Call& c, PyObject* vw, PyObject* vh, bool in) {
  // The held flag and both time stamps are written before the first step is applied, and both
  // stamps take the same c.ticks, so they agree on when the press began.
  set_bool(c.ctx, in ? kComicZoomInHeld : kComicZoomOutHeld, true);
  set(c.ctx, in ? kComicZoomInStart : kComicZoomOutStart, c.ticks);
  set(c.ctx, kLastBtnZoomTicks, c.ticks);
  py::object level = get(c.ctx, kComicZoomLevel);
  double z;
  py::object target;
  if (plain_number(level.ptr(), z)) {
    target = qb::py_float(in ? zoom_in_target(z) : zoom_out_target(z));
  } else {
    // A level of zero or below is the fitted page and counts as 1.0 here; otherwise multiplying a
    // fit value of -1.0 would give a negative zoom. From fit, one step in gives 1.08.
    py::object cur = qb::gt(level, small_int(0)) ? level : qb::py_float(1.0);
    py::object factor = qb::py_float(1.08);
    if (in) {
      target = qb::mul(cur, factor);
    } else {
      target = qb::steal(PyNumber_TrueDivide(cur.ptr(), factor.ptr()));
      // Snaps to exactly 1.0 at the bottom, so rounding residue cannot leave a page barely
      // enlarged. Stepping out from 1.0 gives about 0.926, which also becomes 1.0.
      if (qb::le(target, qb::py_float(1.001))) target = qb::py_float(1.0);
    }
  }
  call_global(gAdjustComicZoom, c.ctx, target.ptr(), vw, vh);
}

// Decides without changing anything, which lets dpad act on the answer afterwards. A horizontal
// part of zero means NONE, so a press that is vertical after rotation does nothing in either mode.
ComicDpad dpad_action(const Call& c, PyObject* vw, PyObject* log_dx) {
  long long dx = 0;
  const bool plain_dx = qb::exact_int(log_dx, dx);
  if (plain_dx ? dx == 0 : !truthy(qb::steal(PyObject_RichCompare(log_dx, small_int(0), Py_NE)).ptr()))
    return ComicDpad::NONE;
  const bool webtoon = !single_page(c);
  py::object level = get(c.ctx, kComicZoomLevel);
  double z, w;
  if (plain_dx && plain_number(level.ptr(), z) && plain_number(vw, w)) return comic_dpad(webtoon, z, w, dx);
  // Other number types take the runtime's own arithmetic.
  if (webtoon) return qb::gt(level, qb::py_float(1.0)) ? ComicDpad::PAN : ComicDpad::JUMP;
  // Single-page mode pans once the scaled page is more than 5 wider than the view. With a view of
  // 1000, level 1.2 gives 1200 and pans, while 1.004 gives 1004 and still turns pages.
  py::object eff = qb::gt(level, small_int(0)) ? level : qb::py_float(1.0);
  py::object scaled = qb::round(qb::mul(vw, eff));
  if (!qb::le(scaled, qb::add(vw, py::int_(5)))) return ComicDpad::PAN;
  const bool back = plain_dx ? dx < 0 : qb::lt(log_dx, small_int(0));
  return back ? ComicDpad::PAGE_BACK : ComicDpad::PAGE_FORWARD;
}

void dpad(const Call& c, PyObject* vw, PyObject* vh, int p_dx, int p_dy) {
  static PyObject* pan_step = qb::check(PyFloat_FromDouble(25.0));
  py::object log_dx, log_dy;
  // The physical direction is first turned into the reader's own. From here on the sign of log_dx,
  // not the button pressed, says which way to go.
  unpack2(call_method(c.ctx, kRotateReaderDirection, small_int(p_dx), small_int(p_dy)).ptr(), log_dx, log_dy);
  const ComicDpad action = dpad_action(c, vw, log_dx.ptr());
  switch (action) {
    case ComicDpad::NONE:
      return;
    case ComicDpad::PAGE_BACK:
    case ComicDpad::PAGE_FORWARD:
      // The press is the held page-turn's first firing: the repeat waits from here.
      if (turn(c, action == ComicDpad::PAGE_FORWARD)) set(c.ctx, kLastComicPageTurn, c.ticks);
      return;
    case ComicDpad::PAN:
      // The pan is passed on as horizontal only, with 0 for the vertical part and a step of 25.0.
      call_global(gHandleComicPan, kPanStepKeyword, {c.ctx, log_dx, small_int(0), pan_step});
      return redraw(c);
    case ComicDpad::JUMP:
      call_global(gJumpWebtoonPage, c.ctx, log_dx.ptr(), vw, vh);
      set(c.ctx, kLastComicPageTurn, c.ticks);
      return redraw(c);
  }
}

}  // namespace

void press_comic_reader(const Call& c, int btn) {
  py::object vw, vh;
  // The view size is read before the switch because zooming, the shoulders and the d-pad need it.
  unpack2(call_method(c.ctx, kGetReaderViewSize).ptr(), vw, vh);
  switch (btn) {
    case B:
      flip(c.ctx, kShowComicHud);
      return redraw(c);
    case X: return zoom_step(c, vw.ptr(), vh.ptr(), true);
    case A: return zoom_step(c, vw.ptr(), vh.ptr(), false);
    case BACK: return leave_comic(c);
    case Y:
      call_global(gRotateComicReader, c.ctx, c.ticks);
      return;
    case LEFTSHOULDER: return shoulder(c, vw.ptr(), vh.ptr(), false);
    case RIGHTSHOULDER: return shoulder(c, vw.ptr(), vh.ptr(), true);
    // Directions are unit steps with x growing to the right and y growing downwards, given before
    // rotation is applied.
    case DPAD_LEFT: return dpad(c, vw.ptr(), vh.ptr(), -1, 0);
    case DPAD_RIGHT: return dpad(c, vw.ptr(), vh.ptr(), 1, 0);
    case DPAD_UP: return dpad(c, vw.ptr(), vh.ptr(), 0, -1);
    case DPAD_DOWN: return dpad(c, vw.ptr(), vh.ptr(), 0, 1);
    default: return;
  }
}

}  // namespace switchyard
