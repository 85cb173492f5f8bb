#include <pybind11/pybind11.h>

#include "host/internals.h"

#include <exception>
#include <utility>

namespace py = pybind11;

// pybind11's own lists of exception translators, read as 2.10 to 2.13 keep them.
#if !defined(QB_PUBLIC_API) && PYBIND11_VERSION_HEX >= 0x020A0000 && PYBIND11_VERSION_HEX < 0x020E0000
#define QB_PYBIND11_DETAIL 1
#else
#define QB_PYBIND11_DETAIL 0
#endif

namespace qb::internals {

PyObject* made_dict(PyObject* obj) {
  PyObject* d = PyObject_GenericGetDict(obj, nullptr);
  if (!d) {
    // Short of memory for the dict: the runtime's own read of the inline values needs
    // none, so it is left to give what the same line of Python gives.
    if (!PyErr_ExceptionMatches(PyExc_MemoryError)) throw py::error_already_set();
    PyErr_Clear();
    return nullptr;
  }
  Py_DECREF(d);  // the object holds it
  return PyDict_CheckExact(d) ? d : nullptr;
}

#if !QB_PYBIND11_DETAIL
namespace {
std::exception_ptr& rethrown() {
  static std::exception_ptr p;
  return p;
}
// A function of pybind11's that throws the exception handed to it: its dispatcher
// then translates it, with the translators registered with pybind11 and its own.
PyObject* rethrower() {
  static PyObject* f =
      py::cpp_function([]() { std::rethrow_exception(std::exchange(rethrown(), nullptr)); }).release().ptr();
  return f;  // held for the process
}
}  // namespace
#endif

void translate_current_exception() {
  try {
    throw;
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (...) {
#if QB_PYBIND11_DETAIL
    if (py::detail::apply_exception_translators(py::detail::get_local_internals().registered_exception_translators))
      return;
    if (py::detail::apply_exception_translators(py::detail::get_internals().registered_exception_translators))
      return;
    PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
#else
    // The dispatcher is not to be entered with an error pending: one still pending is
    // set aside and becomes the new error's cause, as pybind11 chains it to the error
    // of a standard C++ exception.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    rethrown() = std::current_exception();
    PyObject* r = PyObject_CallNoArgs(rethrower());
    Py_XDECREF(r);
    rethrown() = nullptr;
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
    if (type) {
      PyErr_NormalizeException(&type, &value, &tb);
      if (tb) PyException_SetTraceback(value, tb);
      PyObject *ntype, *nvalue, *ntb;
      PyErr_Fetch(&ntype, &nvalue, &ntb);
      PyErr_NormalizeException(&ntype, &nvalue, &ntb);
      Py_INCREF(value);
      PyException_SetCause(nvalue, value);  // steals
      PyException_SetContext(nvalue, value);  // steals the other reference
      PyErr_Restore(ntype, nvalue, ntb);
      Py_DECREF(type);
      Py_XDECREF(tb);
    }
#endif
  }
}

}  // namespace qb::internals
