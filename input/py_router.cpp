// route_events: the frame's events by type, quit and Escape, controller hot-plug,
// button release, and the order in which a button press is tested.
#include <cstdint>
#include <cstring>

#include "input/router.h"

namespace switchyard {
namespace {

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

// Where the binding's SDL_Event structure keeps the members the router reads, taken
// from the structure's own field descriptors.
struct Layout {
  PyObject* cls = nullptr;  // the structure type this describes (held)
  bool ok = false;
  Py_ssize_t size = 0, type = 0, button = 0, which = 0, sym = 0, axis = 0, value = 0;
};

// A field descriptor's offset or size as a C integer; what is no such integer raises,
// and the layout is then not used.
Py_ssize_t ssize_attr(PyObject* o, const char* name) {
  const Py_ssize_t v = PyLong_AsSsize_t(qb::steal(PyObject_GetAttrString(o, name)).ptr());
  if (v == -1 && PyErr_Occurred()) qb::throw_py();
  return v;
}

// cls.member's offset; true when its size is want_size (any size for want_size < 0).
bool field_at(PyObject* cls, const char* member, Py_ssize_t want_size, Py_ssize_t* offset) {
  py::object f = qb::steal(PyObject_GetAttrString(cls, member));
  *offset = ssize_attr(f.ptr(), "offset");
  const Py_ssize_t size = ssize_attr(f.ptr(), "size");
  return want_size < 0 || size == want_size;
}

Layout make_layout(PyObject* event_cls) {
  Layout l;
  l.cls = event_cls;
  Py_INCREF(event_cls);
  bool ok = false;
  try {
    py::object sdl2 = py::reinterpret_borrow<py::object>(global_ref(gSdl2));
    Py_ssize_t base = 0, inner = 0, keysym = 0;
    ok = field_at(event_cls, "type", 4, &l.type);
    ok = field_at(event_cls, "cbutton", -1, &base) && ok;
    ok = field_at(sdl2.attr("SDL_ControllerButtonEvent").ptr(), "button", 1, &inner) && ok;
    l.button = base + inner;
    ok = field_at(event_cls, "cdevice", -1, &base) && ok;
    ok = field_at(sdl2.attr("SDL_ControllerDeviceEvent").ptr(), "which", 4, &inner) && ok;
    l.which = base + inner;
    ok = field_at(event_cls, "key", -1, &base) && ok;
    ok = field_at(sdl2.attr("SDL_KeyboardEvent").ptr(), "keysym", -1, &keysym) && ok;
    ok = field_at(sdl2.attr("SDL_Keysym").ptr(), "sym", 4, &inner) && ok;
    l.sym = base + keysym + inner;
    ok = field_at(event_cls, "caxis", -1, &base) && ok;
    ok = field_at(sdl2.attr("SDL_ControllerAxisEvent").ptr(), "axis", 1, &inner) && ok;
    l.axis = base + inner;
    ok = field_at(sdl2.attr("SDL_ControllerAxisEvent").ptr(), "value", 2, &inner) && ok;
    l.value = base + inner;
    l.size = PyLong_AsSsize_t(py::module_::import("ctypes").attr("sizeof")(py::handle(event_cls)).ptr());
    if (l.size == -1 && PyErr_Occurred()) qb::throw_py();
  } catch (py::error_already_set&) {
    ok = false;  // the error is taken with the exception: none is left set
  }
  l.ok = ok && l.size >= l.sym + 4 && l.size >= l.value + 2;
  return l;
}

// What the router compares events with, taken from the binding: the event types and
// Escape's key code (exact ints), and where SDL_Event keeps the members read. Kept
// while neither this module's dict (the `sdl2` global) nor the binding's dict has
// changed: the values are then those a lookup at the moment of use would give.
enum Kind {
  kKindQuit, kKindKeyDown, kKindAdded, kKindRemoved, kKindAxis, kKindDown, kKindUp, kKindEscape,
  kKindTriggerLeft, kKindTriggerRight, kKinds
};
const Name* const kKindNames[kKinds] = {
    &kSdlQuit, &kSdlKeydown, &kSdlControllerDeviceAdded, &kSdlControllerDeviceRemoved,
    &kSdlControllerAxisMotion, &kSdlControllerButtonDown, &kSdlControllerButtonUp, &kSdlkEscape,
    &kSdlControllerAxisTriggerLeft, &kSdlControllerAxisTriggerRight};

struct Binding {
  bool ints = false;          // every value below is valid
  long long value[kKinds] = {};
  const Layout* layout = nullptr;  // null: events are read through their attributes
};

const Binding& binding() {
  static Binding b;
  static Layout layout;
  static uint64_t module_version = 0, sdl_version = 0;
  static PyObject* sdl_dict = nullptr;  // valid while the module dict is unchanged
  static PyObject* const mdict = qb::module_dict().ptr();  // the module's, held for the process
  if (sdl_dict && dict_version(mdict) == module_version && dict_version(sdl_dict) == sdl_version) return b;
  b = Binding();
  sdl_dict = nullptr;
  PyObject* sdl2 = global_ref(gSdl2);
  if (PyModule_CheckExact(sdl2)) {
    PyObject* d = PyModule_GetDict(sdl2);
    b.ints = true;
    for (int k = 0; k < kKinds; ++k) {
      PyObject* v = PyDict_GetItemWithError(d, kKindNames[k]->key());
      if (!v && PyErr_Occurred()) throw py::error_already_set();
      int overflow = 0;
      if (!v || !PyLong_CheckExact(v)) {
        b.ints = false;
        break;
      }
      b.value[k] = PyLong_AsLongLongAndOverflow(v, &overflow);
      if (overflow) b.ints = false;
    }
    PyObject* cls = PyDict_GetItemWithError(d, kSdlEvent.key());
    if (!cls && PyErr_Occurred()) throw py::error_already_set();
    if (cls && PyType_Check(cls)) {
      if (cls != layout.cls) {
        Py_XDECREF(layout.cls);
        layout = make_layout(cls);
      }
      if (layout.ok) b.layout = &layout;
    }
    if (!b.ints) b.layout = nullptr;
    sdl_dict = d;
    module_version = dict_version(mdict);
    sdl_version = dict_version(d);
  }
  return b;
}

// One event, read in place when it is the binding's own SDL_Event structure (the
// members come out as the binding gives them), else through its attributes.
class Event {
 public:
  Event(PyObject* obj, const Binding& binding) : obj_(obj), binding_(binding) {
    const Layout* layout = binding.layout;
    if (layout && Py_TYPE(obj) == reinterpret_cast<PyTypeObject*>(layout->cls)) {
      if (PyObject_GetBuffer(obj, &view_, PyBUF_SIMPLE) == 0) {
        if (view_.len >= layout->size) {
          raw_ = static_cast<const unsigned char*>(view_.buf);
          layout_ = layout;
        } else {
          PyBuffer_Release(&view_);
        }
      } else {
        PyErr_Clear();
      }
    }
  }
  ~Event() {
    if (raw_) PyBuffer_Release(&view_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  PyObject* obj() const { return obj_; }
  // event.type == sdl2.<the kind's name>
  bool type_is(Kind k) {
    if (raw_) return u32(layout_->type) == binding_.value[k];
    if (!type_) type_ = get(obj_, kType);
    return eq(type_.ptr(), sdl(*kKindNames[k]).ptr());
  }
  // event.cbutton.button, as a button id.
  int button() {
    if (!raw_) return button_id(get(get(obj_, kCbutton).ptr(), kButton).ptr());
    unsigned b = raw_[layout_->button];
    return b <= DPAD_RIGHT ? static_cast<int>(b) : kNoButton;
  }
  // event.cdevice.which
  py::object which() {
    if (!raw_) return get(get(obj_, kCdevice).ptr(), kWhich);
    return qb::steal(PyLong_FromLong(i32(layout_->which)));
  }
  // event.caxis.axis and .value with the binding's trigger ids; null when not read in place.
  const AxisFields* axis() {
    if (!raw_) return nullptr;
    axis_.axis = raw_[layout_->axis];
    int16_t v;
    std::memcpy(&v, raw_ + layout_->value, sizeof v);
    axis_.value = v;
    axis_.trigger_left = binding_.value[kKindTriggerLeft];
    axis_.trigger_right = binding_.value[kKindTriggerRight];
    return &axis_;
  }
  // event.key.keysym.sym == sdl2.SDLK_ESCAPE
  bool escape() {
    if (!raw_) return eq(get(get(get(obj_, kKey).ptr(), kKeysym).ptr(), kSym).ptr(), sdl(kSdlkEscape).ptr());
    return i32(layout_->sym) == binding_.value[kKindEscape];
  }

 private:
  uint32_t u32(Py_ssize_t off) const {
    uint32_t v;
    std::memcpy(&v, raw_ + off, sizeof v);
    return v;
  }
  int32_t i32(Py_ssize_t off) const {
    int32_t v;
    std::memcpy(&v, raw_ + off, sizeof v);
    return v;
  }

  PyObject* obj_;
  const Binding& binding_;
  const unsigned char* raw_ = nullptr;
  const Layout* layout_ = nullptr;
  Py_buffer view_;
  py::object type_;
  AxisFields axis_;
};

// Quit and Escape: the open book is saved, the main loop told to end. Over the quit
// confirmation the book is the one of the screen beneath it.
void quit(const Call& c) {
  py::object state = get(c.ctx, kState);
  if (is_state(state.ptr(), gStateQuitConfirm)) state = get(c.ctx, kStateBeforeQuit);
  leave_book(c, state.ptr());
  set(c.ctx, kRunning, Py_False);
}

void controller_added(const Call& c, Event& event) {
  py::object index = event.which();
  if (!truthy(call(sdl(kSdlIsGameController).ptr(), index.ptr()).ptr())) return;
  py::object handle = call(sdl(kSdlGameControllerOpen).ptr(), index.ptr());
  if (!truthy(handle.ptr())) return;
  call_method(get(c.ctx, kControllers).ptr(), kAppend, handle.ptr());
}

void controller_removed(const Call& c, Event& event) {
  py::object id = event.which();
  // A copy: handles are removed from the list during the walk.
  py::object handles = qb::steal(PySequence_List(get(c.ctx, kControllers).ptr()));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(handles.ptr()); ++i) {
    PyObject* handle = PyList_GET_ITEM(handles.ptr(), i);
    py::object joystick = call(sdl(kSdlGameControllerGetJoystick).ptr(), handle);
    if (!truthy(joystick.ptr())) continue;
    if (!eq(call(sdl(kSdlJoystickInstanceId).ptr(), joystick.ptr()).ptr(), id.ptr())) continue;
    call(sdl(kSdlGameControllerClose).ptr(), handle);
    call_method(get(c.ctx, kControllers).ptr(), kRemove, handle);
  }
}

void button_down(const Call& c, int btn) {
  if (get(c.ctx, kFlashcardDeleteConfirm).ptr() != Py_None) return press_delete_confirm(c, btn);
  if (btn == START) return press_start(c);
  const State state(get(c.ctx, kState));
  if (state.is(gStateQuitConfirm)) return press_quit_confirm(c, btn);
  if (state.is(gStateFormatFilter)) return press_format_filter(c, btn);
  if (state.is(gStateAbout)) return press_about(c, btn);
  if (is_dpad(btn)) press_dpad(c, state, btn);
  // The screen chain; the d-pad step never changes the screen.
  if (state.is(gStateBrowse)) return press_browse(c, btn);
  if (state.is(gStateComicReader)) return press_comic_reader(c, btn);
  if (state.is(gStatePageSelect)) return press_page_select(c, btn);
  if (state.is(gStateReader)) return press_reader(c, btn);
  if (state.is(gStateFavourites)) return press_favourites(c, btn);
  if (state.is(gStateFlashcards)) return press_flashcards(c, btn);
  if (state.is(gStateToc)) return press_toc(c, btn);
  if (state.is(gStateImageView)) return press_image_view(c, btn);
}

void button_up(const Call& c, int btn) {
  const Name* flag = nullptr;
  switch (btn) {
    case DPAD_UP: flag = &kDpadUpHeld; break;
    case DPAD_DOWN: flag = &kDpadDownHeld; break;
    case DPAD_LEFT: flag = &kDpadLeftHeld; break;
    case DPAD_RIGHT: flag = &kDpadRightHeld; break;
    case X: flag = &kComicZoomInHeld; break;
    case A: flag = &kComicZoomOutHeld; break;
    default: return;
  }
  set(c.ctx, *flag, Py_False);
}

// One event; false when the call is to end here (quit, Escape).
bool route_one(const Call& c, Event& event) {
  if (event.type_is(kKindQuit)) {
    quit(c);
    return false;
  }
  if (event.type_is(kKindKeyDown)) {
    if (!event.escape()) return true;
    quit(c);
    return false;
  }
  if (event.type_is(kKindAdded)) {
    controller_added(c, event);
  } else if (event.type_is(kKindRemoved)) {
    controller_removed(c, event);
  } else if (event.type_is(kKindAxis)) {
    axis_motion(c, event.obj(), event.axis());
  } else if (event.type_is(kKindDown)) {
    button_down(c, event.button());
  } else if (event.type_is(kKindUp)) {
    button_up(c, event.button());
  }
  return true;
}

}  // namespace

void leave_book(const Call& c, PyObject* state) {
  if (is_state(state, gStateReader) || is_state(state, gStateToc) || is_state(state, gStateImageView)) {
    call_global(gSaveCurrentReaderState, c.ctx);
  } else if (is_state(state, gStateComicReader) || is_state(state, gStatePageSelect)) {
    call_global(gSaveComicProgress, c.ctx);
    call_global(gCloseComic, c.ctx);
  }
}

void route_events(PyObject* ctx, PyObject* events, PyObject* ticks) {
  Call c{ctx, ticks};
  if (PyList_CheckExact(events)) {
    // As the list's own iterator walks it (the length read at every step), without
    // making one.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(events); ++i) {
      py::object hold = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(events, i));
      Event event(hold.ptr(), binding());
      if (!route_one(c, event)) return;
    }
    return;
  }
  py::object it = qb::steal(PyObject_GetIter(events));
  for (;;) {
    PyObject* e = PyIter_Next(it.ptr());
    if (!e) {
      if (PyErr_Occurred()) throw py::error_already_set();
      return;
    }
    py::object hold = qb::steal(e);
    Event event(e, binding());
    if (!route_one(c, event)) return;
  }
}

}  // namespace switchyard
