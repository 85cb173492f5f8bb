// The helpers every screen of the router uses (router.h).
#include <algorithm>
#include <string>

#include "input/core_dpad.h"
#include "input/core_typography.h"
#include "input/router.h"

namespace switchyard {

namespace {
// The screens' constants as C integers, while the module's dict is unchanged; `ints`
// is false when one of them is missing from the dict or no exact int.
struct StateValues {
  // Valid only when ints is true: the loop that fills value stops at the first constant that
  // fails, so later slots can hold old numbers. value[k] belongs to kStateNames[k].
  PyObject* dict = nullptr;
  uint64_t version = 0;
  bool ints = false;
  long long value[kStateCount] = {};
};

const StateValues& state_values() {
  static StateValues t;
  if (!t.dict) t.dict = qb::module_dict().ptr();  // the module's, held for the process
  const uint64_t version = dict_version(t.dict);
  // A version of 0 never counts as a hit, so the first call fills the table.
  if (t.version == version && t.version != 0) return t;
  t.ints = true;
  for (int k = 0; k < kStateCount && t.ints; ++k) {
    PyObject* v = PyDict_GetItemWithError(t.dict, kStateNames[k].key());
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    t.ints = v && qb::exact_int(v, t.value[k]);
  }
  // Stored last: if a lookup throws, the old version stays and the next call reads the constants
  // again.
  t.version = version;
  return t;
}
}  // namespace

// An exact int is compared with the cached constant at the name's own index. A state of another
// type, or constants that are not all exact ints, fall through to a comparison of the objects
// themselves.
bool is_state(PyObject* state, const StateName& state_global) {
  long long v;
  if (qb::exact_int(state, v)) {
    const StateValues& t = state_values();
    if (t.ints) return v == t.value[state_global.index];
  }
  return eq(state, global_ref(state_global));
}

// Compares the state with every constant once, so that several screen tests can share the result.
// Either early return leaves known_, dict_ and version_ as they were initialised.
State::State(py::object state) : obj_(std::move(state)) {
  long long v;
  if (!qb::exact_int(obj_.ptr(), v)) return;
  const StateValues& t = state_values();
  if (!t.ints) return;
  // Bit k stands for kStateNames[k], so a match at index 3 sets 8. Two constants with the same
  // value set two bits. The uint32_t shift needs kStateCount to be at most 32.
  for (int k = 0; k < kStateCount; ++k) match_ |= static_cast<uint32_t>(t.value[k] == v) << k;
  dict_ = t.dict;
  version_ = t.version;
  known_ = true;
}

py::object sdl(const Name& name) {
  PyObject* mod = global_ref(gSdl2);
  // A plain module answers an SDL name from its dict (its type defines no such
  // attribute); anything else, or a miss, takes the full attribute lookup.
  if (PyModule_CheckExact(mod)) {
    PyObject* v = PyDict_GetItemWithError(PyModule_GetDict(mod), name.key());
    // The dict lends its reference, so the returned object takes one of its own.
    if (v) return py::reinterpret_borrow<py::object>(v);
    if (PyErr_Occurred()) throw py::error_already_set();
  }
  return get(mod, name);
}

void set_int(PyObject* o, const Name& n, long long v) {
  py::object x = qb::steal(PyLong_FromLongLong(v));
  set(o, n, x.ptr());
}

void toast(const Call& c, const Name& message) {
  call_method(c.ctx, kSetToast, message.key(), c.ticks);
}

// Python's == as a C++ bool, with a short path for two exact ints that fit in long long.
bool eq(PyObject* a, PyObject* b) {
  if (PyLong_CheckExact(a) && PyLong_CheckExact(b)) {
    if (a == b) return true;
    int oa = 0, ob = 0;
    long long x = PyLong_AsLongLongAndOverflow(a, &oa);
    long long y = PyLong_AsLongLongAndOverflow(b, &ob);
    // Both overflow flags must be clear: 2**64 and 2**65 each convert to -1 and would otherwise
    // compare equal. Overflow raises nothing here, so the general comparison can follow.
    if (!oa && !ob) return x == y;
  }
  return truthy(qb::steal(PyObject_RichCompare(a, b, Py_EQ)).ptr());
}

py::object wide_int_past(wide v) {
  // (high << 64) + low
  py::object high = int_obj(static_cast<long long>(v >> 64));
  // The low half is taken as unsigned so that its top bit counts as value and not as a sign. For v
  // = 2^64 + 5, high is 1 and low is 5.
  py::object low = qb::steal(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v)));
  py::object shift = qb::steal(PyLong_FromLong(64));
  return qb::add(qb::steal(PyNumber_Lshift(high.ptr(), shift.ptr())), low);
}

