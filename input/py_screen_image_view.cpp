// The image view's buttons: previous and next image with wrap-around, zoom toggle,
// quarter turns, the HUD, the way back, and panning while enlarged.
#include "input/reading.h"

namespace switchyard {

const Name kSourceToc("toc");

namespace {

// The value -1.0 stands for "fit to the view"; fitted and pan treat any zoom of zero or below that
// way.
PyObject* fit() {
  static PyObject* v = qb::check(PyFloat_FromDouble(-1.0));
  return v;
}

void step_image(const Call& c, long long d, long long total) {
  // Without images there is no valid index to step to, and the count is used as a modulus below.
  // With 3 images, stepping back from 0 gives 2.
  if (total <= 0) return;
  set(c.ctx, kCurrentImageIdx, step_mod(get(c.ctx, kCurrentImageIdx).ptr(), d, total));
  reset_image_view(c);
  redraw(c);
}

bool fitted(PyObject* zoom) {
  // Exact floats are compared directly; other number types go through Python's comparison, with
  // the same limit of 0.
  if (PyFloat_CheckExact(zoom)) return PyFloat_AS_DOUBLE(zoom) <= 0;
  return qb::le(zoom, small_int(0));
}

// Switches between fit and 1.5. The pan is zeroed in both directions, so enlarging starts from the
// centred offset and not from an old one.
void toggle_zoom(const Call& c) {
  static PyObject* enlarged = qb::check(PyFloat_FromDouble(1.5));
  set(c.ctx, kImageZoom, fitted(get(c.ctx, kImageZoom).ptr()) ? enlarged : fit());
  set(c.ctx, kImagePanX, small_int(0));
  set(c.ctx, kImagePanY, small_int(0));
  redraw(c);
}

// The rotation is a count of quarter turns, 0 to 3, so a turn from 3 returns to 0. Zoom and pan
// are reset along with it.
void rotate(const Call& c) {
  set(c.ctx, kImageRotation, step_mod(get(c.ctx, kImageRotation).ptr(), 1, 4));
  reset_image_view(c);
  redraw(c);
}

void leave(const Call& c) {
  // When the view was opened from the table of contents, its image selection follows to the image
  // now shown, which may differ from the one opened.
  if (eq(get(c.ctx, kImageViewSource).ptr(), kSourceToc.key())) {
    set(c.ctx, kState, global_ref(gStateToc));
    set(c.ctx, kTocImgSelIndex, get(c.ctx, kCurrentImageIdx));
  } else {
    set(c.ctx, kState, global_ref(gStateReader));
  }
  redraw(c);
}

// Each button moves the offset by 60 pixels against its own direction.
void pan(const Call& c, const Name& field, bool add) {
  py::object zoom = get(c.ctx, kImageZoom);
  const bool enlarged = PyFloat_CheckExact(zoom.ptr()) ? PyFloat_AS_DOUBLE(zoom.ptr()) > 0 : qb::gt(zoom, small_int(0));
  // A fitted image has nothing to pan, so the press is ignored without a redraw.
  if (!enlarged) return;
  static PyObject* step = qb::check(PyLong_FromLong(60));
  py::object v = get(c.ctx, field);
  set(c.ctx, field, add ? qb::add(v, step) : qb::sub(v, step));
  redraw(c);
}

}  // namespace

// Rotation is deliberately outside this reset: rotate calls it right after setting the new turn,
// and open_image_view clears the turn itself. It does not redraw either; callers do.
void reset_image_view(const Call& c) {
  set(c.ctx, kImageZoom, fit());
  set(c.ctx, kImagePanX, small_int(0));
  set(c.ctx, kImagePanY, small_int(0));
}

void press_image_view(const Call& c, int btn) {
  const long long total = length(get(c.ctx, kBookImages).ptr());
  switch (btn) {
    case LEFTSHOULDER: return step_image(c, -1, total);
    case RIGHTSHOULDER: return step_image(c, 1, total);
    case X: return toggle_zoom(c);
    case Y: return rotate(c);
    case B:
      flip(c.ctx, kShowHud);
      return redraw(c);
    case A:
    case BACK: return leave(c);
    case DPAD_UP: return pan(c, kImagePanY, true);
    case DPAD_DOWN: return pan(c, kImagePanY, false);
    case DPAD_LEFT: return pan(c, kImagePanX, true);
    case DPAD_RIGHT: return pan(c, kImagePanX, false);
    default: return;
  }
}

}  // namespace switchyard
