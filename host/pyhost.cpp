/*
 * Lets C++ code work as if it stood inside one Python module: names, attributes, arithmetic,
 * conversions, comparisons and unpacking follow Python's rules and give its error messages.
 * finish_init passes the module to set_module before it runs the body, because global lookups,
 * exec and import_names all work on that module's dict, the state they share. Lookups by Name
 * remember where a value was found, while those by C string intern a key for one call and remember
 * nothing. A failing runtime call leaves its Python error set and goes out through throw_py, and
 * finish_init turns exceptions back into a Python error for the importer.
 */
#include "host/pyhost.h"

#include <climits>
#include <cstring>
#include <string>

namespace qb {

namespace {
PyObject* g_module_dict = nullptr;  // strong ref, kept for the process lifetime

// The exception object is built first so that its name attribute can be filled in, as the runtime
// does for an undefined global; an error set from the message alone would leave that attribute
// None.
[[noreturn]] void raise_name_error(const char* name) {
  std::string msg = std::string("name '") + name + "' is not defined";
  py::object exc = steal(PyObject_CallFunction(PyExc_NameError, "s", msg.c_str()));
  py::object n = steal(PyUnicode_FromString(name));
  if (PyObject_SetAttrString(exc.ptr(), "name", n.ptr()) < 0) throw_py();
  PyErr_SetObject(PyExc_NameError, exc.ptr());
  throw_py();
}
}  // namespace

// PyModule_GetDict lends its reference, so the new dict is counted before the old one is released.
// In that order, setting the same module twice cannot free the dict in between.
void set_module(py::handle module) {
  PyObject* d = PyModule_GetDict(module.ptr());
  Py_XINCREF(d);
  Py_XDECREF(g_module_dict);
  g_module_dict = d;
}

// This is the live dict with a reference of its own, not a copy: a write through it changes the
// module's globals.
py::dict module_dict() { return py::reinterpret_borrow<py::dict>(g_module_dict); }

// The interned string stays in key_ with the reference it came with. Attribute names in instance
// dicts are normally this same interned object, which is what lets instance_find match an entry by
// pointer.
PyObject* Name::make_key() const {
  key_ = PyUnicode_InternFromString(name_);
  if (!key_) throw_py();
  return key_;
}

// Remembers the answer under the version the caller read before the lookup, so a dict changed
// during the lookup does not match it afterwards. Absence is remembered too, as null; a lookup
// that raises stores nothing. The value is kept without a reference, so it may be used only while
// the dict still has that version.
PyObject* Name::dict_lookup(PyObject* d, uint64_t version) const {
  PyObject* v = PyDict_GetItemWithError(d, key());
  if (!v && PyErr_Occurred()) throw_py();
  seen_dict_ = d;
  seen_version_ = version;
  seen_value_ = v;
  return v;
}

// Gives a borrowed value, or null with no error set when the name is absent. A hit may also scan
// the entries to set slot_, and rescans_ limits how many such linear scans this name pays for. An
// absent name uses up no scan and leaves slot_ as it was.
PyObject* Name::instance_find(PyObject* d) const {
  PyObject* k = key();
  PyObject* v = PyDict_GetItemWithError(d, k);
  if (!v) {
    if (PyErr_Occurred()) throw_py();
    return nullptr;
  }
  if (rescans_ > 0) {  // find its entry for the next read (none without the dict's layout)
    --rescans_;
    // Cleared first, so that a scan without a match (a table shared between instances, or an equal
    // key that is another object) leaves no old index behind. In a dict filled as x, y, z, the
    // name y gets slot 1.
    slot_ = -1;
    PyObject *found, *value;
    for (Py_ssize_t i = 0; internals::dict_entry(d, i, &found, &value); ++i) {
      if (found == k) {
        slot_ = i;
        break;
      }
    }
  }
  return v;
}

// Decides whether this name may be read from and written to an instance's dict directly. That
// needs a class with the generic getattr and setattr, a dict in its instances, and no data
// descriptor of this name, such as a property, which would take precedence over the dict.
bool Name::plain_class(PyTypeObject* t) const {
  bool plain = (t->tp_flags & Py_TPFLAGS_HEAPTYPE) && t->tp_getattro == PyObject_GenericGetAttr &&
               t->tp_setattro == PyObject_GenericSetAttr && t->tp_dictoffset != 0;
  unsigned int tag;
  if (plain) {
    bool data_descriptor;
    tag = internals::class_lookup(t, key(), &data_descriptor);
    plain = !data_descriptor;
  } else {
    // This only reads a tag and does not give the class one, so a class that is not plain and has
    // no tag yet is asked about again next time.
    tag = internals::type_version(t);
  }
  if (!tag) {
    type_ = nullptr;  // no tag to know a change by: ask each time
    return false;
  }
  // A negative answer is kept as well. type_ holds no reference to the class: should another class
  // later stand at the same address, its tag differs, so type_ and version_ have to be compared
  // together.
  type_ = t;
  version_ = tag;
  plain_ = plain;
  return plain;
}

namespace {
// A name interned for one call and released after it.
class TempKey {
 public:
  explicit TempKey(const char* name) : key_(PyUnicode_InternFromString(name)) {
    if (!key_) throw_py();
  }
  ~TempKey() { Py_DECREF(key_); }
  // A copy would release the single reference twice.
  TempKey(const TempKey&) = delete;
  TempKey& operator=(const TempKey&) = delete;
  PyObject* get() const { return key_; }

