#include "host/sdlcall.h"

#include <cstring>

namespace qb::detail {

namespace {
// The memory of a ctypes object, read on the hot path; a function's is checked against
// ctypes.addressof once before its address is used.
char* buffer_of(PyObject* o) {
  char* p = internals::ctypes_buffer(o);
  if (!p) throw_py();
  return p;
}

struct CtypesKinds {
  PyObject* func_ptr;     // _ctypes.CFuncPtr
  PyObject* pointer_meta; // the metatype of POINTER(T)
  PyObject* simple_meta;  // the metatype of c_int, c_void_p, ...
  PyObject* c_void_p;
  long cdecl_flags;
  PyObject* addressof;
  PyObject* sizeof_;
};

const CtypesKinds& kinds() {
  static const CtypesKinds k = [] {
    py::module_ ct = py::module_::import("ctypes");
    auto keep = [](py::object o) { return o.release().ptr(); };
    CtypesKinds r;
    r.func_ptr = keep(ct.attr("_CFuncPtr"));
    r.pointer_meta = keep(py::type::of(ct.attr("POINTER")(ct.attr("c_int"))));
    r.simple_meta = keep(py::type::of(ct.attr("c_int")));
    r.c_void_p = keep(ct.attr("c_void_p"));
    r.cdecl_flags = ct.attr("_FUNCFLAG_CDECL").cast<long>();
    r.addressof = keep(ct.attr("addressof"));
    r.sizeof_ = keep(ct.attr("sizeof"));
    return r;
  }();
  return k;
}

bool is_instance_of_meta(PyObject* type, PyObject* meta) {
  return PyType_Check(type) && PyObject_TypeCheck(type, reinterpret_cast<PyTypeObject*>(meta));
}

// A simple type's code and size ("i", 4), or false when it is not a simple type.
bool simple_code(PyObject* type, char* code, long* size) {
  if (!is_instance_of_meta(type, kinds().simple_meta)) return false;
  py::object t = py::reinterpret_borrow<py::object>(type);
  py::object c = t.attr("_type_");
  if (!PyUnicode_Check(c.ptr()) || PyUnicode_GET_LENGTH(c.ptr()) != 1) return false;
  *code = static_cast<char>(PyUnicode_READ_CHAR(c.ptr(), 0));
  *size = py::reinterpret_borrow<py::object>(kinds().sizeof_)(t).cast<long>();
  return true;
}

bool int_matches(PyObject* type, const CType& want) {
  char code;
  long size;
  if (!simple_code(type, &code, &size)) return false;
  if (!std::strchr("bBhHiIlLqQ", code)) return false;
  bool is_signed = std::strchr("bhilq", code) != nullptr;
  return size == want.size && is_signed == want.is_signed;
}

// Whether type is the simple type of that code ('P' c_void_p, 'z' c_char_p).
bool simple_is(PyObject* type, char want) {
  char code;
  long size;
  return simple_code(type, &code, &size) && code == want;
}

void release(SdlEntry* e) {
  Py_CLEAR(e->fn);
  Py_CLEAR(e->restype);
  for (auto& a : e->args) {
    Py_CLEAR(a.type);
    Py_CLEAR(a.pointee);
  }
  e->usable = false;
  e->address = nullptr;
  e->ret_void_p = false;
}

// Fills *e for f; any surprise leaves it unusable, so calls go through Python.
void inspect(PyObject* f, SdlEntry* e, const CType* params, size_t n, CType ret) {
  const CtypesKinds& k = kinds();
  if (!PyObject_TypeCheck(f, reinterpret_cast<PyTypeObject*>(k.func_ptr))) return;
  py::object fn = py::reinterpret_borrow<py::object>(f);
  py::object flags = py::type::of(fn).attr("_flags_");
  if (flags.cast<long>() != k.cdecl_flags) return;
  if (!fn.attr("errcheck").is_none()) return;
  py::object declared = fn.attr("argtypes");  // as given: a list or a tuple, None for no parameters
  if (declared.is_none()) declared = py::tuple();
  if (!PyList_Check(declared.ptr()) && !PyTuple_Check(declared.ptr())) return;
  py::object argtypes = steal(PySequence_Tuple(declared.ptr()));
  if (static_cast<size_t>(PyTuple_GET_SIZE(argtypes.ptr())) != n) return;
  for (size_t i = 0; i < n; ++i) {
    PyObject* t = PyTuple_GET_ITEM(argtypes.ptr(), static_cast<Py_ssize_t>(i));
    SdlEntry::Arg& a = e->args[i];
    if (params[i].kind == CType::kInt) {
      if (!int_matches(t, params[i])) return;
      a.form = 0;
    } else if (is_instance_of_meta(t, k.pointer_meta)) {
      a.form = 1;
      a.pointee = py::object(py::reinterpret_borrow<py::object>(t).attr("_type_")).release().ptr();
    } else if (simple_is(t, 'P')) {
      a.form = 2;
    } else if (simple_is(t, 'z')) {
      a.form = 3;
    } else {
      return;
    }
    Py_INCREF(t);
    a.type = t;
  }
  py::object restype = fn.attr("restype");
  if (ret.kind == CType::kVoid) {
    if (!restype.is_none()) return;
  } else if (ret.kind == CType::kInt) {
    if (!int_matches(restype.ptr(), ret)) return;
  } else if (simple_is(restype.ptr(), 'P')) {
    e->ret_void_p = true;
  } else if (!is_instance_of_meta(restype.ptr(), k.pointer_meta)) {
    return;
  }
  // The buffer pointer read directly must be the one ctypes reports.
  py::object where = py::reinterpret_borrow<py::object>(k.addressof)(fn);
  if (PyLong_AsVoidPtr(where.ptr()) != buffer_of(f)) {
    PyErr_Clear();
    return;
  }
  std::memcpy(&e->address, buffer_of(f), sizeof(void*));
  if (!e->address) return;
  e->restype = restype.release().ptr();
  e->usable = true;
}
}  // namespace

PyObject* sdl_lookup(const Name& binding_name, const Name& name, SdlEntry* e, const CType* params, size_t n,
                     CType ret, bool* missing) {
  py::handle binding(global_ref(binding_name));
  py::object f = missing ? field(binding, name, py::none()) : attr(binding, name);
  if (missing) {
    *missing = f.is_none();
    if (*missing) return nullptr;
  }
  if (f.ptr() != e->fn) {
    release(e);
    e->fn = f.inc_ref().ptr();
    if (!guard([&] { inspect(e->fn, e, params, n, ret); })) {
      PyObject* fn = e->fn;
      e->fn = nullptr;
      release(e);
      e->fn = fn;
    }
  }
  return e->fn;  // held by the entry until another object is seen
}

bool sdl_native_arg(const SdlEntry& e, size_t i, const SdlArg& a, uint64_t* bits) {
  const SdlEntry::Arg& d = e.args[i];
  PyObject* o = a.obj();
  if (!o) {  // a C integer, or a C pointer
    // ctypes refuses an int for a typed pointer or c_char_p: let it say so
    if ((d.form == 1 || d.form == 3) && !a.is_pointer()) return false;
    *bits = a.bits();
    return true;
  }
  if (d.form == 0) {
    if (!PyLong_Check(o) || !(PyLong_CheckExact(o) || PyBool_Check(o))) return false;
    *bits = PyLong_AsUnsignedLongLongMask(o);
    return true;
  }
  if (o == Py_None) {
    *bits = 0;
    return true;
  }
  PyObject* t = reinterpret_cast<PyObject*>(Py_TYPE(o));
  if (t == d.type) {  // an instance of the declared pointer type: its value
    void* p;
    std::memcpy(&p, buffer_of(o), sizeof p);
    *bits = reinterpret_cast<uintptr_t>(p);
    return true;
  }
  if (d.form == 1 && t == d.pointee) {  // the pointed-to type itself: passed by reference
    *bits = reinterpret_cast<uintptr_t>(buffer_of(o));
    return true;
  }
  if (d.form == 3 && PyBytes_CheckExact(o)) {  // its buffer, as ctypes passes it
    *bits = reinterpret_cast<uintptr_t>(PyBytes_AS_STRING(o));
    return true;
  }
  if (d.form == 2 && PyLong_CheckExact(o)) {
    *bits = PyLong_AsUnsignedLongLongMask(o);
    return true;
  }
  return false;
}

py::object sdl_python_call(PyObject* f, const SdlArg* args, size_t n) {
  py::object hold[SdlEntry::kMax];
  PyObject* buf[SdlEntry::kMax + 1];
  for (size_t i = 0; i < n; ++i) {
    if (args[i].obj()) {
      buf[i + 1] = args[i].obj();
      continue;
    }
    uint64_t b = args[i].bits();
    hold[i] = steal(args[i].is_unsigned() ? PyLong_FromUnsignedLongLong(b)
                                          : PyLong_FromLongLong(static_cast<long long>(b)));
    buf[i + 1] = hold[i].ptr();
  }
  py::object keep = py::reinterpret_borrow<py::object>(f);
  return steal(PyObject_Vectorcall(f, buf + 1, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

py::object sdl_result_object(const SdlEntry& e, uint64_t bits, CType ret) {
  if (ret.kind == CType::kVoid) return py::none();
  if (ret.kind == CType::kInt) {
    if (ret.is_signed) {
      // sign-extend from the width of the result
      int shift = 64 - 8 * ret.size;
      long long v = static_cast<long long>(bits << shift) >> shift;
      return steal(PyLong_FromLongLong(v));
    }
    return steal(PyLong_FromUnsignedLongLong(bits));
  }
  if (e.ret_void_p) return bits ? steal(PyLong_FromUnsignedLongLong(bits)) : py::none();
  // A pointer type: a new instance holding the address, as ctypes makes it.
  py::object r = steal(PyObject_CallNoArgs(e.restype));
  void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
  std::memcpy(buffer_of(r.ptr()), &p, sizeof p);
  return r;
}

}  // namespace qb::detail
