// The trigger axes: each fires once when pulled past the press threshold and re-arms
// only below the release threshold. What it does depends on the screen.
#include "input/core_book_screens.h"
#include "input/reading.h"

namespace switchyard {
namespace {

// Both fallback comparisons are strict, so a value equal to either threshold is BETWEEN. That zone
// changes no latch, which keeps a trigger resting near a threshold from firing repeatedly.
TriggerZone zone_of(PyObject* value) {
  long long v;
  if (qb::exact_int(value, v)) return trigger_zone(v);
  static PyObject* press = qb::check(PyLong_FromLong(kTriggerPress));
  static PyObject* release = qb::check(PyLong_FromLong(kTriggerRelease));
  if (qb::gt(py::handle(value), py::handle(press))) return TriggerZone::PULLED;
  if (qb::lt(py::handle(value), py::handle(release))) return TriggerZone::RELEASED;
  return TriggerZone::BETWEEN;
}

enum class Trigger { L2, R2, OTHER };

// The ids are looked up through sdl and compared as Python objects; this path is used when the
// axis came from the event's attributes.
Trigger trigger_of(PyObject* axis) {
  if (eq(axis, sdl(kSdlControllerAxisTriggerLeft).ptr())) return Trigger::L2;
  if (eq(axis, sdl(kSdlControllerAxisTriggerRight).ptr())) return Trigger::R2;
  return Trigger::OTHER;
}

bool latched(const Call& c, const Name& latch) { return truthy(get(c.ctx, latch).ptr()); }

// The choice starts at the page being read. The d-pad timers and held flags are cleared so that a
// direction held in the comic does not go on repeating in the new screen.
void open_page_select(const Call& c) {
  set(c.ctx, kState, global_ref(gStatePageSelect));
  set(c.ctx, kPageSelectTemp, get(c.ctx, kCurrentPageIdx));
  set(c.ctx, kDpadTimer, small_int(0));
  set(c.ctx, kDpadHorizTimer, small_int(0));
  set_bool(c.ctx, kDpadUpHeld, false);
  set_bool(c.ctx, kDpadDownHeld, false);
  set_bool(c.ctx, kDpadLeftHeld, false);
  set_bool(c.ctx, kDpadRightHeld, false);
  redraw(c);
}

void switch_comic_mode(const Call& c) {
  static const Name kWebtoon("Mode: Webtoon Scroll"), kSingle("Mode: Single Page");
  static PyObject* fit = qb::check(PyFloat_FromDouble(-1.0));
  static PyObject* one = qb::check(PyFloat_FromDouble(1.0));
  static PyObject* zero = qb::check(PyFloat_FromDouble(0.0));
  py::object vw, vh;
  // The view size is taken before the mode flips; its width is needed below to find where the page
  // starts in the strip.
  unpack2(call_method(c.ctx, kGetReaderViewSize).ptr(), vw, vh);
  set(c.ctx, kComicMode, qb::sub(small_int(1), get(c.ctx, kComicMode)));
  // The mode has just gone from 0 to 1 or from 1 to 0, and this reads the new value. Webtoon
  // starts at zoom 1.0, single page at the fit value -1.0, and both start unpanned.
  const bool webtoon = eq(get(c.ctx, kComicMode).ptr(), small_int(1));
  set(c.ctx, kComicZoomLevel, webtoon ? one : fit);
  set(c.ctx, kComicPanX, small_int(0));
  set(c.ctx, kComicPanY, small_int(0));
  set(c.ctx, kComicPanFx, zero);
  set(c.ctx, kComicPanFy, zero);
  if (webtoon) {
    // The strip begins at the top of the page that was open, so changing mode keeps the reader's
    // place. The last scroll position is set to the same value, so the two start out equal.
    py::object top = call_global(gGetPageCumY, c.ctx, get(c.ctx, kCurrentPageIdx).ptr(), vw.ptr());
    set(c.ctx, kComicScrollY, qb::py_float(qb::to_float(top)));
    set(c.ctx, kLastComicScrollY, get(c.ctx, kComicScrollY));
    toast(c, kWebtoon);
  } else {
    toast(c, kSingle);
  }
  redraw(c);
}

void comic_reader(const Call& c, Trigger t, TriggerZone z) {
  const Name& latch = t == Trigger::L2 ? kL2Pressed : kR2Pressed;
  // The latch is set before the action, so further motion events from the same pull find it set
  // and do nothing. They fall through to the release test, which does not match either.
  if (z == TriggerZone::PULLED && !latched(c, latch)) {
    set_bool(c.ctx, latch, true);
    if (t == Trigger::L2) return open_page_select(c);
    return switch_comic_mode(c);
  }
  if (z == TriggerZone::RELEASED) set_bool(c.ctx, latch, false);
}

// Either trigger returns to the comic without jumping, but only when neither latch is set. The L2
// pull that opened this screen is still latched, so it must be released before a new pull can
// close it. Setting both latches on the way out keeps that closing pull from acting again in the
// comic reader.
void page_select(const Call& c, TriggerZone z) {
  if (z == TriggerZone::PULLED && !latched(c, kL2Pressed) && !latched(c, kR2Pressed)) {
    set_bool(c.ctx, kL2Pressed, true);
    set_bool(c.ctx, kR2Pressed, true);
    set(c.ctx, kState, global_ref(gStateComicReader));
    call_method(get(c.ctx, kComicThumbManager).ptr(), kCancelPending);
    return redraw(c);
  }
  if (z == TriggerZone::RELEASED) {
    set_bool(c.ctx, kL2Pressed, false);
    set_bool(c.ctx, kR2Pressed, false);
  }
}

// The library, favourites and flashcards step the colour theme, except while a
// flashcard deletion awaits its confirmation.
bool theme_screen(const Call& c, PyObject* state) {
  if (!is_state(state, gStateBrowse) && !is_state(state, gStateFavourites) && !is_state(state, gStateFlashcards))
    return false;
  // None means no deletion is pending. The test covers the three screens alike, not just the
  // flashcards.
  return get(c.ctx, kFlashcardDeleteConfirm).ptr() == Py_None;
}

// The step comes first so that the saved index is the new one.
void theme(const Call& c, long long d) {
  step_theme(c, d);
  call_global(gWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
  redraw(c);
}

void other_l2(const Call& c, PyObject* state) {
  if (is_state(state, gStateReader)) {
    // Closing the popup with L2 abandons its changes: the snapshot is restored and laid out before
    // the flag is cleared, and then the table of contents opens as it would without the popup.
    if (truthy(get(c.ctx, kShowTypographyPopup).ptr())) {
      // Back to the snapshot, laid out in full; the table of contents redraws.
      typography_restore(c);
      relayout(c);
      set_bool(c.ctx, kShowTypographyPopup, false);
    }
    return open_toc(c);
  }
  // L2 goes back to the text from both screens, whatever source the image view recorded.
  if (is_state(state, gStateToc) || is_state(state, gStateImageView)) {
    set(c.ctx, kState, global_ref(gStateReader));
    return redraw(c);
  }
  if (theme_screen(c, state)) theme(c, -1);
}

// In the text reader R2 alternates: it opens the typography popup, and a second pull while it is
// open saves, whereas L2 restores.
void other_r2(const Call& c, PyObject* state) {
  if (is_state(state, gStateReader)) {
    if (truthy(get(c.ctx, kShowTypographyPopup).ptr())) {
      typography_save(c);
    } else {
      typography_open(c);
    }
    return redraw(c);
  }
  if (theme_screen(c, state)) theme(c, 1);
}

}  // namespace

void axis_motion(const Call& c, PyObject* event, const AxisFields* fields) {
  // Read in place the members cost nothing; otherwise they are read as the event's
  // attributes, the axis compared with the binding's ids once the screen is known.
  py::object axis, value;
  // A null fields pointer means the event has to be read through its Python attributes. Both
  // objects stay null otherwise, so nothing may use them without testing fields first.
  if (!fields) {
    py::object caxis = get(event, kCaxis);
    axis = get(caxis.ptr(), kAxis);
    value = get(caxis.ptr(), kValue);
  }
  // Trigger and zone are lambdas so that the work happens on demand: the zone is not computed for
  // an axis that turns out to be neither trigger.
  auto trigger = [&] {
    if (!fields) return trigger_of(axis.ptr());
    if (fields->axis == fields->trigger_left) return Trigger::L2;
    return fields->axis == fields->trigger_right ? Trigger::R2 : Trigger::OTHER;
  };
  auto zone = [&] { return fields ? trigger_zone(fields->value) : zone_of(value.ptr()); };
  py::object state = get(c.ctx, kState);
  if (is_state(state.ptr(), gStateComicReader)) {
    const Trigger t = trigger();
    if (t != Trigger::OTHER) comic_reader(c, t, zone());
    return;
  }
  if (is_state(state.ptr(), gStatePageSelect)) {
    // Which trigger moved does not matter on this screen, so page_select is given only the zone.
    if (trigger() != Trigger::OTHER) page_select(c, zone());
    return;
  }
  const Trigger t = trigger();
  if (t == Trigger::OTHER) return;
  // On the remaining screens each trigger has its own latch, so holding one does not block the
  // other.
  const Name& latch = t == Trigger::L2 ? kL2Pressed : kR2Pressed;
  const TriggerZone z = zone();
  if (z == TriggerZone::PULLED) {
    // The trigger is still held from an earlier pull. The latch is shared with the comic screens,
    // so a pull that changed the screen does not fire again on the new one.
    if (latched(c, latch)) return;
    set_bool(c.ctx, latch, true);
    return t == Trigger::L2 ? other_l2(c, state.ptr()) : other_r2(c, state.ptr());
  }
  // Reached for RELEASED and BETWEEN, but only RELEASED re-arms; in between, the latch keeps its
  // value.
  if (z == TriggerZone::RELEASED) set_bool(c.ctx, latch, false);
}

}  // namespace switchyard