 private:
  PyObject* key_;
};

// The result is borrowed from whichever dict held it, and the caller takes its own reference at
// once. The C string is needed only for the error message.
PyObject* lookup_global(PyObject* key, const char* name) {
  PyObject* v = PyDict_GetItemWithError(g_module_dict, key);
  if (!v) {
    if (PyErr_Occurred()) throw_py();
    // Builtins stay reachable, as for a Python global lookup.
    PyObject* b = PyEval_GetBuiltins();
    v = b ? PyDict_GetItemWithError(b, key) : nullptr;
    if (!v) {
      if (PyErr_Occurred()) throw_py();
      raise_name_error(name);
    }
  }
  return v;
}

// The runtime's own getattr with a default: an absent plain attribute makes no
// AttributeError at all, and one raised by the object's own code is swallowed.
py::object get_field(py::handle obj, PyObject* key, py::handle dflt) {
  PyObject* v = nullptr;
  // Only a negative result is a failure. An absent attribute gives 0 with v null, and the default
  // is then returned with a new reference.
  if (internals::lookup_attr(obj.ptr(), key, &v) < 0) throw_py();
  if (v) return py::reinterpret_steal<py::object>(v);
  return py::reinterpret_borrow<py::object>(dflt);
}

py::object get_attr(py::handle obj, PyObject* key) {
  return py::reinterpret_steal<py::object>(check(PyObject_GetAttr(obj.ptr(), key)));
}

void put_attr(py::handle obj, PyObject* key, py::handle value) {
  if (PyObject_SetAttr(obj.ptr(), key, value.ptr()) < 0) throw_py();
}
}  // namespace

// The value is borrowed and lasts only as long as its dict keeps it. A caller that runs Python
// code before it is done with the value needs its own reference, as global takes.
PyObject* global_ref(const Name& name) {
  if (PyObject* v = name.dict_get(g_module_dict)) return v;
  PyObject* b = PyEval_GetBuiltins();  // builtins stay reachable, as for a Python global lookup
  if (PyObject* v = b ? name.dict_get(b) : nullptr) return v;
  raise_name_error(name.c_str());
}

py::object global(const Name& name) { return py::reinterpret_borrow<py::object>(global_ref(name)); }

py::object global(const char* name) {
  TempKey key(name);
  return py::reinterpret_borrow<py::object>(lookup_global(key.get(), name));
}

void set_global(const char* name, py::handle value) {
  if (PyDict_SetItemString(g_module_dict, name, value.ptr()) < 0) throw_py();
}

// The module dict serves as both globals and locals, so assignments and definitions in the code
// become names of the module, as at its top level.
void exec(const char* code) {
  PyObject* r = PyRun_String(code, Py_file_input, g_module_dict, g_module_dict);
  if (!r) throw_py();
  Py_DECREF(r);
}

// With "math" and the names floor and ceil this runs "from math import floor, ceil". The list must
// not be empty, since the statement would then be a syntax error.
void import_names(const char* module, std::initializer_list<const char*> names) {
  // Run the import statement itself in the module's namespace: exact semantics and messages.
  std::string code = std::string("from ") + module + " import ";
  bool first = true;
  for (const char* n : names) {
    if (!first) code += ", ";
    code += n;
    first = false;
  }
  code += "\n";
  exec(code.c_str());
}

// ---------------------------------------------------------------------------

// The plain value of obj.name when there is one (borrowed), else null.
static PyObject* plain_value(py::handle obj, const Name& name) {
  // Null, here or below, does not mean the attribute is absent. It sends the caller to the
  // runtime's getattr, which also finds methods, class attributes and what __getattr__ supplies.
  PyObject* d = name.plain_dict(obj.ptr());
  if (!d) return nullptr;
  if (PyModule_CheckExact(obj.ptr())) return name.dict_get(d);
  return name.instance_get(d);
}

py::object field_lookup(py::handle obj, const Name& name, py::handle dflt) {
  if (PyObject* v = plain_value(obj, name)) return py::reinterpret_borrow<py::object>(v);
  return get_field(obj, name.key(), dflt);
}

py::object field(py::handle obj, const char* name, py::handle dflt) {
  TempKey key(name);
  return get_field(obj, key.get(), dflt);
}

// As with hasattr, the attribute is really read, so a property's code runs. Only an AttributeError
// counts as no; any other error goes on to the caller.
bool has_field(py::handle obj, const char* name) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  if (v) {
    Py_DECREF(v);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_py();
  PyErr_Clear();
  return false;
}

py::object attr_lookup(py::handle obj, const Name& name) {
  if (PyObject* v = plain_value(obj, name)) return py::reinterpret_borrow<py::object>(v);
  return get_attr(obj, name.key());
}
py::object attr(py::handle obj, const char* name) {
  TempKey key(name);
  return get_attr(obj, key.get());
}

void set_attr(py::handle obj, const Name& name, py::handle value) {
  if (PyObject* d = name.plain_dict(obj.ptr())) {
    // The dict holds that very object there already: storing it changes nothing.
    PyObject* held = name.instance_peek(d);
    if (!held) held = name.instance_find(d);  // and learn where it stands
    // Compared by identity, not equality: 1 written over 1.0 is still stored. For a name not yet
    // in the dict held is null, so the store goes ahead.
    if (held == value.ptr()) return;
    if (PyDict_SetItem(d, name.key(), value.ptr()) < 0) throw_py();
    return;
  }
  put_attr(obj, name.key(), value);
}
void set_attr(py::handle obj, const char* name, py::handle value) {
  TempKey key(name);
  put_attr(obj, key.get(), value);
}

// ---------------------------------------------------------------------------

py::object floordiv(py::handle a, py::handle b) {
  return py::reinterpret_steal<py::object>(check(PyNumber_FloorDivide(a.ptr(), b.ptr())));
}
py::object mod(py::handle a, py::handle b) {
  return py::reinterpret_steal<py::object>(check(PyNumber_Remainder(a.ptr(), b.ptr())));
}

// The runtime's own words: `//` and `%` of ints say it differently.
[[noreturn]] static void int_zero_division(const char* what) {
  PyErr_SetString(PyExc_ZeroDivisionError, what);
  throw_py();
}

long long floordiv(long long a, long long b) {
  if (b == 0) int_zero_division("integer division or modulo by zero");
  // The quotient would be 2^63, one more than a long long holds, and the C++ division is undefined
  // there.
  if (a == LLONG_MIN && b == -1) {
    PyErr_SetString(PyExc_OverflowError, "integer overflow");
    throw_py();
  }
  long long q = a / b;
  // C++ division cuts toward zero while Python's goes down, so an inexact quotient of operands
  // with different signs is one too high: -7 by 2 gives -3, then -4. An exact one, -6 by 2, stays
  // -3.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

long long mod(long long a, long long b) {
  if (b == 0) int_zero_division("integer modulo by zero");
  // Every int is a multiple of -1, and returning here keeps LLONG_MIN % -1, undefined in C++, from
  // being computed.
  if (b == -1) return 0;
  long long r = a % b;
  // The remainder takes the divisor's sign: -7 by 3 gives -1, then 2, and 7 by -3 gives 1, then
  // -2. The two added values have opposite signs, so the sum cannot overflow.
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// Same steps as the runtime's float divmod.
static void float_divmod(double vx, double wx, double* floordiv_out, double* mod_out) {
  if (wx == 0.0) {
    PyErr_SetString(PyExc_ZeroDivisionError, "float floor division by zero");
    throw_py();
  }
  double m = std::fmod(vx, wx);
  double div = (vx - m) / wx;
  if (m) {
    // fmod's remainder has the sign of vx. When wx has the other sign, one divisor moves from
    // quotient to remainder: -7.0 by 2.0 starts with m -1.0 and div -3.0 and ends with 1.0 and
    // -4.0.
    if ((wx < 0) != (m < 0)) {
      m += wx;
      div -= 1.0;
    }
  } else {
    // A zero remainder takes the divisor's sign too, so 4.0 by -2.0 leaves -0.0.
    m = std::copysign(0.0, wx);
  }
  double floordiv;
  if (div) {
    floordiv = std::floor(div);
    // div should be whole, but the division may round it to just below a whole number, where floor
    // alone would lose one: a div a hair under 3.0 floors to 2.0 and is put back to 3.0.
    if (div - floordiv > 0.5) floordiv += 1.0;
  } else {
    // A zero quotient keeps the sign of the true one: -0.0 by 5.0 gives -0.0.
    floordiv = std::copysign(0.0, vx / wx);
  }
  *floordiv_out = floordiv;
  *mod_out = m;
}

double floordiv(double a, double b) {
  double q, r;
  float_divmod(a, b, &q, &r);
  return q;
}

double mod(double a, double b) {
  // Tested before float_divmod, which would raise with the message for floor division.
  if (b == 0.0) {
    PyErr_SetString(PyExc_ZeroDivisionError, "float modulo");
    throw_py();
  }
  double q, r;
  float_divmod(a, b, &q, &r);
  return r;
}

static void check_float_to_int(double x) {
  if (std::isnan(x)) {
    PyErr_SetString(PyExc_ValueError, "cannot convert float NaN to integer");
    throw_py();
  }
  if (std::isinf(x)) {
    PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
    throw_py();
  }
}

static long long fit_ll(double r) {
  // The limits are 2^63 and -2^63, both exact as doubles. The upper one is refused because the
  // largest long long is 2^63 - 1; the lower one is itself a long long. NaN would pass both tests
  // and reach an undefined cast, so check_float_to_int has to run first.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
    throw_py();
  }
  return static_cast<long long>(r);
}

long long round_int(double x) {
  check_float_to_int(x);
  double r;
  // Exact halves go to the even neighbour; everything else to the nearest.
  if (std::fabs(x - std::trunc(x)) == 0.5) {
    double t = std::trunc(x);
    // 2.5 has the even whole part 2 and stays there; 3.5 goes on to 4 and -1.5 to -2. std::round
    // would move halves away from zero, so it is used only for the other values.
    r = (std::fmod(t, 2.0) == 0.0) ? t : t + (x > 0 ? 1.0 : -1.0);
  } else {
    r = std::round(x);
  }
  return fit_ll(r);
}

long long trunc_int(double x) {
  check_float_to_int(x);
  return fit_ll(std::trunc(x));
}

// The builtin `round` (borrowed); NameError as the call `round(...)` gives it when the
// builtins no longer hold it.
static PyObject* builtin_round() {
  // Looked up in the builtins at each call, so a replaced builtin takes effect, while a global
  // named round in the module does not.
  static Name n("round");
  PyObject* b = PyEval_GetBuiltins();
  PyObject* f = b ? PyDict_GetItemWithError(b, n.key()) : nullptr;
  if (!f) {
    if (PyErr_Occurred()) throw_py();
    raise_name_error(n.c_str());
  }
  return f;
}

py::object round(py::handle x) {
  return py::reinterpret_steal<py::object>(check(PyObject_CallOneArg(builtin_round(), x.ptr())));
}

// Zero digits differ from none given: for the float 2.5, round(x) gives the int 2 and round(x, 0)
// the float 2.0.
py::object round(py::handle x, int ndigits) {
  return py::reinterpret_borrow<py::object>(builtin_round())(x, ndigits);
}

double to_float(py::handle x) {
  if (PyFloat_CheckExact(x.ptr())) return PyFloat_AS_DOUBLE(x.ptr());
  long long v;
  // A double holds every whole number up to 2^53; 2^53 + 1 is the first it cannot.
  if (exact_int(x.ptr(), v, 1LL << 53)) return static_cast<double>(v);  // exact, as float() gives it
  py::object f = py::reinterpret_steal<py::object>(check(PyNumber_Float(x.ptr())));
  return PyFloat_AS_DOUBLE(f.ptr());
}

py::object to_int(py::handle x) {
  // A bool is not an exact int, so it takes the second path and True comes back as the int 1.
  if (PyLong_CheckExact(x.ptr())) return py::reinterpret_borrow<py::object>(x);
  return py::reinterpret_steal<py::object>(check(PyNumber_Long(x.ptr())));
}

long long as_ll(py::handle x) {
  long long v = PyLong_AsLongLong(x.ptr());
  // -1 is both a valid value and the failure mark, so only the pending error tells them apart.
  if (v == -1 && PyErr_Occurred()) throw_py();
  return v;
}

long long index_ll(py::handle x) {
  if (PyLong_Check(x.ptr())) return as_ll(x);
  return as_ll(steal(PyNumber_Index(x.ptr())));
}

// Like index_ll, but limited to 2^62 either way, both ends included. That leaves headroom: adding
// or subtracting a number smaller than 2^62 still fits a long long.
long long index_ll_bounded(py::handle x) {
  constexpr long long kLimit = 1LL << 62;
  PyObject* o = x.ptr();
  // Owns the int that __index__ made, because o only points at it until the conversion is done.
  py::object idx;
  if (!PyLong_Check(o)) {
    idx = steal(PyNumber_Index(o));
    o = idx.ptr();
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (v == -1 && PyErr_Occurred()) throw_py();
  // On overflow v is -1, which lies within the bounds, so the flag must be tested as well.
  if (overflow || v > kLimit || v < -kLimit) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
    throw_py();
  }
  return v;
}

// ---------------------------------------------------------------------------

// bool(a <op> b): the comparison's own result put to the truth test. Not
// PyObject_RichCompareBool, whose shortcut for `a is b` skips __eq__ (nan == nan).
static bool compare(py::handle a, py::handle b, int op) {
  return truthy(steal(PyObject_RichCompare(a.ptr(), b.ptr(), op)));
}
bool lt(py::handle a, py::handle b) { return compare(a, b, Py_LT); }
bool le(py::handle a, py::handle b) { return compare(a, b, Py_LE); }
bool gt(py::handle a, py::handle b) { return compare(a, b, Py_GT); }
bool ge(py::handle a, py::handle b) { return compare(a, b, Py_GE); }
bool eq(py::handle a, py::handle b) { return compare(a, b, Py_EQ); }

// ---------------------------------------------------------------------------

std::vector<py::object> unpack(py::handle obj, size_t n) {
  std::vector<py::object> out;
  out.reserve(n);
  PyObject* o = obj.ptr();
  // Exact types only, since a subclass may define its own iteration. A wrong length is not
  // reported here: it falls through to the iterator steps, which raise the error.
  if (PyTuple_CheckExact(o) || PyList_CheckExact(o)) {
    Py_ssize_t len = PySequence_Fast_GET_SIZE(o);
    if (static_cast<size_t>(len) == n) {
      PyObject** items = PySequence_Fast_ITEMS(o);
      for (size_t i = 0; i < n; ++i) out.push_back(py::reinterpret_borrow<py::object>(items[i]));
      return out;
    }
  }
  PyObject* it = PyObject_GetIter(o);
  if (!it) {
    // The message is replaced only for a type with no way to iterate. A TypeError raised inside an
    // object's own __iter__ goes on unchanged.
    if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(o)->tp_iter == nullptr &&
        !PySequence_Check(o)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(o)->tp_name);
    }
    throw_py();
  }
  py::object iter = py::reinterpret_steal<py::object>(it);
  for (size_t i = 0; i < n; ++i) {
    PyObject* item = PyIter_Next(it);
    if (!item) {
      if (PyErr_Occurred()) throw_py();
      // i is the number of items already taken: two items for three places gives "expected 3, got
      // 2".
      PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", n, i);
      throw_py();
    }
    out.push_back(py::reinterpret_steal<py::object>(item));
  }
  // One item past n is asked for to see whether the iterator is finished, so an endless one is
  // stopped after n + 1 steps. Null means either the end or an error, hence the test that follows.
  PyObject* extra = PyIter_Next(it);
  if (extra) {
    Py_DECREF(extra);
    PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zu)", n);
    throw_py();
  }
  if (PyErr_Occurred()) throw_py();
  return out;
}

