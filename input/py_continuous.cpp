// process_continuous_inputs(ctx, current_ticks): once per frame, after route_events,
// turns what is held at this moment into repeats and smooth motion. Its sections run
// in one fixed order; everything that lasts lives on ctx.
#include "input/py_continuous.h"

#include "host/sdlcall.h"

namespace switchyard::cont {

// ---------------------------------------------------------------------------
// Fields and numbers.

double Frame::now() const { return number(ticks); }

py::object get(const Frame& f, const qb::Name& n) { return qb::attr(f.ctx, n); }

py::object get_or(const Frame& f, const qb::Name& n, PyObject* dflt) { return qb::field(f.ctx, n, dflt); }

void set(const Frame& f, const qb::Name& n, PyObject* v) { qb::set_attr(f.ctx, n, v); }
void set_int(const Frame& f, const qb::Name& n, long long v) { set(f, n, int_obj(v).ptr()); }
void set_wide(const Frame& f, const qb::Name& n, wide v) { set(f, n, wide_obj(v).ptr()); }
void set_ticks(const Frame& f, const qb::Name& n) { set(f, n, f.ticks); }
void redraw(const Frame& f) { set(f, kNeedsRedraw, Py_True); }
bool truth(const Frame& f, const qb::Name& n) { return qb::truthy(get(f, n)); }
long long index_field(const Frame& f, const qb::Name& n) { return qb::index_ll(get(f, n)); }

py::object read_state(const Frame& f) { return get(f, kState); }

// Exact floats and ints are converted directly; other types, subclasses included, take the general
// conversion.
double number(PyObject* o) {
  if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
  if (PyLong_CheckExact(o)) {
    double d = PyLong_AsDouble(o);
    // -1.0 is both a valid result and the error mark, so only a pending exception tells them
    // apart. An int too large for a double ends here.
    if (d == -1.0 && PyErr_Occurred()) qb::throw_py();
    return d;
  }
  return qb::to_float(o);
}

bool differ(PyObject* a, PyObject* b) {
  long long x, y;
  // Two plain ints are compared natively. Anything else goes through Python's own != and the truth
  // of its result, so a custom comparison still counts.
  if (qb::exact_int(a, x) && qb::exact_int(b, y)) return x != y;
  return qb::truthy(qb::steal(PyObject_RichCompare(a, b, Py_NE)));
}

py::object add_int(PyObject* o, long long d) {
  long long v;
  // Holding v to half the range leaves room for a small d in the native sum. Other values use
  // Python's addition, where ints cannot overflow.
  if (qb::exact_int(o, v, LLONG_MAX / 2)) return int_obj(v + d);
  return qb::add(o, int_obj(d));
}

py::object float_obj(double v) { return qb::steal(PyFloat_FromDouble(v)); }

Scaled scaled_page(const Frame& f) {
  Scaled s;
  auto vs = pair_call(f, kGetReaderViewSize);
  s.vw = std::move(vs.first);
  s.vh = std::move(vs.second);
  s.w = number(s.vw.ptr());
  s.h = number(s.vh.ptr());
  double eff = effective_zoom(number(get(f, kComicZoomLevel).ptr()));
  double aspect = 1.0;
  // A width of zero or less keeps the aspect at 1.0 and avoids the division. An 800 by 1200 image
  // gives 1.5.
  if (number(get(f, kComicImgW).ptr()) > 0) {
    double ih = number(get(f, kComicImgH).ptr());
    aspect = ih / number(get(f, kComicImgW).ptr());
  }
  // The height is taken from the width already rounded, so the order matters: w 333, eff 1.1 and
  // aspect 2 give sw 366 and sh 732, where the unrounded product would round to 733.
  s.sw = static_cast<double>(qb::round_int(s.w * eff));
  s.sh = static_cast<double>(qb::round_int(s.sw * aspect));
  return s;
}

// ---------------------------------------------------------------------------
// The stick sample: sdl2.SDL_GameControllerGetAxis(c, sdl2.SDL_CONTROLLER_AXIS_...),
// both looked up at each use; the binding's own function runs at its C entry.

namespace {
int read_axis(PyObject* controller, int which) {
  // Static, so the wrapper is built on the first call and reused, while the axis constant below is
  // looked up on each read.
  static const qb::SdlFn<int16_t(void*, int)> get_axis("SDL_GameControllerGetAxis");
  static const qb::Name* const kAxes[4] = {&kSdlControllerAxisLeftX, &kSdlControllerAxisLeftY,
                                           &kSdlControllerAxisRightX, &kSdlControllerAxisRightY};
  py::object axis = qb::steal(PyObject_GetAttr(qb::global_ref(gSdl2), kAxes[which]->key()));
  auto r = get_axis.call(py::handle(controller), axis);
  if (r.native) return r.value;
  return static_cast<int>(qb::index_ll(r.object));
}
}  // namespace

void sample_sticks(Frame& f) {
  py::object list = get(f, kControllers);
  py::object it = qb::steal(PyObject_GetIter(list.ptr()));
  Sticks s;
  // PyIter_Next returns a new reference, which c takes over, and null both at the end and on an
  // error; the check after the loop separates the two.
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    py::object c = py::reinterpret_steal<py::object>(raw);
    int a[4];
    for (int k = 0; k < 4; ++k) a[k] = read_axis(c.ptr(), k);
    take_controller(s, a[0], a[1], a[2], a[3]);
  }
  if (PyErr_Occurred()) qb::throw_py();
  // Reached only when every controller was read, so an exception on the way leaves the frame's
  // sticks and both held flags as they were.
  f.sticks = s;
  set(f, kLeftAxisHeld, stick_active(s.lx, s.ly) ? Py_True : Py_False);
  set(f, kRightAxisHeld, stick_active(s.rx, s.ry) ? Py_True : Py_False);
}

