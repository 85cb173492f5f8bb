// Glue shared by every extension module: how the modules meet the host's Python
// objects, its context, its module globals and its SDL binding. Everything here is
// written to behave exactly as the same line of Python would.
#pragma once

#include <pybind11/pybind11.h>

// Every read of the runtime's internals is in host/internals.h, in its version band
// beside the public call that replaces it (QB_PUBLIC_API builds with those alone).
#include "host/internals.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace qb {

// ---------------------------------------------------------------------------
// Module globals, looked up at each use so the host (and tests) may rebind them.

// Records the module whose dict `global` reads. Called once by QB_MODULE.
void set_module(py::handle module);
py::dict module_dict();

// A field, key, keyword or global name, interned once on first use and held for the
// process: give it static storage (a namespace-scope or function-local static). The
// `const char*` forms below intern a name for the one call and release it again.
//
// As an attribute name it also remembers, for the last class it met, whether getattr and
// setattr of that name on its instances come down to the instance dict (a Python class
// with the generic attribute access and no data descriptor of that name): then attr,
// field and set_attr below read and write that dict directly, which is what the
// runtime's own steps would do. Any change to the class (its version tag) asks again.
// Without the runtime's internals (QB_PUBLIC_API) no class is remembered and no dict
// entry is known: every field read and write of an instance takes the runtime's getattr
// and setattr.
class Name {
 public:
  explicit Name(const char* name) : name_(name) {}
  const char* c_str() const { return name_; }
  PyObject* key() const { return key_ ? key_ : make_key(); }  // borrowed, interned
  // d[name] (borrowed), null when absent. The entry found last is kept with the dict's
  // version tag, which every change of that dict renews: a module's or the builtins'
  // dict, seldom changed, is then not searched again.
  PyObject* dict_get(PyObject* d) const {
    const uint64_t version = internals::dict_version(d);
    if (d == seen_dict_ && version == seen_version_) return seen_value_;
    return dict_lookup(d, version);
  }
  // The instance dict of obj when the name's access on it is plain (borrowed), else null.
  // A module's attribute that is not a dunder name is its dict entry when it has one.
  QB_HOT_INLINE PyObject* plain_dict(PyObject* obj) const {
    PyTypeObject* t = Py_TYPE(obj);
    if (t == &PyModule_Type) return dunder() ? nullptr : PyModule_GetDict(obj);
    bool known = t == type_ && internals::type_version(t) == version_;  // version_ != 0 once type_ is set
    if (known ? !plain_ : !plain_class(t)) return nullptr;
    return internals::instance_dict(obj);
  }

 private:
  PyObject* make_key() const;
  PyObject* dict_lookup(PyObject* d, uint64_t version) const;
 public:
  // d[name] (borrowed), null when absent: first at the entry where the name stood the
  // last time (instances of one class keep their fields in one order).
  PyObject* instance_get(PyObject* d) const {
    if (PyObject* v = instance_peek(d)) return v;
    return instance_find(d);
  }
  // The same by a search, remembering the entry for the next read.
  PyObject* instance_find(PyObject* d) const;
  // The same, only where the name stood last time; null when it is not found there.
  QB_HOT_INLINE PyObject* instance_peek(PyObject* d) const {
    PyObject *k, *v;
    if (slot_ >= 0 && internals::dict_entry(d, slot_, &k, &v) && k == key_ && v) {
      rescans_ = 8;
      return v;
    }
    return nullptr;
  }

 private:
  bool plain_class(PyTypeObject* t) const;
  bool dunder() const { return name_[0] == '_' && name_[1] == '_'; }
  const char* name_;
  mutable PyObject* key_ = nullptr;
  mutable PyTypeObject* type_ = nullptr;  // the class last asked about (not held: its tag
  mutable unsigned int version_ = 0;      // is unique for the process, so never reused)
  mutable bool plain_ = false;
  mutable Py_ssize_t slot_ = -1;          // where the name stood in the instance dict last read
  mutable int rescans_ = 8;               // finding the slot again, while it keeps paying
  mutable PyObject* seen_dict_ = nullptr;  // not held: (dict, version) is never reused
  mutable uint64_t seen_version_ = 0;
  mutable PyObject* seen_value_ = nullptr;
};

