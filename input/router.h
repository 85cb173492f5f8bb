// Shared declarations of the event router's glue: the per-screen press handlers
// (one file each, one signature), and the helpers they all use to read the context,
// call the host and reach the module's globals.
#pragma once

#include <utility>

#include "host/fast.h"
#include "host/pyhost.h"
#include "input/core_buttons.h"
#include "input/core_int.h"
#include "input/fields.h"

namespace switchyard {

using qb::Name;

// One route_events call: both borrowed, valid for the whole call.
struct Call {
  PyObject* ctx;
  PyObject* ticks;
};

// Press handlers of the screen chain: each runs for a button-down that reached its
// screen, `btn` being the button id (kNoButton for a value that is no button id).
void press_browse(const Call&, int btn);
void press_favourites(const Call&, int btn);
void press_flashcards(const Call&, int btn);
void press_comic_reader(const Call&, int btn);
void press_page_select(const Call&, int btn);
void press_reader(const Call&, int btn);  // popup, word cursor and the reader's own buttons
void press_toc(const Call&, int btn);
void press_image_view(const Call&, int btn);
// SDL_CONTROLLERAXISMOTION events (the triggers). `fields`: the event's caxis.axis and
// caxis.value with the binding's two trigger axis ids, when the event was read in
// place; null when the handler is to read the event's attributes.
struct AxisFields {
  int axis, value;
  long long trigger_left, trigger_right;
};
void axis_motion(const Call&, PyObject* event, const AxisFields* fields);
// Saves (and for a comic closes) the book open on screen `state`: the step taken
// before the application quits.
void leave_book(const Call&, PyObject* state);

// The guards tried before the d-pad step and the screens; each takes the press whole.
void press_delete_confirm(const Call&, int btn);  // a flashcard deletion is pending
void press_start(const Call&);                    // START opens or closes the quit confirmation
void press_quit_confirm(const Call&, int btn);
void press_format_filter(const Call&, int btn);
void press_about(const Call&, int btn);
class State;
// The d-pad step: held flag and counter, then the move on the list screens.
void press_dpad(const Call&, const State& state, int btn);

// ---------------------------------------------------------------------------
// Module globals: looked up in the module dict at each use (a host or a test may
// rebind them); NameError as Python gives it. Borrowed.
using qb::global_ref;
// SDL through the binding, looked up at each use: getattr(sdl2, name).
py::object sdl(const Name& name);

// Context fields and methods (a plain instance's fields straight from its dict).
inline py::object get(PyObject* o, const Name& n) { return qb::attr(o, n); }
inline py::object get(PyObject* o, const Name& n, PyObject* dflt) { return qb::field(o, n, dflt); }
inline void set(PyObject* o, const Name& n, PyObject* v) { qb::set_attr(o, n, v); }
inline void set(PyObject* o, const Name& n, const py::handle& v) { set(o, n, v.ptr()); }
void set_int(PyObject* o, const Name& n, long long v);
inline void set_bool(PyObject* o, const Name& n, bool v) { set(o, n, v ? Py_True : Py_False); }
inline void redraw(const Call& c) { set(c.ctx, kNeedsRedraw, Py_True); }

// Calls, through vectorcall with no keyword dict: f(args...) and obj.method(args...),
// each argument a PyObject*.
using qb::call;
using qb::call_method;
// The module global `fn` (looked up now, so a host or test may rebind it) called.
template <class... A>
py::object call_global(const Name& fn, A... args) {
  return call(global_ref(fn), args...);
}
// The same with the trailing arguments by the keywords of `kw`.
inline py::object call_global(const Name& fn, const qb::Keywords& kw, std::initializer_list<py::handle> args) {
  return kw.call(py::handle(global_ref(fn)), args);
}
// ctx.set_toast(message, current_ticks); the message as an interned text.
void toast(const Call& c, const Name& message);
// The toasts more than one screen shows.
inline const Name kToastRemovedFavourite("Removed from Favourites");
inline const Name kToastBookNotFound("Book file not found");

// Python's truth and len(o).
using qb::length;
using qb::truthy;
// a == b
bool eq(PyObject* a, PyObject* b);
// ctx.state (or another screen value) == the module global STATE_x.
bool is_state(PyObject* state, const StateName& state_global);
// A value that changes with every change of a dict (host/internals.h).
using qb::internals::dict_version;

inline py::object int_obj(long long v) { return qb::steal(PyLong_FromLongLong(v)); }
// The int of a 128-bit result: past the C range it is made by the runtime's own int
// arithmetic.
py::object wide_int_past(wide v);
inline py::object wide_obj(wide v) {
  return fits_ll(v) ? int_obj(static_cast<long long>(v)) : wide_int_past(v);
}

// Index arithmetic as the runtime gives it: exact ints in C, any other value (a float
// keeps its type) through the runtime's own operators.
// (v + d) % n (v - |d| for a step back)
py::object step_mod(PyObject* v, long long d, long long n);
// max(0, min(v, n - 1)): v kept inside a list of n entries
py::object clamp_index(PyObject* v, long long n);
// (v // 8) * 8: the first item of the grid page that holds v
py::object grid_page_start(PyObject* v);
// max(0, v - 4): the library list's first row, v standing 4 rows below it
py::object list_top_for(PyObject* v);
// The new scroll of the library or favourites for selection `sel` after a switch to the
// grid (else to the library's list).
inline py::object library_scroll(bool grid, PyObject* sel) { return grid ? grid_page_start(sel) : list_top_for(sel); }

// ctx.<sel> when the list it selects in has n > 0 entries and ctx.<sel> < n (the field
// read only for a list with entries); a null object otherwise.
py::object valid_selection(const Call& c, long long n, const Name& sel);

// os.path, through the module global `os`.
py::object os_path();
// os.path.splitext(path)[1].lower(): the extension the loaders go by.
py::object lower_ext(PyObject* path);
// `from module import name`, run when the action needs it; ImportError as the
// statement raises it.
py::object import_from(const Name& module, const Name& name);

// ctx.state as read once for a press, tested against the screens' constants. When it
// and every constant are exact ints, all the tests are answered at once from their
// values (the constants read while the module's dict is unchanged, and each test
// checks it still is); anything else takes is_state.
class State {
 public:
  explicit State(py::object state);
  PyObject* ptr() const { return obj_.ptr(); }
  // state == STATE_x
  bool is(const StateName& state_global) const {
    if (known_ && dict_version(dict_) == version_) return (match_ >> state_global.index) & 1u;
    return is_state(obj_.ptr(), state_global);
  }

 private:
  py::object obj_;
  PyObject* dict_ = nullptr;  // the module's
  uint64_t version_ = 0;
  uint32_t match_ = 0;  // bit k: equal to kStateNames[k]'s value
  bool known_ = false;
};

// Screens shared by the list screens: each moves to its screen with the steps the
// shoulder ring takes (flashcards reloaded and reset, favourites refreshed and
// prewarmed, the library prewarmed around its selection).
void open_flashcards(const Call&);
void open_favourites(const Call&);
void open_library(const Call&);
// ctx.cover_manager.prewarm(items, ctx.current_path, sel_index=ctx.sel_index)
void prewarm_library(const Call&, PyObject* items);
// Switches library_view_mode between "list" and "grid" and stores it; returns true
// when the new mode is "grid".
bool toggle_view_mode(const Call&);
// Opens the file at `path` by its extension in the comic or the text reader; with
// `check_exists` each loader runs only when the file exists. True when one opened it.
bool open_book_file(const Call&, PyObject* path, bool check_exists);

}  // namespace switchyard