namespace {
constexpr long long kIntLimit = 1LL << 62;  // room for the steps' own arithmetic
}  // namespace

// Moves v by d and wraps it modulo n. A zero n skips ring_step and reaches qb::mod, as does a
// value that exact_int declines. On that path v = 0, d = -1, n = 5 becomes 0 - 1, then 4.
py::object step_mod(PyObject* v, long long d, long long n) {
  long long x;
  if (n != 0 && qb::exact_int(v, x, kIntLimit)) return int_obj(ring_step(x, d, n));
  py::object dd = int_obj(d < 0 ? -d : d);
  py::object moved = d < 0 ? qb::sub(v, dd) : qb::add(v, dd);
  return qb::mod(moved, int_obj(n));
}

py::object clamp_index(PyObject* v, long long n) {
  long long x;
  // The upper bound is applied first and 0 last, so an empty list gives 0: with n = 0, min(x, -1)
  // is negative and max lifts it to 0. With n = 5, an index of 7 gives 4.
  if (qb::exact_int(v, x, kIntLimit)) return int_obj(std::max(0LL, std::min(x, n - 1)));
  return qb::max(int_obj(0), qb::min(v, int_obj(n - 1)));
}

py::object grid_page_start(PyObject* v) {
  long long x;
  // Rounds down to a multiple of kGridPage: an index of kGridPage + 1 gives kGridPage.
  if (qb::exact_int(v, x, kIntLimit)) return int_obj(floor_div(x, kGridPage) * kGridPage);
  py::object page = int_obj(kGridPage);
  return qb::mul(qb::floordiv(v, page), page);
}

py::object list_top_for(PyObject* v) {
  long long x;
  // Keeps four rows above the selection where there are that many: 10 gives 6, and 3 gives 0.
  if (qb::exact_int(v, x, kIntLimit)) return int_obj(std::max(0LL, x - 4));
  return qb::max(int_obj(0), qb::sub(v, int_obj(4)));
}

// Returns a null object, not None, when the list is empty or the selection is at or past n, so
// callers must test for null before using it.
py::object valid_selection(const Call& c, long long n, const Name& sel) {
  if (n <= 0) return py::object();
  py::object s = get(c.ctx, sel);
  if (!qb::lt(s, int_obj(n))) return py::object();
  return s;
}

py::object os_path() {
  return get(global_ref(gOs), kPath);
}

py::object lower_ext(PyObject* path) {
  // splitext gives a (root, extension) pair whose extension keeps its dot: "Book.CBZ" ends as
  // ".cbz", and a name without an extension as an empty string.
  py::object parts = call_method(os_path().ptr(), kSplitext, path);
  return call_method(qb::item(parts, int_obj(1)).ptr(), kLower);
}

py::object import_from(const Name& module, const Name& name) {
  // A non-empty fromlist makes the import return the named module itself; without it a dotted name
  // would return the top package.
  py::object fromlist = qb::steal(PyTuple_Pack(1, name.key()));
  py::object mod = qb::steal(PyImport_ImportModuleLevelObject(module.key(), qb::module_dict().ptr(), nullptr, fromlist.ptr(), 0));
  PyObject* v = PyObject_GetAttr(mod.ptr(), name.key());
  if (v) return qb::steal(v);
  // Only a missing attribute becomes an ImportError; other errors pass through unchanged.
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  // The statement's own message: "cannot import name 'x' from 'm' (path)".
  PyObject* file = PyModule_GetFilenameObject(mod.ptr());
  if (!file) PyErr_Clear();
  // path takes over the reference in file and stays alive through the formatting below, which
  // still uses the raw pointer.
  py::object path = file ? qb::steal(file) : py::none();
  py::object msg = file ? qb::steal(PyUnicode_FromFormat("cannot import name %R from %R (%S)", name.key(),
                                                         module.key(), file))
                        : qb::steal(PyUnicode_FromFormat("cannot import name %R from %R (unknown location)",
                                                         name.key(), module.key()));
  PyErr_SetImportError(msg.ptr(), module.key(), path.ptr());
  throw py::error_already_set();
}

}  // namespace switchyard