// The module's global `name`; raises NameError("name 'x' is not defined") as Python does.
py::object global(const Name& name);
py::object global(const char* name);
// The same, borrowed (valid while the global or builtin holds it).
PyObject* global_ref(const Name& name);
// Runs Python statements in the module's namespace (load-time imports and the like),
// so they behave and fail exactly as the same lines of a Python module would.
void exec(const char* code);
// Binds a module global (at load time).
void set_global(const char* name, py::handle value);

// `from <module> import <names...>` at load time: a missing module or name raises the
// runtime's ImportError exactly as the import statement would.
void import_names(const char* module, std::initializer_list<const char*> names);

// ---------------------------------------------------------------------------
// Context fields.

// A plain field's value where it stood last time (borrowed), else null: the inline first
// step of the reads below, the rest of which is out of line.
QB_HOT_INLINE PyObject* known_field(PyObject* obj, const Name& name) {
  PyObject* d = name.plain_dict(obj);
  return d ? name.instance_peek(d) : nullptr;
}
py::object field_lookup(py::handle obj, const Name& name, py::handle dflt);
py::object attr_lookup(py::handle obj, const Name& name);

// getattr(obj, name, dflt): only AttributeError means absent; any other error passes.
QB_HOT_INLINE py::object field(py::handle obj, const Name& name, py::handle dflt) {
  if (PyObject* v = known_field(obj.ptr(), name)) return py::reinterpret_borrow<py::object>(v);
  return field_lookup(obj, name, dflt);
}
py::object field(py::handle obj, const char* name, py::handle dflt);
// hasattr(obj, name)
bool has_field(py::handle obj, const char* name);
// getattr(obj, name) / setattr(obj, name, value)
QB_HOT_INLINE py::object attr(py::handle obj, const Name& name) {
  if (PyObject* v = known_field(obj.ptr(), name)) return py::reinterpret_borrow<py::object>(v);
  return attr_lookup(obj, name);
}
py::object attr(py::handle obj, const char* name);
void set_attr(py::handle obj, const Name& name, py::handle value);
void set_attr(py::handle obj, const char* name, py::handle value);

// ---------------------------------------------------------------------------
// Numbers, with Python's semantics.

py::object floordiv(py::handle a, py::handle b);  // a // b
py::object mod(py::handle a, py::handle b);       // a % b
// Integer forms; b == 0 raises ZeroDivisionError in the words the runtime uses for each.
long long floordiv(long long a, long long b);
long long mod(long long a, long long b);
// Float forms (float // float and float % float); b == 0 raises ZeroDivisionError.
double floordiv(double a, double b);
double mod(double a, double b);

// round(x) of a float as Python gives it: half to even, result an int.
// NaN raises ValueError, infinities OverflowError, with the runtime's messages.
long long round_int(double x);
// round(x) / round(x, ndigits) through the runtime, for any number.
py::object round(py::handle x);
py::object round(py::handle x, int ndigits);
// Half-to-even on a double, result kept as a double (no range check).
inline double round_half_even(double x) { return std::nearbyint(x); }  // default FE_TONEAREST
// int(x) for a float: truncation, NaN and infinities raise as int() does.
long long trunc_int(double x);

// Raises the pending Python error as a C++ exception.
[[noreturn]] inline void throw_py() { throw py::error_already_set(); }

// A result of the C API as it is; a null result raises the pending error. For constants
// kept in a function-local static, so a failed creation leaves the static unset (it is
// made again at the next call) instead of holding null:
//   static PyObject* zero = qb::check(PyLong_FromLong(0));
inline PyObject* check(PyObject* o) {
  if (!o) throw_py();
  return o;
}

