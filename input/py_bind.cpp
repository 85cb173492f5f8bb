// route_events as a vectorcall function: the three parameters by position or by
// name, no keyword dict, no overload dispatch on the per-frame path.
#include "input/bindings.h"

namespace sy {
namespace {

const qb::Name kCtx("ctx"), kEvents("events"), kTicks("current_ticks");

// The same signature bound the ordinary way; only a call whose arguments do not fit
// reaches it, so that the caller sees the usual TypeError for the argument list.
PyObject* g_reference = nullptr;

PyObject* reject(PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return PyObject_Vectorcall(g_reference, args, nargsf, kwnames);
}

PyObject* route_events_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slot[3] = {nullptr, nullptr, nullptr};
  if (nargs > 3) return reject(args, nargs, kwnames);
  for (Py_ssize_t i = 0; i < nargs; ++i) slot[i] = args[i];
  if (kwnames) {
    const qb::Name* names[3] = {&kCtx, &kEvents, &kTicks};
    Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nk; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      int found = -1;
      for (int j = 0; j < 3 && found < 0; ++j)
        if (key == names[j]->key()) found = j;
      for (int j = 0; j < 3 && found < 0; ++j) {
        int r = PyObject_RichCompareBool(key, names[j]->key(), Py_EQ);
        if (r < 0) return nullptr;
        if (r) found = j;
      }
      if (found < 0 || slot[found]) return reject(args, nargs, kwnames);
      slot[found] = args[nargs + k];
    }
  }
  if (!slot[0] || !slot[1] || !slot[2]) return reject(args, nargs, kwnames);
  try {
    route_events(slot[0], slot[1], slot[2]);
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  } catch (py::builtin_exception& e) {
    e.set_error();
    return nullptr;
  } catch (std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef g_def = {"route_events", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&route_events_entry)),
                     METH_FASTCALL | METH_KEYWORDS,
                     "route_events(ctx, events, current_ticks)\n--\n\nHandles one frame's SDL events."};

}  // namespace

void bind_route_events(py::module_& m) {
  py::cpp_function reference(
      [](py::object ctx, py::object events, py::object ticks) { route_events(ctx.ptr(), events.ptr(), ticks.ptr()); },
      py::name("route_events"), py::arg("ctx"), py::arg("events"), py::arg("current_ticks"));
  g_reference = reference.release().ptr();
  py::object name = qb::steal(PyUnicode_FromString(PyModule_GetName(m.ptr())));
  py::object fn = qb::steal(PyCFunction_NewEx(&g_def, nullptr, name.ptr()));
  qb::set_global("route_events", fn);
}

}  // namespace sy
