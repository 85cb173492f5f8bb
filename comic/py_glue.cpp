/*
 * Shared helpers for the comic reader that work on Python objects and take a native shortcut when
 * the operands are exact builtin types. A helper whose shortcut does not apply falls back to the
 * runtime's own operation, so subclasses and big ints keep their Python behaviour. Rounding,
 * comparison and bisecting rest on the same small-number tests. The texture half works on the
 * context's page table: eviction and teardown take the records' textures, destroy them, and
 * identify a texture by its address. Python errors travel as C++ exceptions.
 */
#include <climits>
#include <cmath>
#include <unordered_set>

#include "comic/core_strip.h"
#include "comic/fields.h"
#include "comic/glue.h"
#include "host/fast.h"

namespace panelworks {

namespace {

// Plain ints small enough that their float is exact.
bool small_int(PyObject* o, long long* v) { return qb::exact_int(o, *v, 1LL << 53); }

// Returns false for bools, subclasses and ints beyond the bound, leaving the caller to use the
// runtime's operators; *d is then not written.
bool plain_number(PyObject* o, double* d) {
  if (PyFloat_CheckExact(o)) {
    *d = PyFloat_AS_DOUBLE(o);
    return true;
  }
  long long v;
  if (small_int(o, &v)) {
    *d = static_cast<double>(v);
    return true;
  }
  return false;
}

using qb::steal;
}  // namespace

py::object round_mul(py::handle a, py::handle b) {
  long long r;
  if (round_mul_ll(a, b, &r)) return steal(PyLong_FromLongLong(r));
  return qb::round(steal(PyNumber_Multiply(a.ptr(), b.ptr())));
}

// NaN compares false here and in num_gt, as in Python, so one is not the negation of the other.
bool num_le(py::handle a, double b) {
  double d;
  if (plain_number(a.ptr(), &d)) return d <= b;
  return qb::le(a, py::float_(b));
}

bool num_gt(py::handle a, double b) {
  double d;
  if (plain_number(a.ptr(), &d)) return d > b;
  return qb::gt(a, py::float_(b));
}

// A zoom of 1 or less gives back reader_w itself, unrounded and with its own type. With reader_w
// 800, an int zoom of 2 gives 1600, while 0 is first replaced by 1.0 and so gives 800.
py::object effective_width(py::handle reader_w, py::handle zoom) {
  double z;
  if (PyFloat_CheckExact(zoom.ptr())) {
    z = PyFloat_AS_DOUBLE(zoom.ptr());
    if (!core::zoom_widens(z)) return py::reinterpret_borrow<py::object>(reader_w);
    return round_mul(reader_w, zoom);
  }
  bool positive = PyLong_CheckExact(zoom.ptr()) ? num_gt(zoom, 0.0) : qb::gt(zoom, py::int_(0));
  py::object eff = positive ? py::reinterpret_borrow<py::object>(zoom) : py::float_(1.0);
  if (!num_gt(eff, 1.0)) return py::reinterpret_borrow<py::object>(reader_w);
  return round_mul(reader_w, eff);
}

py::object assumed_aspect(py::handle ctx) {
  // Made once and kept for the process, like the runtime's own constants.
  static PyObject* zero = qb::check(PyFloat_FromDouble(0.0));
  static PyObject* fallback = qb::check(PyFloat_FromDouble(core::kFallbackAspect));
  py::object da = qb::field(ctx, kComicDefaultAspect, zero);
  if (num_le(da, 0.0)) return py::reinterpret_borrow<py::object>(fallback);
  return da;
}

// Returns 0 for None and for a null pointer, whose c_void_p value is None; callers treat 0 as no
// texture.
std::uintptr_t texture_address(py::handle tex) {
  if (tex.is_none()) return 0;
  py::object ctypes = qb::global(gCtypes);
  py::object value = ctypes.attr("cast")(tex, ctypes.attr("c_void_p")).attr("value");
  if (value.is_none()) return 0;
  unsigned long long v = PyLong_AsUnsignedLongLong(value.ptr());
  // The all-ones value is also a legal result, so only a pending Python error makes it a failure.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw py::error_already_set();
  return static_cast<std::uintptr_t>(v);
}

void destroy_texture_quietly(py::handle tex) {
  qb::guard([&] { qb::sdl_call("SDL_DestroyTexture", tex); });
}

// Two ctypes wrappers can be different objects yet hold one pointer, so addresses are compared
// when identity fails. A zero address matches nothing.
void forget_loaded_texture(py::handle ctx, py::handle tex) {
  py::object loaded = qb::field(ctx, kLoadedComicTexture, py::none());
  if (loaded.is_none()) return;
  bool same = loaded.is(tex);
  if (!same) {
    std::uintptr_t a = texture_address(loaded);
    same = a != 0 && a == texture_address(tex);
  }
  if (same) {
    qb::set_attr(ctx, kLoadedComicTexture, py::none());
    qb::set_attr(ctx, kLoadedComicPageIdx, py::int_(-1));
  }
}

// Leaves the loaded texture fields alone: close_comic and load_comic_book reset them through
// forget_view_state before calling this.
void teardown_page_textures(py::handle ctx) {
  py::object textures = qb::attr(ctx, kComicPageTextures);
  if (!qb::truthy(textures)) return;
  std::unordered_set<std::uintptr_t> destroyed;
  // Iterates over a copy, because destroying a texture calls through Python, which could change
  // the table meanwhile.
  py::object entries = steal(PySequence_List(textures.attr("items")().ptr()));
  for (py::handle entry : entries) {
    auto kv = qb::unpack<2>(entry);
    const py::object& rec = kv[1];
    if (!qb::truthy(rec)) continue;
    py::object tex = rec.attr("get")(py::handle(kTex.key()));
    if (!qb::truthy(tex)) continue;
    std::uintptr_t addr = texture_address(tex);
    // Two records may share one texture; the second insert of its address reports false, so it is
    // destroyed once.
    if (addr && destroyed.insert(addr).second) destroy_texture_quietly(tex);
  }
  qb::attr(textures, kClear)();
  qb::attr(qb::attr(ctx, kComicPageHeights), kClear)();
}

void evict_page_textures(py::handle ctx, long long centre, long long upper) {
  core::Range keep = core::keep_range(centre, upper);
  py::object textures = qb::attr(ctx, kComicPageTextures);
  // The keys are copied first, since the loop pops entries and a dict must not change size while
  // being iterated.
  py::object keys = steal(PySequence_List(textures.ptr()));
  py::object keep_py;  // range(lo, hi), made only for keys that are not plain ints
  for (py::handle key : keys) {
    long long k;
    bool inside;
    if (small_int(key.ptr(), &k)) {
      inside = keep.contains(k);
    } else {
      if (!keep_py) keep_py = py::module_::import("builtins").attr("range")(keep.lo, keep.hi);
      int r = PySequence_Contains(keep_py.ptr(), key.ptr());
      if (r < 0) throw py::error_already_set();
      inside = r != 0;
    }
    if (inside) continue;
    py::object rec = textures.attr("pop")(key);
    if (!qb::truthy(rec)) continue;
    py::object tex = rec.attr("get")(py::handle(kTex.key()));
    if (!qb::truthy(tex)) continue;
    destroy_texture_quietly(tex);
    // Without this the context would go on pointing at a destroyed texture when the evicted page
    // is the one being drawn.
    forget_loaded_texture(ctx, tex);
  }
}

double item_f(py::handle seq, Py_ssize_t i) {
  if (PyList_CheckExact(seq.ptr()) && i >= 0 && i < PyList_GET_SIZE(seq.ptr()))  // held: float() may run code
    return qb::to_float(py::reinterpret_borrow<py::object>(PyList_GET_ITEM(seq.ptr(), i)));
  return qb::to_float(qb::steal(PySequence_GetItem(seq.ptr(), i)));
}

namespace {
// The runtime's own bisect_right (the C one every `bisect` module hands out).
PyObject* runtime_bisect_right() {
  // The reference is released into a static and held for the life of the process, so the identity
  // test in bisect_right stays valid.
  static PyObject* fn = py::object(py::module_::import("_bisect").attr("bisect_right")).release().ptr();
  return fn;
}

// bisect_right over a list of plain ints, for a plain float or int x; false when the
// list or x is anything else.
bool native_bisect_right(PyObject* list, PyObject* x, long long* out) {
  if (!PyList_CheckExact(list)) return false;
  const bool xf = PyFloat_CheckExact(x);
  long long xi = 0;
  if (!xf && !small_int(x, &xi)) return false;
  const double xd = xf ? PyFloat_AS_DOUBLE(x) : 0.0;
  Py_ssize_t lo = 0, hi = PyList_GET_SIZE(list);
  // For [0, 100, 250] and x = 100: mid 1 holds 100, not above x, so lo becomes 2; mid 2 holds 250,
  // so hi becomes 2 and the result is 2. An equal entry lands to the left, so a caller subtracting
  // 1 gets page 1, whose top is exactly 100.
  while (lo < hi) {
    Py_ssize_t mid = lo + (hi - lo) / 2;
    long long v;
    // Only the probed entries are checked. Giving up here leaves *out unset, and the caller starts
    // again with the Python function.
    if (!small_int(PyList_GET_ITEM(list, mid), &v)) return false;  // read before any change
    bool below = xf ? xd < static_cast<double>(v) : xi < v;         // x < a[mid]
    if (below) hi = mid; else lo = mid + 1;
  }
  *out = static_cast<long long>(lo);
  return true;
}
}  // namespace

// A null object means the key is absent, which keeps it distinct from a stored None. Testing
// membership first also stops a mapping with defaults from creating an entry.
py::object lookup(py::handle mapping, py::handle key) {
  if (PyDict_CheckExact(mapping.ptr())) {
    // The result is a borrowed reference, and null means either a missing key or an error such as
    // an unhashable key.
    PyObject* v = PyDict_GetItemWithError(mapping.ptr(), key.ptr());
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    return v ? py::reinterpret_borrow<py::object>(v) : py::object();
  }
  if (!qb::contains(mapping, key)) return py::object();
  return steal(PyObject_GetItem(mapping.ptr(), key.ptr()));
}

std::string text_of(py::handle o) { return py::str(o).cast<std::string>(); }

void log_debug(const std::string& text) { qb::global(gLogDebug)(py::str(text)); }

std::array<py::object, 2> view_size(py::handle ctx) {
  return qb::unpack<2>(qb::call_method(ctx, kGetReaderViewSize));
}

long long bisect_right(py::handle sorted, py::handle x) {
  static const qb::Name right("bisect_right");
  py::object fn = qb::attr(qb::global(gBisect), right);
  long long r;
  // The native search stands in only while the global still yields the runtime's function; a
  // replacement is called as usual.
  if (fn.ptr() == runtime_bisect_right() && native_bisect_right(sorted.ptr(), x.ptr(), &r)) return r;
  return qb::as_ll(fn(sorted, x));
}

bool round_mul_ll(py::handle a, py::handle b, long long* out) {
  long long ia, ib, prod;
  // Two factors within 2^53 can still multiply past 2^63. Such a pair goes on to the double path,
  // where the size limit rejects it and round_mul uses Python's big ints.
  if (small_int(a.ptr(), &ia) && small_int(b.ptr(), &ib) && !__builtin_mul_overflow(ia, ib, &prod)) {
    *out = prod;  // round() of an int is that int
    return true;
  }
  double da, db;
  if (!plain_number(a.ptr(), &da) || !plain_number(b.ptr(), &db)) return false;
  double r = da * db;
  // The limit lies just under 2^53, about 9.007e15, so the rounded value fits a long long easily.
  if (!std::isfinite(r) || std::fabs(r) >= 9.0e15) return false;  // the runtime raises or goes big
  *out = qb::round_int(r);
  return true;
}

}  // namespace panelworks
