/*
 * Binds C++ functions as fast Python builtins and calls Python callables with arguments in stack
 * buffers. def_entry gives each builtin its Signature in a capsule as self, which the entry point
 * uses to parse a call, and records the function by name. Own looks in that record to tell whether
 * a module global still holds the module's own function or a replacement.
 */
#include "host/fast.h"

#include <string>
#include <unordered_map>

namespace qb {

namespace {

// The functions def_fast bound in this module, by name (strong references).
std::unordered_map<std::string, PyObject*>& own_functions() {
  // Allocated once and never destroyed, so the table stays usable during static destruction at
  // exit.
  static auto* table = new std::unordered_map<std::string, PyObject*>();
  return *table;
}

// repr(o) as the dispatcher writes it into a TypeError.
void append_repr(std::string& out, PyObject* o) {
  PyObject* r = PyObject_Repr(o);
  const char* s = r ? PyUnicode_AsUTF8(r) : nullptr;
  if (s) {
    out += s;
  } else {
    // A failing repr must not displace the TypeError being built, so its error is dropped and a
    // placeholder written.
    PyErr_Clear();
    out += "<repr raised Error>";
  }
  Py_XDECREF(r);
}

constexpr size_t kMaxArgs = 16;
}  // namespace

Signature::Signature(const char* fn, std::vector<Param> params, Doc doc) : fn_(fn) {
  std::string sig = "(";
  for (size_t i = 0; i < params.size(); ++i) {
    // Interned so that parse can match most keywords by pointer alone.
    PyObject* key = PyUnicode_InternFromString(params[i].name);
    if (!key) throw_py();
    names_.push_back(key);
    dflts_.push_back(params[i].dflt ? params[i].dflt.release().ptr() : nullptr);
    if (i) sig += ", ";
    sig += params[i].name;
    sig += ": object";
    if (dflts_.back()) {
      sig += " = ";
      sig += py::repr(dflts_.back()).cast<std::string>();
    }
  }
  sig += ") -> object";
  sig_ = sig;
  if (doc.signature) {
    // With a docstring the result is the signature line, a blank line, then the text.
    doc_ = fn_ + sig + "\n";
    if (doc.text && *doc.text) doc_ += std::string("\n") + doc.text + "\n";
  } else if (doc.text && *doc.text) {
    doc_ = doc.text;
  } else {
    has_doc_ = false;
  }
}

// Works in three passes: positionals, keywords, defaults. A null slot means not given yet, which
// is why the rest of out is cleared before the keywords are placed. The caller must provide room
// for size() pointers.
bool Signature::parse(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) const {
  const size_t n = names_.size();
  const size_t npos = static_cast<size_t>(nargs);
  if (npos > n) return fail(args, nargs, kwnames);
  for (size_t i = 0; i < npos; ++i) out[i] = args[i];
  for (size_t i = npos; i < n; ++i) out[i] = nullptr;
  if (kwnames) {
    const Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nk; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      size_t p = 0;
      while (p < n && names_[p] != key) ++p;  // call sites pass interned names
      // A name built at run time may not be interned, so it is compared by text before it counts
      // as unknown.
      if (p == n && PyUnicode_Check(key)) {
        for (p = 0; p < n; ++p) {
          int c = PyUnicode_Compare(names_[p], key);
          // -1 means either "less" or an error, so PyErr_Occurred has to tell them apart.
          if (c == -1 && PyErr_Occurred()) PyErr_Clear();
          if (c == 0) break;
        }
      }
      // Rejects an unknown name, one already filled by position, and one given twice.
      if (p == n || p < npos || out[p]) return fail(args, nargs, kwnames);
      // Vectorcall puts keyword values after the positionals: for f(1, b=2), nargs is 1 and b's
      // value is args[1].
      out[p] = args[nargs + k];
    }
  }
  for (size_t i = npos; i < n; ++i) {
    if (out[i]) continue;
    if (!dflts_[i]) return fail(args, nargs, kwnames);
    out[i] = dflts_[i];
  }
  return true;
}

// Returns false so that parse can return the result directly. Arguments 1, 2 and b=3 end the
// message as "1, 2; kwargs: b=3".
bool Signature::fail(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) const {
  std::string msg = fn_ + "(): incompatible function arguments. The following argument types are supported:\n"
                          "    1. " + sig_ + "\n\nInvoked with: ";
  for (Py_ssize_t i = 0; i < nargs; ++i) {
    if (i) msg += ", ";
    append_repr(msg, args[i]);
  }
  const Py_ssize_t nk = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  if (nk) {
    if (nargs) msg += "; ";
    msg += "kwargs: ";
    for (Py_ssize_t k = 0; k < nk; ++k) {
      if (k) msg += ", ";
      PyObject* s = PyObject_Str(PyTuple_GET_ITEM(kwnames, k));
      const char* c = s ? PyUnicode_AsUTF8(s) : nullptr;
      if (!c) PyErr_Clear();
      msg += c ? c : "";
      Py_XDECREF(s);
      msg += "=";
      append_repr(msg, args[nargs + k]);
    }
  }
  PyErr_SetString(PyExc_TypeError, msg.c_str());
  return false;
}