// A new reference from the C API as an object; a null result raises the pending error.
template <class T = py::object>
T steal(PyObject* o) {
  if (!o) throw_py();
  return py::reinterpret_steal<T>(o);
}
inline py::object py_float(double x) { return steal(PyFloat_FromDouble(x)); }
// len(o), raising what the runtime raises.
inline Py_ssize_t length(py::handle o) {
  Py_ssize_t n = PyObject_Length(o.ptr());
  if (n < 0) throw py::error_already_set();
  return n;
}

// The runtime's operators, raising what it raises.
inline py::object item(py::handle o, py::handle key) { return steal(PyObject_GetItem(o.ptr(), key.ptr())); }  // o[key]
inline py::object item(py::handle o, const char* key) { return item(o, py::str(key)); }
inline py::object item(py::handle o, const Name& key) { return steal(PyObject_GetItem(o.ptr(), key.key())); }
inline void set_item(py::handle o, py::handle key, py::handle v) {  // o[key] = v
  if (PyObject_SetItem(o.ptr(), key.ptr(), v.ptr()) < 0) throw py::error_already_set();
}
inline bool contains(py::handle container, py::handle key) {  // key in container
  int r = PySequence_Contains(container.ptr(), key.ptr());
  if (r < 0) throw py::error_already_set();
  return r != 0;
}
inline py::object add(py::handle a, py::handle b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); }
inline py::object sub(py::handle a, py::handle b) { return steal(PyNumber_Subtract(a.ptr(), b.ptr())); }
inline py::object mul(py::handle a, py::handle b) { return steal(PyNumber_Multiply(a.ptr(), b.ptr())); }
// format(value, spec), as an f-string field writes it.
inline py::str format(py::handle v, const char* spec = "") {
  return steal<py::str>(PyObject_Format(v.ptr(), py::str(spec).ptr()));
}

// An exact int (no subclass, no bool) within -limit .. limit, as a C integer; false for
// anything else, which then takes the runtime's own steps.
inline bool exact_int(PyObject* o, long long& out, long long limit = LLONG_MAX) {
  long long v;
  if (!PyLong_CheckExact(o) || !internals::int_value(o, &v) || v > limit || v < -limit) return false;
  out = v;
  return true;
}

// Python's `float(x)` and `int(x)` through the runtime.
double to_float(py::handle x);
py::object to_int(py::handle x);
// int that must fit a C long long (OverflowError otherwise, as the runtime gives it).
long long as_ll(py::handle x);
// An index value (an int or anything with __index__) as a C integer; TypeError for
// anything else, as a list index gives it. index_ll: the whole long long range, past it
// the runtime's OverflowError ("int too big to convert"). index_ll_bounded: within
// +-2**62, so the caller's own index arithmetic cannot overflow; past that
// OverflowError("Python int too large to convert to C long").
long long index_ll(py::handle x);
long long index_ll_bounded(py::handle x);

// ---------------------------------------------------------------------------
// Truth and comparison through the runtime.

inline bool truthy(py::handle obj) {  // bool(obj); the three constants answered inline
  PyObject* o = obj.ptr();
  if (o == Py_True) return true;
  if (o == Py_False || o == Py_None) return false;
  const int r = PyObject_IsTrue(o);
  if (r < 0) throw_py();
  return r != 0;
}
bool lt(py::handle a, py::handle b);               // a < b
bool le(py::handle a, py::handle b);
bool gt(py::handle a, py::handle b);
bool ge(py::handle a, py::handle b);
bool eq(py::handle a, py::handle b);
// min(a, b) and max(a, b) as the builtins give them: b only when it compares past a.
inline py::object min(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(lt(b, a) ? b : a); }
inline py::object max(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(gt(b, a) ? b : a); }

