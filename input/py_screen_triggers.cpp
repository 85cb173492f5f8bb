// The trigger axes: each fires once when pulled past the press threshold and re-arms
// only below the release threshold. What it does depends on the screen.
#include "input/core_book_screens.h"
#include "input/reading.h"

namespace switchyard {
namespace {

const Name kCaxis("caxis"), kAxisMember("axis"), kValue("value"), kL2("l2_pressed"), kR2("r2_pressed"),
    kTriggerLeft("SDL_CONTROLLER_AXIS_TRIGGERLEFT"), kTriggerRight("SDL_CONTROLLER_AXIS_TRIGGERRIGHT"),
    kTemp("page_select_temp"), kDpadTimer("dpad_timer"), kDpadHorizTimer("dpad_horiz_timer"),
    kUpHeld("dpad_up_held"), kDownHeld("dpad_down_held"), kLeftHeld("dpad_left_held"),
    kRightHeld("dpad_right_held"), kMode("comic_mode"), kZoom("comic_zoom_level"), kPanX("comic_pan_x"),
    kPanY("comic_pan_y"), kPanFx("comic_pan_fx"), kPanFy("comic_pan_fy"), kScrollY("comic_scroll_y"),
    kLastScrollY("last_comic_scroll_y"), kCumY("get_page_cum_y"), kDeleteConfirm("flashcard_delete_confirm");

TriggerZone zone_of(PyObject* value) {
  long long v;
  if (qb::exact_int(value, v)) return trigger_zone(v);
  static PyObject* press = PyLong_FromLong(kTriggerPress);
  static PyObject* release = PyLong_FromLong(kTriggerRelease);
  if (qb::gt(py::handle(value), py::handle(press))) return TriggerZone::PULLED;
  if (qb::lt(py::handle(value), py::handle(release))) return TriggerZone::RELEASED;
  return TriggerZone::BETWEEN;
}

enum class Trigger { L2, R2, OTHER };

Trigger trigger_of(PyObject* axis) {
  if (eq(axis, sdl(kTriggerLeft).ptr())) return Trigger::L2;
  if (eq(axis, sdl(kTriggerRight).ptr())) return Trigger::R2;
  return Trigger::OTHER;
}

bool latched(const Call& c, const Name& latch) { return truthy(get(c.ctx, latch).ptr()); }

void open_page_select(const Call& c) {
  set(c.ctx, kState, global_ref(kStatePageSelect));
  set(c.ctx, kTemp, get(c.ctx, kCurrentPageIdx));
  set(c.ctx, kDpadTimer, small_int(0));
  set(c.ctx, kDpadHorizTimer, small_int(0));
  set_bool(c.ctx, kUpHeld, false);
  set_bool(c.ctx, kDownHeld, false);
  set_bool(c.ctx, kLeftHeld, false);
  set_bool(c.ctx, kRightHeld, false);
  redraw(c);
}

void switch_comic_mode(const Call& c) {
  static const Name kWebtoon("Mode: Webtoon Scroll"), kSingle("Mode: Single Page");
  static PyObject* fit = PyFloat_FromDouble(-1.0);
  static PyObject* one = PyFloat_FromDouble(1.0);
  static PyObject* zero = PyFloat_FromDouble(0.0);
  py::object vw, vh;
  unpack2(call_method(c.ctx, kGetViewSize).ptr(), vw, vh);
  set(c.ctx, kMode, qb::sub(small_int(1), get(c.ctx, kMode)));
  const bool webtoon = eq(get(c.ctx, kMode).ptr(), small_int(1));
  set(c.ctx, kZoom, webtoon ? one : fit);
  set(c.ctx, kPanX, small_int(0));
  set(c.ctx, kPanY, small_int(0));
  set(c.ctx, kPanFx, zero);
  set(c.ctx, kPanFy, zero);
  if (webtoon) {
    py::object top = call_global(kCumY, c.ctx, get(c.ctx, kCurrentPageIdx).ptr(), vw.ptr());
    set(c.ctx, kScrollY, qb::py_float(qb::to_float(top)));
    set(c.ctx, kLastScrollY, get(c.ctx, kScrollY));
    toast(c, kWebtoon);
  } else {
    toast(c, kSingle);
  }
  redraw(c);
}

void comic_reader(const Call& c, Trigger t, TriggerZone z) {
  const Name& latch = t == Trigger::L2 ? kL2 : kR2;
  if (z == TriggerZone::PULLED && !latched(c, latch)) {
    set_bool(c.ctx, latch, true);
    if (t == Trigger::L2) return open_page_select(c);
    return switch_comic_mode(c);
  }
  if (z == TriggerZone::RELEASED) set_bool(c.ctx, latch, false);
}

void page_select(const Call& c, TriggerZone z) {
  static const Name kCancelPendingName("cancel_pending");
  if (z == TriggerZone::PULLED && !latched(c, kL2) && !latched(c, kR2)) {
    set_bool(c.ctx, kL2, true);
    set_bool(c.ctx, kR2, true);
    set(c.ctx, kState, global_ref(kStateComicReader));
    call_method(get(c.ctx, kThumbManager).ptr(), kCancelPendingName);
    return redraw(c);
  }
  if (z == TriggerZone::RELEASED) {
    set_bool(c.ctx, kL2, false);
    set_bool(c.ctx, kR2, false);
  }
}

// The library, favourites and flashcards step the colour theme, except while a
// flashcard deletion awaits its confirmation.
bool theme_screen(const Call& c, PyObject* state) {
  if (!is_state(state, kStateBrowse) && !is_state(state, kStateFavourites) && !is_state(state, kStateFlashcards))
    return false;
  return get(c.ctx, kDeleteConfirm).ptr() == Py_None;
}

void theme(const Call& c, long long d) {
  step_theme(c, d);
  call_global(kWriteThemeIdx, get(c.ctx, kThemeIdx).ptr());
  redraw(c);
}

void other_l2(const Call& c, PyObject* state) {
  if (is_state(state, kStateReader)) {
    if (truthy(get(c.ctx, kShowPopup).ptr())) {
      // Back to the snapshot, laid out in full; the table of contents redraws.
      typography_restore(c);
      relayout(c);
      set_bool(c.ctx, kShowPopup, false);
    }
    return open_toc(c);
  }
  if (is_state(state, kStateToc) || is_state(state, kStateImageView)) {
    set(c.ctx, kState, global_ref(kStateReader));
    return redraw(c);
  }
  if (theme_screen(c, state)) theme(c, -1);
}

void other_r2(const Call& c, PyObject* state) {
  if (is_state(state, kStateReader)) {
    if (truthy(get(c.ctx, kShowPopup).ptr())) {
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
  if (!fields) {
    py::object caxis = get(event, kCaxis);
    axis = get(caxis.ptr(), kAxisMember);
    value = get(caxis.ptr(), kValue);
  }
  auto trigger = [&] {
    if (!fields) return trigger_of(axis.ptr());
    if (fields->axis == fields->trigger_left) return Trigger::L2;
    return fields->axis == fields->trigger_right ? Trigger::R2 : Trigger::OTHER;
  };
  auto zone = [&] { return fields ? trigger_zone(fields->value) : zone_of(value.ptr()); };
  py::object state = get(c.ctx, kState);
  if (is_state(state.ptr(), kStateComicReader)) {
    const Trigger t = trigger();
    if (t != Trigger::OTHER) comic_reader(c, t, zone());
    return;
  }
  if (is_state(state.ptr(), kStatePageSelect)) {
    if (trigger() != Trigger::OTHER) page_select(c, zone());
    return;
  }
  const Trigger t = trigger();
  if (t == Trigger::OTHER) return;
  const Name& latch = t == Trigger::L2 ? kL2 : kR2;
  const TriggerZone z = zone();
  if (z == TriggerZone::PULLED) {
    if (latched(c, latch)) return;
    set_bool(c.ctx, latch, true);
    return t == Trigger::L2 ? other_l2(c, state.ptr()) : other_r2(c, state.ptr());
  }
  if (z == TriggerZone::RELEASED) set_bool(c.ctx, latch, false);
}

}  // namespace switchyard
