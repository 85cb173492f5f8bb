#include "host/pyhost.h"

QB_MODULE(_hostglue, m) {
  // A load-time failure must reach the importer as itself.
  if (qb::truthy(py::module_::import("os").attr("environ").attr("get")("QB_HOSTGLUE_FAIL", ""))) {
    qb::import_names("no_such_host_module_xyz", {"thing"});
  }
  qb::set_global("answer", py::int_(42));
  m.def("floordiv_ll", [](long long a, long long b) { return qb::floordiv(a, b); }, py::arg("a"), py::arg("b"));
  m.def("mod_ll", [](long long a, long long b) { return qb::mod(a, b); }, py::arg("a"), py::arg("b"));
  m.def("floordiv_d", [](double a, double b) { return qb::floordiv(a, b); }, py::arg("a"), py::arg("b"));
  m.def("mod_d", [](double a, double b) { return qb::mod(a, b); }, py::arg("a"), py::arg("b"));
  m.def("round_int", [](double x) { return qb::round_int(x); }, py::arg("x"));
  m.def("unpack2", [](py::object o) {
    auto v = qb::unpack<2>(o);
    return py::make_tuple(v[0], v[1]);
  }, py::arg("o"));
  m.def("field", [](py::object o, std::string name, py::object d) { return qb::field(o, name.c_str(), d); },
        py::arg("o"), py::arg("name"), py::arg("default"));
  m.def("guarded", [](py::object f) { return qb::guard([&] { f(); }); }, py::arg("f"));
  m.def("global_", [](std::string name) { return qb::global(name.c_str()); }, py::arg("name"));
  m.def("truthy", [](py::object o) { return qb::truthy(o); }, py::arg("o"));
  m.def("eq", [](py::object a, py::object b) { return qb::eq(a, b); }, py::arg("a"), py::arg("b"));
  m.def("lt", [](py::object a, py::object b) { return qb::lt(a, b); }, py::arg("a"), py::arg("b"));
}