// ---------------------------------------------------------------------------
// `a, b, ... = obj`: iterates obj and raises the runtime's TypeError / ValueError
// ("cannot unpack non-iterable X object", "not enough values to unpack (expected N,
// got k)", "too many values to unpack (expected N)").
std::vector<py::object> unpack(py::handle obj, size_t n);
template <size_t N>
std::array<py::object, N> unpack(py::handle obj) {
  std::array<py::object, N> out;
  PyObject* o = obj.ptr();
  if ((PyTuple_CheckExact(o) || PyList_CheckExact(o)) && PySequence_Fast_GET_SIZE(o) == static_cast<Py_ssize_t>(N)) {
    PyObject** items = PySequence_Fast_ITEMS(o);  // the common case, with nothing made
    for (size_t i = 0; i < N; ++i) out[i] = py::reinterpret_borrow<py::object>(items[i]);
    return out;
  }
  auto v = unpack(obj, N);
  for (size_t i = 0; i < N; ++i) out[i] = std::move(v[i]);
  return out;
}

// ---------------------------------------------------------------------------
// Guards. `try: ... except Exception: ...`: errors that are Exception subclasses
// (including C++ errors pybind11 maps onto them) are swallowed and reported as false;
// KeyboardInterrupt, SystemExit and other BaseException-only errors pass through.

// True when the pending/caught Python error is an Exception subclass.
bool is_ordinary(const py::error_already_set& e);

template <class F>
bool guard(F&& f) {
  try {
    std::forward<F>(f)();
    return true;
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    return false;
  } catch (py::builtin_exception&) {
    return false;
  } catch (std::exception&) {
    return false;
  }
}

// `try: return f() except Exception as e: return on_error(str(e))`, the message given
// to on_error as a std::string.
template <class F, class E>
auto guard_message(F&& f, E&& on_error) -> decltype(f()) {
  try {
    return std::forward<F>(f)();
  } catch (py::error_already_set& e) {
    if (!is_ordinary(e)) throw;
    return on_error(py::str(e.value()).cast<std::string>());
  } catch (std::exception& e) {
    return on_error(std::string(e.what()));
  }
}

// Runs f; on any error runs cleanup() and rethrows the original error unchanged
// (an error raised by cleanup itself is dropped so the original one wins).
template <class F, class C>
auto on_error(F&& f, C&& cleanup) -> decltype(f()) {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    try {
      cleanup();
    } catch (py::error_already_set&) {
    } catch (...) {
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// The host's SDL binding: the module global `sdl2` (and its parts), looked up at
// each use so whoever owns the SDL library instance owns every handle too.

py::object sdl();                      // global `sdl2`
py::object sdl_fn(const char* fn);     // getattr(sdl2, fn)
template <class... A>
py::object sdl_call(const char* fn, A&&... args) {
  return sdl_fn(fn)(std::forward<A>(args)...);
}
// The numeric address behind a ctypes pointer/handle (0 for None or a null pointer).
std::uintptr_t address_of(py::handle ctypes_obj);

// ---------------------------------------------------------------------------
// Module entry. pybind11's own macro turns any load error into ImportError
// ("initialization failed"); the host must see the original error, once.

PyObject* finish_init(py::module_& m, void (*body)(py::module_&));

}  // namespace qb

#define QB_MODULE(name, variable)                                              \
  static void qb_init_body_##name(::pybind11::module_& variable);              \
  extern "C" PYBIND11_EXPORT PyObject* PyInit_##name() {                       \
    PYBIND11_CHECK_PYTHON_VERSION                                              \
    PYBIND11_ENSURE_INTERNALS_READY                                            \
    static ::pybind11::module_::module_def qb_def_##name;                      \
    ::pybind11::module_ qb_m_##name;                                           \
    try {                                                                      \
      qb_m_##name = ::pybind11::module_::create_extension_module(             \
          #name, nullptr, &qb_def_##name);                                     \
    } catch (::pybind11::error_already_set & e) {                              \
      e.restore();                                                             \
      return nullptr;                                                          \
    }                                                                          \
    return ::qb::finish_init(qb_m_##name, &qb_init_body_##name);               \
  }                                                                            \
  static void qb_init_body_##name(::pybind11::module_& variable)
