// The text reader's buttons: the popup and the word cursor take every press while
// they are active; otherwise A and LEFTSTICK enter the cursor and the rest page,
// leave, and step the HUD, the theme and the rotation.
#include "input/core_book_screens.h"
#include "input/reading.h"

namespace switchyard {
namespace {

// Shoulders and d-pad share this path. Left and the left shoulder both send (-1, 0), so they
// behave alike.
void direction(const Call& c, int dx, int dy) {
  call_global(gHandleReaderDirection, c.ctx, small_int(dx), small_int(dy));
  redraw(c);
}

// The new turn is stored and saved before relayout, so the layout runs with the new rotation
// already in the context.
void rotate(const Call& c) {
  set(c.ctx, kReaderRotationIdx, step_mod(get(c.ctx, kReaderRotationIdx).ptr(), 1, 4));
  py::object r = get(c.ctx, kReaderRotationIdx);
  call_global(gWriteReaderRotationIdx, r.ptr());
  relayout(c);
  // Read again after relayout, so the toast names the rotation the context holds at that point.
  r = get(c.ctx, kReaderRotationIdx);
  long long v;
  if (qb::exact_int(r.ptr(), v, 1LL << 60)) {
    const std::string text = rotation_toast(v);
    toast_text(c, qb::steal(PyUnicode_FromStringAndSize(text.data(), text.size())).ptr());
  } else {
    // The index counts quarter turns, so 3 is shown as "Rotate: 270°".
    py::object text = qb::add(qb::add(py::str("Rotate: "), qb::format(qb::mul(r, py::int_(90)))), py::str("\u00b0"));
    toast_text(c, text.ptr());
  }
  redraw(c);
}

}  // namespace

// Changes the index only, wrapping over the number of themes. Saving and redrawing are left to the
// callers: the X button here and theme in the trigger code do both.
void step_theme(const Call& c, long long d) {
  py::object idx = get(c.ctx, kThemeIdx);
  set(c.ctx, kThemeIdx, step_mod(idx.ptr(), d, theme_count()));
}

void press_reader(const Call& c, int btn) {
  // The popup is tested before the cursor, so it gets the press if both flags are set. Each
  // handler takes over completely and nothing below runs.
  if (truthy(get(c.ctx, kShowTypographyPopup).ptr())) return press_typography(c, btn);
  if (truthy(get(c.ctx, kReaderCursorMode).ptr())) return press_word_cursor(c, btn);
  switch (btn) {
    case A:
    case LEFTSTICK:
      return enter_word_cursor(c);
    case LEFTSHOULDER:
      return direction(c, -1, 0);
    case RIGHTSHOULDER:
      return direction(c, 1, 0);
    case BACK:
      // The reading place is saved before the state moves to the library.
      call_global(gSaveCurrentReaderState, c.ctx);
      set(c.ctx, kState, global_ref(gStateBrowse));
      return redraw(c);
    case B:
      flip(c.ctx, kShowHud);
      return redraw(c);
    case X:
      step_theme(c, 1);
      // The index is read back from the context because step_theme returns nothing.
      call_global(gWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
      return redraw(c);
    case Y:
      return rotate(c);
    case DPAD_UP:
      return direction(c, 0, -1);
    case DPAD_DOWN:
      return direction(c, 0, 1);
    case DPAD_LEFT:
      return direction(c, -1, 0);
    case DPAD_RIGHT:
      return direction(c, 1, 0);
    default:
      return;
  }
}

}  // namespace switchyard
