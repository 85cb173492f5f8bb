// route_events: the frame's events by type, quit and Escape, controller hot-plug,
// button release, and the order in which a button press is tested.
#include "input/router.h"

namespace sy {
namespace {

// SDL's names, looked up on the binding at each use.
const Name kQuit("SDL_QUIT"), kKeyDown("SDL_KEYDOWN"), kAdded("SDL_CONTROLLERDEVICEADDED"),
    kRemoved("SDL_CONTROLLERDEVICEREMOVED"), kAxis("SDL_CONTROLLERAXISMOTION"),
    kButtonDown("SDL_CONTROLLERBUTTONDOWN"), kButtonUp("SDL_CONTROLLERBUTTONUP"), kEscape("SDLK_ESCAPE");
const Name kIsGameController("SDL_IsGameController"), kOpen("SDL_GameControllerOpen"),
    kGetJoystick("SDL_GameControllerGetJoystick"), kInstanceId("SDL_JoystickInstanceID"),
    kClose("SDL_GameControllerClose");
// Event members.
const Name kType("type"), kKey("key"), kKeysym("keysym"), kSym("sym"), kCdevice("cdevice"), kWhich("which"),
    kCbutton("cbutton"), kButton("button");
// Context fields.
const Name kState("state"), kRunning("running"), kControllers("controllers"),
    kDeleteConfirm("flashcard_delete_confirm"), kUpHeld("dpad_up_held"), kDownHeld("dpad_down_held"),
    kLeftHeld("dpad_left_held"), kRightHeld("dpad_right_held"), kZoomInHeld("comic_zoom_in_held"),
    kZoomOutHeld("comic_zoom_out_held");
const Name kAppend("append"), kRemove("remove");
// Engine operations (module globals).
const Name kSaveReader("save_current_reader_state"), kSaveComic("save_comic_progress"), kCloseComic("close_comic");

bool type_is(PyObject* type, const Name& sdl_name) { return eq(type, sdl(sdl_name).ptr()); }

// A button value as an id of core_buttons.h, or kNoButton when it equals none.
int button_id(PyObject* v) {
  long long b;
  if (PyLong_Check(v)) {
    int overflow = 0;
    b = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (b == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow) return kNoButton;
  } else if (PyFloat_Check(v)) {
    double d = PyFloat_AS_DOUBLE(v);
    if (!(d >= 0.0 && d <= DPAD_RIGHT) || d != static_cast<double>(static_cast<long long>(d))) return kNoButton;
    b = static_cast<long long>(d);
  } else {
    return kNoButton;
  }
  return b >= A && b <= DPAD_RIGHT ? static_cast<int>(b) : kNoButton;
}

int event_button(PyObject* event) { return button_id(get(get(event, kCbutton).ptr(), kButton).ptr()); }

// Quit and Escape: the open book is saved, the main loop told to end. Over the quit
// confirmation the book is the one of the screen beneath it.
void quit(const Call& c) {
  static const Name kBeforeQuit("state_before_quit");
  py::object state = get(c.ctx, kState);
  if (is_state(state.ptr(), kStateQuitConfirm)) state = get(c.ctx, kBeforeQuit);
  leave_book(c, state.ptr());
  set(c.ctx, kRunning, Py_False);
}

void controller_added(const Call& c, PyObject* event) {
  py::object index = get(get(event, kCdevice).ptr(), kWhich);
  if (!truthy(call(sdl(kIsGameController).ptr(), index.ptr()).ptr())) return;
  py::object handle = call(sdl(kOpen).ptr(), index.ptr());
  if (!truthy(handle.ptr())) return;
  call_method(get(c.ctx, kControllers).ptr(), kAppend, handle.ptr());
}

void controller_removed(const Call& c, PyObject* event) {
  py::object id = get(get(event, kCdevice).ptr(), kWhich);
  // A copy: handles are removed from the list during the walk.
  py::object handles = qb::steal(PySequence_List(get(c.ctx, kControllers).ptr()));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(handles.ptr()); ++i) {
    PyObject* handle = PyList_GET_ITEM(handles.ptr(), i);
    py::object joystick = call(sdl(kGetJoystick).ptr(), handle);
    if (!truthy(joystick.ptr())) continue;
    if (!eq(call(sdl(kInstanceId).ptr(), joystick.ptr()).ptr(), id.ptr())) continue;
    call(sdl(kClose).ptr(), handle);
    call_method(get(c.ctx, kControllers).ptr(), kRemove, handle);
  }
}

void button_down(const Call& c, PyObject* event) {
  int btn = event_button(event);
  if (get(c.ctx, kDeleteConfirm).ptr() != Py_None) return press_delete_confirm(c, btn);
  if (btn == START) return press_start(c);
  py::object state_o = get(c.ctx, kState);
  PyObject* state = state_o.ptr();
  if (is_state(state, kStateQuitConfirm)) return press_quit_confirm(c, btn);
  if (is_state(state, kStateFormatFilter)) return press_format_filter(c, btn);
  if (is_state(state, kStateAbout)) return press_about(c, btn);
  if (is_dpad(btn)) press_dpad(c, state, btn);
  // The screen chain; the d-pad step never changes the screen.
  if (is_state(state, kStateBrowse)) return press_browse(c, btn);
  if (is_state(state, kStateComicReader)) return press_comic_reader(c, btn);
  if (is_state(state, kStatePageSelect)) return press_page_select(c, btn);
  if (is_state(state, kStateReader)) return press_reader(c, btn);
  if (is_state(state, kStateFavourites)) return press_favourites(c, btn);
  if (is_state(state, kStateFlashcards)) return press_flashcards(c, btn);
  if (is_state(state, kStateToc)) return press_toc(c, btn);
  if (is_state(state, kStateImageView)) return press_image_view(c, btn);
}

void button_up(const Call& c, PyObject* event) {
  const Name* flag = nullptr;
  switch (event_button(event)) {
    case DPAD_UP: flag = &kUpHeld; break;
    case DPAD_DOWN: flag = &kDownHeld; break;
    case DPAD_LEFT: flag = &kLeftHeld; break;
    case DPAD_RIGHT: flag = &kRightHeld; break;
    case X: flag = &kZoomInHeld; break;
    case A: flag = &kZoomOutHeld; break;
    default: return;
  }
  set(c.ctx, *flag, Py_False);
}

// One event; false when the call is to end here (quit, Escape).
bool route_one(const Call& c, PyObject* event) {
  py::object type_o = get(event, kType);
  PyObject* type = type_o.ptr();
  if (type_is(type, kQuit)) {
    quit(c);
    return false;
  }
  if (type_is(type, kKeyDown)) {
    py::object sym = get(get(get(event, kKey).ptr(), kKeysym).ptr(), kSym);
    if (!eq(sym.ptr(), sdl(kEscape).ptr())) return true;
    quit(c);
    return false;
  }
  if (type_is(type, kAdded)) {
    controller_added(c, event);
  } else if (type_is(type, kRemoved)) {
    controller_removed(c, event);
  } else if (type_is(type, kAxis)) {
    axis_motion(c, event);
  } else if (type_is(type, kButtonDown)) {
    button_down(c, event);
  } else if (type_is(type, kButtonUp)) {
    button_up(c, event);
  }
  return true;
}

}  // namespace

void leave_book(const Call& c, PyObject* state) {
  if (is_state(state, kStateReader) || is_state(state, kStateToc) || is_state(state, kStateImageView)) {
    call_global(kSaveReader, c.ctx);
  } else if (is_state(state, kStateComicReader) || is_state(state, kStatePageSelect)) {
    call_global(kSaveComic, c.ctx);
    call_global(kCloseComic, c.ctx);
  }
}

void route_events(PyObject* ctx, PyObject* events, PyObject* ticks) {
  Call c{ctx, ticks};
  if (PyList_CheckExact(events) && PyList_GET_SIZE(events) == 0) return;  // the usual frame
  py::object it = qb::steal(PyObject_GetIter(events));
  for (;;) {
    PyObject* e = PyIter_Next(it.ptr());
    if (!e) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return;
    }
    py::object event = qb::steal(e);
    if (!route_one(c, e)) return;
  }
}

}  // namespace sy