// ---------------------------------------------------------------------------
// The direction latch.

namespace {
// Entry k stands for the Dir of value k + 1, since None comes first; dir_of and latch both convert
// by this offset, so the order must match the enum.
const qb::Name kDirNames[4] = {qb::Name("up"), qb::Name("down"), qb::Name("left"), qb::Name("right")};

Dir dir_of(PyObject* v) {
  if (v == Py_None) return Dir::None;
  for (int k = 0; k < 4; ++k) {
    PyObject* name = kDirNames[k].key();
    // Identity settles the usual case, as latch stores these same objects; an equal string from
    // elsewhere is matched by its text.
    if (v == name) return static_cast<Dir>(k + 1);
    if (PyUnicode_CheckExact(v) ? PyUnicode_Compare(v, name) == 0 : qb::eq(v, name))
      return static_cast<Dir>(k + 1);
  }
  return Dir::None;  // another value reports nothing
}
}  // namespace

void latch(Frame& f) {
  Deflection d = deflection(f.sticks, state_is(f, gStateComicReader));
  // The release test comes before the stored latch is read, so a stick near the centre clears
  // whatever is there, even a value that is no direction. The early returns leave f.axis with no
  // flags set.
  if (stick_distance(d) < kReleaseRadius) {
    set(f, kAxisDirLatch, Py_None);
    return;
  }
  py::object stored = get(f, kAxisDirLatch);
  Dir from = dir_of(stored.ptr());
  if (from == Dir::None && stored.ptr() != Py_None) {
    // neither None nor a direction: it never engages and reports nothing
    return;
  }
  Report r = latch_step(from, d);
  // Written only on a change. The index needs the new latch to be a real direction, as None would
  // give -1.
  if (r.latch != from) set(f, kAxisDirLatch, kDirNames[static_cast<int>(r.latch) - 1].key());
  f.axis = r.flags;
}

// ---------------------------------------------------------------------------
// Selection settle times.

namespace {
// Stamps the frame's ticks when the selection differs from the remembered one, then treats it as
// seen; an unchanged selection keeps its older time. The sel_first flag sets the order of both the
// reads and the writes, which a context with properties can observe.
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
  settle(f, kSelIndex, kPrevSelIndex, kSelTime, true);
  settle(f, kFlashcardsSelIdx, kPrevFlashcardsSelIdx, kFlashcardSelTime, false);
  settle(f, kFavSelIdx, kPrevFavSelIdx, kFavSelTime, false);
}

// ---------------------------------------------------------------------------
// Entry.

namespace {
// Sampling must come first because latch works from f.sticks, and latch must precede any section
// that reads f.axis. Settling runs before the held d-pad, so a selection moved there is noticed on
// the next call. An exception skips the remaining sections but keeps the fields already written.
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

}  // namespace switchyard::cont

namespace switchyard {

void bind_continuous(py::module_& m) {
  qb::def_fast<&cont::process_continuous_inputs>(m, "process_continuous_inputs", {"ctx", "current_ticks"});
}

}  // namespace switchyard
