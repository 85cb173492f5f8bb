// Glue for thin hot paths: what a per-frame call costs is mostly the glue around it,
// so these pieces make that glue nearly free while keeping every Python-visible rule.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/pyhost.h"

namespace qb {

// ---------------------------------------------------------------------------
// Fast bindings. A function bound with def_fast is a METH_FASTCALL | METH_KEYWORDS
// builtin: no dispatcher, no keyword dict. It keeps the parameter names, defaults and
// positional-or-keyword rules a py::arg list gives, and a bad call raises the same
// TypeError text ("f(): incompatible function arguments. ...Invoked with: ...").

// One parameter: its name and, when it has one, its default (made once at binding).
struct Param {
  Param(const char* n) : name(n) {}  // NOLINT: a bare name reads as in py::arg("x")
  template <class T>
  Param(const char* n, T&& value) : name(n), dflt(py::cast(std::forward<T>(value))) {}
  const char* name;
  py::object dflt;  // null: required
};

// The parameter list of one function and the parsing of a vectorcall against it.
// What the binding's __doc__ holds, as pybind11 writes it: the signature line unless
// signatures are turned off (py::options), then the docstring if any.
struct Doc {
  const char* text = nullptr;
  bool signature = true;
};

class Signature {
 public:
  Signature(const char* fn, std::vector<Param> params, Doc doc = {});
  size_t size() const { return names_.size(); }
  // Puts the arguments in parameter order into out[0 .. size()) (borrowed, defaults
  // filled in). On a bad call sets the TypeError and returns false.
  bool parse(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) const;
  // The binding's docstring; null for none.
  const char* doc() const { return has_doc_ ? doc_.c_str() : nullptr; }

 private:
  bool fail(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) const;
  std::string fn_;
  std::vector<PyObject*> names_;   // interned, held for the process
  std::vector<PyObject*> dflts_;   // held for the process; null: required
  std::string sig_;  // "(a: object, b: object = 3) -> object"
  std::string doc_;
  bool has_doc_ = true;
};

namespace detail {
using FastEntryFn = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// Binds a ready entry as m.<name>; records it as the module's own function `name`.
PyObject* def_entry(py::module_& m, const char* name, FastEntryFn entry,
                    const Signature* sig);
// The signature a binding's `self` (a capsule) carries.
inline const Signature* signature_of(PyObject* self) {
  return static_cast<const Signature*>(PyCapsule_GetPointer(self, nullptr));
}
// Sets the Python error for the C++ exception being handled, as pybind11 does.
using internals::translate_current_exception;

template <class T>
T arg_as(PyObject* o) {
  using D = std::decay_t<T>;
  static_assert(std::is_same_v<D, py::handle> || std::is_same_v<D, py::object>,
                "fast bodies take py::handle or py::object parameters");
  if constexpr (std::is_same_v<D, py::handle>)
    return py::handle(o);
  else
    return py::reinterpret_borrow<py::object>(o);
}

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  static constexpr size_t arity = sizeof...(A);
  template <auto Fn, size_t... I>
  static PyObject* invoke(PyObject* const* a, std::index_sequence<I...>) {
    return py::object(Fn(arg_as<A>(a[I])...)).release().ptr();
  }
};

template <auto Fn>
struct FastEntry {
  using Traits = FnTraits<decltype(Fn)>;
  static PyObject* entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[Traits::arity + 1];
    if (!signature_of(self)->parse(args, nargs, kwnames, a)) return nullptr;
    try {
      return Traits::template invoke<Fn>(a, std::make_index_sequence<Traits::arity>{});
    } catch (...) {
      translate_current_exception();
      return nullptr;
    }
  }
};
}  // namespace detail

// m.def(name, Fn, py::arg(...)...) as a fast binding: Fn is a plain function taking
// py::handle / py::object parameters, one for each Param, and returning a py::object.
// Returns the function object (borrowed; the module holds it).
template <auto Fn>
PyObject* def_fast(py::module_& m, const char* name, std::vector<Param> params, Doc doc = {}) {
  using E = detail::FastEntry<Fn>;
  auto* sig = new Signature(name, std::move(params), doc);  // kept for the process
  if (sig->size() != E::Traits::arity) pybind11::pybind11_fail(std::string("def_fast: parameter count of ") + name);
  return detail::def_entry(m, name, &E::entry, sig);
}

// ---------------------------------------------------------------------------
// Calls through vectorcall, arguments borrowed, nothing allocated for the call itself.

// f(*args)
py::object call(py::handle f, std::initializer_list<py::handle> args);

// obj.name(*args), without making the bound method.
py::object call_method(py::handle obj, const Name& name, std::initializer_list<py::handle> args = {});

// The same two with C API pointers (borrowed) as the arguments, for the thin paths:
// qb::call(f, a, b), qb::call_method(obj, name, a, b). Each argument is a PyObject*.
template <class... A>
py::object call(PyObject* f, A... args) {
  static_assert((std::is_same_v<A, PyObject*> && ...), "qb::call: PyObject* arguments");
  PyObject* argv[] = {nullptr, args...};
  py::object hold = py::reinterpret_borrow<py::object>(f);  // the call may rebind where f came from
  return steal(PyObject_Vectorcall(f, argv + 1, sizeof...(A) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}
template <class... A>
py::object call_method(PyObject* obj, const Name& name, A... args) {
  static_assert((std::is_same_v<A, PyObject*> && ...), "qb::call_method: PyObject* arguments");
  PyObject* argv[] = {obj, args...};
  return steal(PyObject_VectorcallMethod(name.key(), argv, (1 + sizeof...(A)) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                         nullptr));
}

// The keyword names of one call site, as one tuple made once:
//   static const qb::Keywords kw{"allow_sync_decode"};
//   kw.call(f, {ctx, p, w, flag});     // f(ctx, p, w, allow_sync_decode=flag)
// The last names().size() arguments go by keyword, in the order of the names.
class Keywords {
 public:
  Keywords(std::initializer_list<const char*> names);
  py::object call(py::handle f, std::initializer_list<py::handle> args) const;
  PyObject* names() const;  // the tuple (borrowed)

 private:
  std::vector<const char*> list_;
  mutable PyObject* tuple_ = nullptr;  // held for the process
};

// ---------------------------------------------------------------------------
// One of the module's own operations, called through its module global: a host or a
// test may rebind the global, and then what it holds is what runs. While the global
// still holds the module's own function (the one def_fast bound under that name), the
// caller runs the C++ body directly, with no dispatch and no argument objects:
//   static const qb::Own load_page("_load_single_page_texture", {"allow_sync_decode"});
//   if (PyObject* f = load_page.replaced()) r = load_page.call(f, {ctx, p, w, flag});
//   else r = load_single_page_texture(ctx, p, w, flag);
class Own {
 public:
  explicit Own(const char* name, std::initializer_list<const char*> keywords = {});
  // The global's value when it is not the module's own function (borrowed, valid while
  // the global holds it); null while it is. NameError when the name is not bound.
  PyObject* replaced() const;
  // Calls the replacement as the Python call site does, the trailing arguments by the
  // keywords given at construction.
  py::object call(PyObject* f, std::initializer_list<py::handle> args) const { return kw_.call(f, args); }

 private:
  Name name_;
  Keywords kw_;
  mutable PyObject* own_ = nullptr;  // the module's function, found on first use
  mutable bool resolved_ = false;
};

}  // namespace qb