namespace detail {
PyObject* def_entry(py::module_& m, const char* name, FastEntryFn entry, const Signature* sig) {
  // The flags tell Python the entry's real parameter list, which PyCFunction does not express. The
  // definition points into the Signature's docstring, so both must outlive the function.
  auto* def = new PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry)),
                              METH_FASTCALL | METH_KEYWORDS, sig->doc()};  // kept for the process
  py::object modname = m.attr("__name__");
  // The capsule has no name, and signature_of must pass the same null to get the pointer back. It
  // has no destructor either, so it never frees the Signature.
  py::object self = steal(PyCapsule_New(const_cast<Signature*>(sig), nullptr, nullptr));
  PyObject* fn = PyCFunction_NewEx(def, self.ptr(), modname.ptr());
  if (!fn) throw_py();
  if (PyObject_SetAttrString(m.ptr(), name, fn) < 0) {
    Py_DECREF(fn);
    throw_py();
  }
  PyObject*& slot = own_functions()[name];
  Py_XDECREF(slot);
  slot = fn;  // the table keeps the new reference
  return fn;
}

}  // namespace detail

// ---------------------------------------------------------------------------

namespace {
// Slot 0 of the buffer stays free because PY_VECTORCALL_ARGUMENTS_OFFSET lets the callee write
// there for a while. Only positionals are counted: 4 arguments with 1 keyword name pass 3.
py::object vectorcall(py::handle f, std::initializer_list<py::handle> args, PyObject* kwnames) {
  const size_t n = args.size();
  if (n > kMaxArgs) pybind11::pybind11_fail("qb::call: too many arguments");
  PyObject* buf[kMaxArgs + 1];
  size_t i = 1;
  for (py::handle a : args) buf[i++] = a.ptr();
  const size_t nk = kwnames ? static_cast<size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
  // Without this check n - nk would wrap, as both are unsigned.
  if (nk > n) pybind11::pybind11_fail("qb::Keywords: more names than arguments");
  py::object hold = py::reinterpret_borrow<py::object>(f);  // the call may rebind where f came from
  return steal(PyObject_Vectorcall(f.ptr(), buf + 1, (n - nk) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}
}  // namespace

py::object call(py::handle f, std::initializer_list<py::handle> args) { return vectorcall(f, args, nullptr); }

py::object call_method(py::handle obj, const Name& name, std::initializer_list<py::handle> args) {
  // obj takes one of the 16 places, which leaves 15 for the arguments.
  const size_t n = args.size() + 1;
  if (n > kMaxArgs) pybind11::pybind11_fail("qb::call_method: too many arguments");
  PyObject* buf[kMaxArgs + 1];
  buf[1] = obj.ptr();
  size_t i = 2;
  for (py::handle a : args) buf[i++] = a.ptr();
  return steal(PyObject_VectorcallMethod(name.key(), buf + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

Keywords::Keywords(std::initializer_list<const char*> names) : list_(names) {}

// Built on first use, so constructing a Keywords touches no Python object. tuple_ is set only once
// the tuple is full, so a failure midway leaves it null and the next call starts again. An empty
// list gives null, meaning no keywords.
PyObject* Keywords::names() const {
  if (!tuple_ && !list_.empty()) {
    py::tuple t(list_.size());
    for (size_t i = 0; i < list_.size(); ++i) {
      PyObject* s = PyUnicode_InternFromString(list_[i]);
      if (!s) throw_py();
      PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(i), s);
    }
    tuple_ = t.release().ptr();
  }
  return tuple_;
}

py::object Keywords::call(py::handle f, std::initializer_list<py::handle> args) const {
  return vectorcall(f, args, names());
}

// ---------------------------------------------------------------------------

Own::Own(const char* name, std::initializer_list<const char*> keywords) : name_(name), kw_(keywords) {}

// The global is read on every call, but the table only once. A name not found there is remembered
// too, so the function must be bound before the first call; otherwise own_ stays null and whatever
// the global holds counts as a replacement.
PyObject* Own::replaced() const {
  PyObject* v = global_ref(name_);
  if (!resolved_) {
    auto& table = own_functions();
    auto it = table.find(name_.c_str());
    own_ = it == table.end() ? nullptr : it->second;
    resolved_ = true;
  }
  return v == own_ ? nullptr : v;
}

}  // namespace qb