// ---------------------------------------------------------------------------

bool is_ordinary(const py::error_already_set& e) { return e.matches(PyExc_Exception); }

// ---------------------------------------------------------------------------

py::object sdl() {
  static Name n("sdl2");
  // sdl2 must already be bound in the module's globals, for instance by an import run there, or
  // this raises NameError.
  return global(n);
}

py::object sdl_fn(const char* fn) { return attr(sdl(), fn); }

std::uintptr_t address_of(py::handle obj) {
  if (obj.is_none()) return 0;
  py::object ctypes = py::module_::import("ctypes");
  py::object addr = ctypes.attr("cast")(obj, ctypes.attr("c_void_p")).attr("value");
  // ctypes gives a null c_void_p the value None, not 0.
  if (addr.is_none()) return 0;
  const unsigned long long v = PyLong_AsUnsignedLongLong(addr.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_py();
  return static_cast<std::uintptr_t>(v);
}

// ---------------------------------------------------------------------------

PyObject* finish_init(py::module_& m, void (*body)(py::module_&)) {
  try {
    set_module(m);
    body(m);
    // The caller receives the reference m held. On failure m keeps it, and null is returned with
    // an error set.
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (py::builtin_exception& e) {
    e.set_error();
  } catch (std::exception& e) {
    // Both exception classes above also derive from std::exception, so this handler must stay
    // last, or their own Python error types would become ImportError.
    PyErr_SetString(PyExc_ImportError, e.what());
  }
  return nullptr;
}

}  // namespace qb
