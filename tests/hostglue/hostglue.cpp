/*
 * Exposes the qb host helpers to Python as a small module, so that arithmetic, attribute access,
 * calls, error passing and SDL entries can be driven with chosen arguments. Functions that can go
 * two ways return a tuple whose first item names the route taken. Some functions are bound twice,
 * through qb::def_fast on the module and through pybind11's own dispatcher in the submodule pb,
 * which lets a caller compare the two. A forced load failure is tried before anything is bound.
 */
#include <stdexcept>

#include "host/fast.h"
#include "host/pyhost.h"
#include "host/sdlcall.h"

namespace {
// Hands its arguments back unchanged, so the result shows how a binding matched positions,
// keywords and the default of flag.
py::object three(py::handle ctx, py::handle p_idx, py::handle flag) { return py::make_tuple(ctx, p_idx, flag); }

// Each known kind leaves by its own route: a standard C++ exception, pybind11's value_error, or a
// Python error that is already set. A kind not listed returns None.
py::object raise_kind(py::handle kind) {
  std::string k = py::str(kind);
  if (k == "runtime") throw std::runtime_error("native failure");
  if (k == "value") throw py::value_error("bad value");
  if (k == "index") throw std::out_of_range("out of range");
  if (k == "python") {
    // The error must be set first, because error_already_set takes over whatever Python error is
    // pending when it is built.
    PyErr_SetString(PyExc_KeyError, "key");
    throw py::error_already_set();
  }
  return py::none();
}

// The module's own operation, and a caller that reaches it through the module global.
py::object own_target(py::handle x, py::handle flag) { return py::make_tuple("body", x, flag); }

// When replaced() yields an object, that object is called instead of the C++ function. Both routes
// pass x and True, so the label shows which one ran.
py::object call_own(py::handle x) {
  static const qb::Own target("own_target", {"flag"});
  if (PyObject* f = target.replaced()) return py::make_tuple("python", target.call(f, {x, Py_True}));
  return py::make_tuple("direct", own_target(x, Py_True));
}

py::object kw_call(py::handle f, py::handle a, py::handle b) {
  static const qb::Keywords kw{"second"};
  return kw.call(f, {a, b});
}

py::object pos_call(py::handle f, py::handle a, py::handle b) { return qb::call(f, {a, b}); }

template <class R>
py::object outcome(const R& r) {
  // Only the member belonging to the route is read: the integer after a native call, the object
  // otherwise.
  return py::make_tuple(r.native ? "native" : "python", r.native ? py::int_(r.value) : r.object);
}

// A constant kept in a function-local static whose creation fails while `fail` is true.
py::object kept_constant(bool fail) {
  // An exception during this initialiser leaves the static unset, so the next call tries again.
  // After one success the initialiser never runs again and fail has no effect.
  static PyObject* c = qb::check(fail ? PyErr_NoMemory() : PyUnicode_InternFromString("kept"));
  // Borrowing adds a reference for the caller, so the one held by the static is not given away.
  return py::reinterpret_borrow<py::object>(c);
}

// SDL entries of the kinds hot paths call: integers, a typed pointer, a structure by
// pointer, a pointer result.
const qb::SdlFn<int(void*, uint8_t, uint8_t, uint8_t, uint8_t)> set_color("SDL_SetRenderDrawColor");
const qb::SdlFn<int(void*, const void*)> fill_rect("SDL_RenderFillRect");
const qb::SdlFn<uint32_t()> ticks("SDL_GetTicks");
const qb::SdlFn<void*(void*)> render_target("SDL_GetRenderTarget");
}  // namespace

