// process_continuous_inputs(ctx, current_ticks): once per frame, after route_events,
// turns what is held at this moment into repeats and smooth motion. Its sections run
// in one fixed order; everything that lasts lives on ctx.
#include "input/py_continuous.h"

#include "host/sdlcall.h"

namespace switchyard {
namespace cont {

namespace {
const qb::Name kRedraw("needs_redraw");
const qb::Name kState("state");
const qb::Name kControllers("controllers");
const qb::Name kLeftHeld("left_axis_held");
const qb::Name kRightHeld("right_axis_held");
const qb::Name kLatch("axis_dir_latch");
const Global kComicState("STATE_COMIC_READER");
const Global kSdl("sdl2");
const qb::Name kAxisNames[4] = {qb::Name("SDL_CONTROLLER_AXIS_LEFTX"), qb::Name("SDL_CONTROLLER_AXIS_LEFTY"),
                                qb::Name("SDL_CONTROLLER_AXIS_RIGHTX"), qb::Name("SDL_CONTROLLER_AXIS_RIGHTY")};
const qb::Name kSelIndex("sel_index"), kPrevSel("prev_sel_index"), kSelTime("sel_time");
const qb::Name kCardSel("flashcards_sel_idx"), kPrevCardSel("prev_flashcards_sel_idx"),
    kCardSelTime("flashcard_sel_time");
const qb::Name kFavSel("fav_sel_idx"), kPrevFavSel("prev_fav_sel_idx"), kFavSelTime("fav_sel_time");

[[noreturn]] void raise() { throw py::error_already_set(); }
}  // namespace

// ---------------------------------------------------------------------------
// Fields and numbers.

double Frame::now() const { return number(ticks); }

py::object get(const Frame& f, const qb::Name& n) { return qb::attr(f.ctx, n); }

py::object get_or(const Frame& f, const qb::Name& n, PyObject* dflt) { return qb::field(f.ctx, n, dflt); }

void set(const Frame& f, const qb::Name& n, PyObject* v) { qb::set_attr(f.ctx, n, v); }
void set_int(const Frame& f, const qb::Name& n, long long v) { set(f, n, int_obj(v).ptr()); }
void set_ticks(const Frame& f, const qb::Name& n) { set(f, n, f.ticks); }
void redraw(const Frame& f) { set(f, kRedraw, Py_True); }
bool truth(const Frame& f, const qb::Name& n) { return qb::truthy(get(f, n)); }
long long index_field(const Frame& f, const qb::Name& n) { return as_index(get(f, n).ptr()); }

PyObject* Global::ref() const { return qb::global_ref(name_); }

py::object read_state(const Frame& f) { return get(f, kState); }

bool is_state(PyObject* s, const Global& state_const) {
  PyObject* c = state_const.ref();
  long long a, b;
  if (qb::exact_int(s, a) && qb::exact_int(c, b)) return a == b;
  return qb::eq(s, c);
}

long long as_index(PyObject* o) {
  if (PyLong_Check(o)) {
    long long v = PyLong_AsLongLong(o);
    if (v == -1 && PyErr_Occurred()) raise();
    return v;
  }
  py::object i = qb::steal(PyNumber_Index(o));
  return as_index(i.ptr());
}

double number(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  if (PyLong_CheckExact(o)) {
    double d = PyLong_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) raise();
    return d;
  }
  return qb::to_float(o);
}

bool differ(PyObject* a, PyObject* b) {
  long long x, y;
  if (qb::exact_int(a, x) && qb::exact_int(b, y)) return x != y;
  return qb::truthy(qb::steal(PyObject_RichCompare(a, b, Py_NE)));
}

py::object add_int(PyObject* o, long long d) {
  long long v;
  if (qb::exact_int(o, v, LLONG_MAX / 2)) return int_obj(v + d);
  return qb::add(o, int_obj(d));
}

py::object int_obj(long long v) { return qb::steal(PyLong_FromLongLong(v)); }
py::object float_obj(double v) { return qb::steal(PyFloat_FromDouble(v)); }

// ---------------------------------------------------------------------------
// Calls.

py::object call_global(const Global& fn, std::initializer_list<py::handle> args) {
  return qb::call(py::handle(fn.ref()), args);
}

std::pair<py::object, py::object> pair_call(const Frame& f, const qb::Name& method, PyObject* a, PyObject* b) {
  // ctx.method(a, b) as the runtime calls a method: no bound method made
  PyObject* argv[3] = {f.ctx, a, b};
  size_t n = a ? 3 : 1;
  py::object r = qb::steal(PyObject_VectorcallMethod(method.key(), argv, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
  auto v = qb::unpack<2>(r);
  return {std::move(v[0]), std::move(v[1])};
}

Scaled scaled_page(const Frame& f) {
  static const qb::Name kZoom("comic_zoom_level"), kImgW("comic_img_w"), kImgH("comic_img_h");
  static const qb::Name kViewSize("get_reader_view_size");
  Scaled s;
  auto vs = pair_call(f, kViewSize);
  s.vw = std::move(vs.first);
  s.vh = std::move(vs.second);
  s.w = number(s.vw.ptr());
  s.h = number(s.vh.ptr());
  double eff = effective_zoom(number(get(f, kZoom).ptr()));
  double aspect = 1.0;
  if (number(get(f, kImgW).ptr()) > 0) {
    double ih = number(get(f, kImgH).ptr());
    aspect = ih / number(get(f, kImgW).ptr());
  }
  s.sw = static_cast<double>(qb::round_int(s.w * eff));
  s.sh = static_cast<double>(qb::round_int(s.sw * aspect));
  return s;
}

// ---------------------------------------------------------------------------
// The stick sample: sdl2.SDL_GameControllerGetAxis(c, sdl2.SDL_CONTROLLER_AXIS_...),
// both looked up at each use; the binding's own function runs at its C entry.

namespace {
int read_axis(PyObject* controller, int which) {
  static const qb::SdlFn<int16_t(void*, int)> get_axis("SDL_GameControllerGetAxis");
  py::object axis = qb::steal(PyObject_GetAttr(kSdl.ref(), kAxisNames[which].key()));
  auto r = get_axis.call(py::handle(controller), axis);
  if (r.native) return r.value;
  return static_cast<int>(as_index(r.object.ptr()));
}
}  // namespace

void sample_sticks(Frame& f) {
  py::object list = get(f, kControllers);
  py::object it = qb::steal(PyObject_GetIter(list.ptr()));
  Sticks s;
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    py::object c = py::reinterpret_steal<py::object>(raw);
    int a[4];
    for (int k = 0; k < 4; ++k) a[k] = read_axis(c.ptr(), k);
    take_controller(s, a[0], a[1], a[2], a[3]);
  }
  if (PyErr_Occurred()) raise();
  f.sticks = s;
  set(f, kLeftHeld, stick_active(s.lx, s.ly) ? Py_True : Py_False);
  set(f, kRightHeld, stick_active(s.rx, s.ry) ? Py_True : Py_False);
}

// ---------------------------------------------------------------------------
// The direction latch.

namespace {
const qb::Name kDirNames[4] = {qb::Name("up"), qb::Name("down"), qb::Name("left"), qb::Name("right")};

Dir dir_of(PyObject* v) {
  if (v == Py_None) return Dir::None;
  for (int k = 0; k < 4; ++k) {
    PyObject* name = kDirNames[k].key();
    if (v == name) return static_cast<Dir>(k + 1);
    if (PyUnicode_CheckExact(v) ? PyUnicode_Compare(v, name) == 0 : qb::eq(v, name))
      return static_cast<Dir>(k + 1);
  }
  return Dir::None;  // another value reports nothing
}
}  // namespace

void latch(Frame& f) {
  Deflection d = deflection(f.sticks, state_is(f, kComicState));
  if (stick_distance(d) < kReleaseRadius) {
    set(f, kLatch, Py_None);
    return;
  }
  py::object stored = get(f, kLatch);
  Dir from = dir_of(stored.ptr());
  if (from == Dir::None && stored.ptr() != Py_None) {
    // neither None nor a direction: it never engages and reports nothing
    return;
  }
  Report r = latch_step(from, d);
  if (r.latch != from) set(f, kLatch, kDirNames[static_cast<int>(r.latch) - 1].key());
  f.axis = r.flags;
}

// ---------------------------------------------------------------------------
// Selection settle times.

namespace {
void settle(const Frame& f, const qb::Name& sel, const qb::Name& prev, const qb::Name& time, bool sel_first) {
  py::object a = get(f, sel_first ? sel : prev);
  py::object b = get(f, sel_first ? prev : sel);
  if (!differ(a.ptr(), b.ptr())) return;
  py::object cur = sel_first ? a : b;
  if (sel_first) {
    set(f, prev, cur.ptr());
    set_ticks(f, time);
  } else {
    set_ticks(f, time);
    set(f, prev, cur.ptr());
  }
}
}  // namespace

void settle_times(const Frame& f) {
  settle(f, kSelIndex, kPrevSel, kSelTime, true);
  settle(f, kCardSel, kPrevCardSel, kCardSelTime, false);
  settle(f, kFavSel, kPrevFavSel, kFavSelTime, false);
}

// ---------------------------------------------------------------------------
// Entry.

namespace {
void run(PyObject* ctx, PyObject* ticks) {
  Frame f{ctx, ticks, {}, {}};
  sample_sticks(f);
  latch(f);
  comic_stick_zoom(f);
  comic_button_zoom(f);
  comic_stick_pan(f);
  stick_step(f);
  settle_times(f);
  held_dpad(f);
}

py::object process_continuous_inputs(py::handle ctx, py::handle current_ticks) {
  run(ctx.ptr(), current_ticks.ptr());
  return py::none();
}
}  // namespace

}  // namespace cont

void bind_continuous(py::module_& m) {
  qb::def_fast<&cont::process_continuous_inputs>(m, "process_continuous_inputs", {"ctx", "current_ticks"});
}

}  // namespace switchyard
