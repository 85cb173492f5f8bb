// The continuous-input step's glue: what its sections share while one call runs.
// Each section reads and writes the context by name, as the same Python lines would;
// the arithmetic lives in core_continuous*.h; the names in fields.h, and the calls,
// the screens' tests and the small numbers are the router's (router.h).
#pragma once

#include <utility>

#include "host/fast.h"
#include "host/pyhost.h"
#include "input/core_continuous.h"
#include "input/fields.h"
#include "input/router.h"

namespace switchyard {

// Binds process_continuous_inputs (after route_events).
void bind_continuous(py::module_& m);

}  // namespace switchyard

namespace switchyard::cont {

// One call of the step: the context, the frame's ticks and the values every section
// shares. Borrowed references, valid for the call.
struct Frame {
  PyObject* ctx;
  PyObject* ticks;
  Sticks sticks;
  DirFlags axis;  // the latched stick direction of the frame
  double now() const;  // current_ticks as a number
};

// ---- context fields ----
py::object get(const Frame& f, const qb::Name& n);                        // ctx.n
py::object get_or(const Frame& f, const qb::Name& n, PyObject* dflt);     // getattr(ctx, n, dflt)
void set(const Frame& f, const qb::Name& n, PyObject* v);                 // ctx.n = v
void set_int(const Frame& f, const qb::Name& n, long long v);
void set_wide(const Frame& f, const qb::Name& n, wide v);  // a result that may lie past the C range
void set_ticks(const Frame& f, const qb::Name& n);                         // ctx.n = current_ticks
void redraw(const Frame& f);                                               // ctx.needs_redraw = True
bool truth(const Frame& f, const qb::Name& n);                            // bool(ctx.n)
long long index_field(const Frame& f, const qb::Name& n);                 // an integer field
// ctx.state, read where a section tests it (nothing runs between the tests of one
// section, so one read serves them all).
py::object read_state(const Frame& f);
// ctx.state == <module global STATE_x>
inline bool state_is(const Frame& f, const StateName& state_const) {
  return is_state(read_state(f).ptr(), state_const);
}

// ---- numbers with the runtime's semantics, native for plain ints and floats ----
double number(PyObject* o);
bool differ(PyObject* a, PyObject* b);  // a != b
py::object add_int(PyObject* o, long long d);  // o + d
py::object float_obj(double v);

// `a, b = ctx.method(args...)`, each argument a PyObject*.
template <class... A>
std::pair<py::object, py::object> pair_call(const Frame& f, const qb::Name& method, A... args) {
  auto v = qb::unpack<2>(qb::call_method(f.ctx, method, args...));
  return {std::move(v[0]), std::move(v[1])};
}

// The comic view's scaled page: round(vw * eff_zoom) and round(scaled_w * aspect).
struct Scaled {
  py::object vw, vh;  // as the host returned them
  double w = 0, h = 0, sw = 0, sh = 0;
};
Scaled scaled_page(const Frame& f);

// ---- sections, in their order ----
void sample_sticks(Frame& f);
void latch(Frame& f);
void comic_stick_zoom(const Frame& f);
void comic_button_zoom(const Frame& f);
void comic_stick_pan(const Frame& f);
void stick_step(const Frame& f);
void settle_times(const Frame& f);
void held_dpad(const Frame& f);

}  // namespace switchyard::cont