QB_MODULE(_hostglue, m) {
  // A load-time failure must reach the importer as itself.
  if (qb::truthy(py::module_::import("os").attr("environ").attr("get")("QB_HOSTGLUE_FAIL", ""))) {
    qb::import_names("no_such_host_module_xyz", {"thing"});
  }
  qb::exec("import sdl2\n");
  qb::set_global("answer", py::int_(42));
  m.def("floordiv_ll", [](long long a, long long b) { return qb::floordiv(a, b); }, py::arg("a"), py::arg("b"));
  m.def("mod_ll", [](long long a, long long b) { return qb::mod(a, b); }, py::arg("a"), py::arg("b"));
  m.def("floordiv_d", [](double a, double b) { return qb::floordiv(a, b); }, py::arg("a"), py::arg("b"));
  m.def("mod_d", [](double a, double b) { return qb::mod(a, b); }, py::arg("a"), py::arg("b"));
  m.def("round_int", [](double x) { return qb::round_int(x); }, py::arg("x"));
  m.def("round_", [](py::object x, py::object ndigits) {
    // None has to select the one-argument form rather than stand for 0: in Python round(2.5) is
    // the integer 2, while round(2.5, 0) is the float 2.0.
    return ndigits.is_none() ? qb::round(x) : qb::round(x, ndigits.cast<int>());
  }, py::arg("x"), py::arg("ndigits") = py::none());
  m.def("unpack2", [](py::object o) {
    auto v = qb::unpack<2>(o);
    return py::make_tuple(v[0], v[1]);
  }, py::arg("o"));
  m.def("field", [](py::object o, std::string name, py::object d) { return qb::field(o, name.c_str(), d); },
        py::arg("o"), py::arg("name"), py::arg("default"));
  m.def("attr", [](py::object o, std::string name) { return qb::attr(o, name.c_str()); }, py::arg("o"),
        py::arg("name"));
  m.def("set_attr", [](py::object o, std::string name, py::object v) { qb::set_attr(o, name.c_str(), v); },
        py::arg("o"), py::arg("name"), py::arg("value"));
  // One static name "x" through the plain-instance path.
  static const qb::Name kX("x");
  // kX is static, so these lambdas can use it without a capture and it is still there when they
  // run after loading.
  m.def("get_x", [](py::object o) { return qb::attr(o, kX); });
  m.def("field_x", [](py::object o, py::object d) { return qb::field(o, kX, d); });
  m.def("set_x", [](py::object o, py::object v) { qb::set_attr(o, kX, v); });
  m.def("kept_constant", &kept_constant, py::arg("fail"));
  m.def("address_of", [](py::object o) { return qb::address_of(o); }, py::arg("o"));
  m.def("guarded", [](py::object f) { return qb::guard([&] { f(); }); }, py::arg("f"));
  m.def("global_", [](std::string name) { return qb::global(name.c_str()); }, py::arg("name"));
  m.def("truthy", [](py::object o) { return qb::truthy(o); }, py::arg("o"));
  m.def("eq", [](py::object a, py::object b) { return qb::eq(a, b); }, py::arg("a"), py::arg("b"));
  m.def("lt", [](py::object a, py::object b) { return qb::lt(a, b); }, py::arg("a"), py::arg("b"));

  // The same functions bound both ways: fast here, through the dispatcher in `pb`.
  qb::def_fast<&three>(m, "three", {"ctx", "p_idx", {"flag", false}});
  qb::def_fast<&raise_kind>(m, "raise_kind", {"kind"});
  qb::def_fast<&three>(m, "documented", {"ctx", "p_idx", {"flag", false}}, {"Says what it does.", false});
  qb::def_fast<&three>(m, "undocumented", {"ctx", "p_idx", {"flag", false}}, {nullptr, false});
  py::module_ pb = m.def_submodule("pb");
  {
    // The options object puts the earlier settings back at the end of this block, so only the two
    // functions inside lose their signature line.
    py::options options;
    options.disable_function_signatures();
    pb.def("documented", [](py::object a, py::object b, py::object c) { return three(a, b, c); }, py::arg("ctx"),
           py::arg("p_idx"), py::arg("flag") = false, "Says what it does.");
    pb.def("undocumented", [](py::object a, py::object b, py::object c) { return three(a, b, c); },
           py::arg("ctx"), py::arg("p_idx"), py::arg("flag") = false);
  }
  pb.def("three", [](py::object a, py::object b, py::object c) { return three(a, b, c); }, py::arg("ctx"), py::arg("p_idx"), py::arg("flag") = false);
  pb.def("raise_kind", [](py::object k) { return raise_kind(k); }, py::arg("kind"));

  qb::def_fast<&own_target>(m, "own_target", {"x", "flag"});
  qb::def_fast<&call_own>(m, "call_own", {"x"});
  qb::def_fast<&kw_call>(m, "kw_call", {"f", "a", "b"});
  qb::def_fast<&pos_call>(m, "pos_call", {"f", "a", "b"});

  m.def("sdl_set_color", [](py::object ren, py::object r, py::object g, py::object b) {
    return outcome(set_color.call(ren, r, g, b, 255));
  });
  // Here pybind11 converts the colours to C ints and refuses what does not convert; the binding
  // above passes the raw Python objects on to set_color.
  m.def("sdl_set_color_c", [](py::object ren, int r, int g, int b) {
    return outcome(set_color.call(ren, r, g, b, 255));
  });
  m.def("sdl_fill_rect", [](py::object ren, py::object rect) { return outcome(fill_rect.call(ren, rect)); });
  m.def("sdl_ticks", []() { return outcome(ticks.call()); });
  // The route comes from call and the returned object from the call operator. The entry is a plain
  // getter, so asking twice changes nothing.
  m.def("sdl_render_target", [](py::object ren) {
    auto r = render_target.call(ren);
    return py::make_tuple(r.native ? "native" : "python", render_target(ren));
  });
}
