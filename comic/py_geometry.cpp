// The webtoon strip: cumulative page tops (cached on the context), a page's top and
// the continuous scroll step.
#include <climits>

#include "comic/bindings.h"
#include "comic/core_strip.h"
#include "comic/fields.h"
#include "comic/glue.h"
#include "host/fast.h"

namespace panelworks {

namespace {
using qb::steal;

// aspects.get(i), with the dict lookup done directly for a plain dict.
py::object aspect_of(py::handle aspects, py::handle key) {
  // Only an exact dict takes the short way; a subclass or other mapping may define its own get,
  // which is then called.
  if (PyDict_CheckExact(aspects.ptr())) {
    PyObject* v = PyDict_GetItemWithError(aspects.ptr(), key.ptr());
    // A null result means either a missing key or a failed lookup, and only the error indicator
    // tells them apart.
    if (!v && PyErr_Occurred()) throw py::error_already_set();
    return v ? py::reinterpret_borrow<py::object>(v) : py::none();
  }
  return aspects.attr("get")(key);
}

using qb::set_item;

// The tops list for every page, writing each page's strip height on the way.
py::object build_tops(Py_ssize_t total, py::handle eff_w, py::handle default_h,
                      py::handle aspects, py::handle heights) {
  // The slots start out null and each is filled exactly once below. PyList_SET_ITEM takes over the
  // reference it is given, so nothing is released here. With width 1000, default height 1420 and
  // only page 1 measured at 1.5, three pages give [0, 1420, 2920, 4340].
  py::object tops = steal(PyList_New(total + 1));
  long long run = 0;      // native running sum while every height is a plain int
  py::object run_py;      // the runtime's sum once one is not
  PyList_SET_ITEM(tops.ptr(), 0, qb::check(PyLong_FromLong(0)));
  for (Py_ssize_t i = 0; i < total; ++i) {
    py::object key = steal(PyLong_FromSsize_t(i));
    py::object aspect = aspect_of(aspects, key);
    py::object ph = aspect.is_none() ? py::reinterpret_borrow<py::object>(default_h)
                                     : round_mul(eff_w, aspect);
    set_item(heights, key, ph);
    long long h, sum;
    PyObject* next;
    // An overflowing sum goes to a separate variable, so run still holds the last good total when
    // the other branch picks it up. Once run_py is set, the loop stays with the runtime's numbers
    // to the end.
    if (!run_py && qb::exact_int(ph.ptr(), h) && !__builtin_add_overflow(run, h, &sum)) {
      run = sum;
      next = PyLong_FromLongLong(run);
    } else {
      if (!run_py) run_py = steal(PyLong_FromLongLong(run));
      run_py = steal(PyNumber_Add(run_py.ptr(), ph.ptr()));
      // The list takes one reference; the added one keeps run_py alive for the next addition.
      next = run_py.inc_ref().ptr();
    }
    if (!next) throw py::error_already_set();
    PyList_SET_ITEM(tops.ptr(), i + 1, next);
  }
  return tops;
}
}  // namespace

namespace {
// Whether `cached` is a plain 4-tuple of plain ints equal to these values: what
// `cached == (total, eff_w, measured, default_h)` gives then, without making the tuple.
bool same_key(PyObject* cached, const long long (&want)[4]) {
  // False does not yet mean a stale cache: the caller then repeats the comparison with the
  // runtime's own equality, which also covers floats and other number types.
  if (!PyTuple_CheckExact(cached) || PyTuple_GET_SIZE(cached) != 4) return false;
  for (Py_ssize_t i = 0; i < 4; ++i) {
    long long v;
    if (!qb::exact_int(PyTuple_GET_ITEM(cached, i), v) || v != want[i]) return false;
  }
  return true;
}
}  // namespace

py::object strip_tops(py::handle ctx, py::handle reader_w) {
  static const qb::Own own(gGetComicCumHeights.c_str());
  if (PyObject* f = own.replaced()) return own.call(f, {ctx, reader_w});
  return get_comic_cum_heights(py::reinterpret_borrow<py::object>(ctx), py::reinterpret_borrow<py::object>(reader_w));
}

// Returns the cached list itself, not a copy, so callers must not modify it. The key holds the
// number of measured pages, not their ratios: code that replaces a ratio already in the table has
// to reset the cached key for the strip to be rebuilt.
py::object get_comic_cum_heights(py::object ctx, py::object reader_w) {
  py::object pages = qb::attr(ctx, kBookPages);
  Py_ssize_t total = 0;
  if (qb::truthy(pages)) {
    total = PyObject_Length(pages.ptr());
    if (total < 0) throw py::error_already_set();
  }
  // An empty book gets a fresh [0], leaving the cache and the height table untouched.
  if (total == 0) return steal(Py_BuildValue("[i]", 0));

  py::object eff_w = effective_width(reader_w, qb::attr(ctx, kComicZoomLevel));
  py::object aspect = assumed_aspect(ctx);
  long long key_values[4] = {static_cast<long long>(total), 0, 0, 0};
  // The key's members as C integers while they are plain; a cache hit then makes nothing.
  bool native = qb::exact_int(eff_w.ptr(), key_values[1]) && round_mul_ll(eff_w, aspect, &key_values[3]);
  // Left null on the native path; make_key creates the object only when a key tuple is really
  // needed.
  py::object default_h = native ? py::object() : round_mul(eff_w, aspect);
  py::object aspects = qb::field(ctx, kComicPageAspects, py::none());
  if (aspects.is_none()) {  // absent or None: a new empty mapping
    aspects = py::dict();
    qb::set_attr(ctx, kComicPageAspects, aspects);
  }
  // Counted after a missing table has been replaced, so a new one counts as 0.
  Py_ssize_t measured = PyObject_Length(aspects.ptr());
  if (measured < 0) throw py::error_already_set();
  key_values[2] = measured;
  py::object cached_key = qb::field(ctx, kCachedCumKey, py::none());
  py::object key;
  auto make_key = [&] {
    if (!default_h) default_h = steal(PyLong_FromLongLong(key_values[3]));
    key = steal(PyTuple_Pack(4, steal(PyLong_FromSsize_t(total)).ptr(), eff_w.ptr(),
                             steal(PyLong_FromSsize_t(measured)).ptr(), default_h.ptr()));
  };
  bool hit = native && same_key(cached_key.ptr(), key_values);
  if (!hit) {
    make_key();
    hit = qb::eq(cached_key, key);
  }
  if (hit) {
    py::object cached = qb::field(ctx, kCachedCumHeights, py::none());
    // A matching key with no list beside it falls through to a rebuild.
    if (!cached.is_none()) return cached;
  }
  // Still null when the native comparison matched but the list was None.
  if (!key) make_key();
  py::object tops = build_tops(total, eff_w, default_h, aspects, qb::attr(ctx, kComicPageHeights));
  // Key and list are stored only after the build succeeds, so an error in build_tops leaves the
  // earlier pair in place.
  qb::set_attr(ctx, kCachedCumKey, key);
  qb::set_attr(ctx, kCachedCumHeights, tops);
  return tops;
}

py::object get_page_cum_y(py::object ctx, py::object page_idx, py::object reader_w) {
  py::object tops = strip_tops(ctx, reader_w);
  Py_ssize_t n = PyObject_Length(tops.ptr());
  if (n < 0) throw py::error_already_set();
  // There are n - 1 pages, as the last entry is the strip's end. The lower bound matters too:
  // index -1 would otherwise fetch that end entry instead of giving 0.
  if (qb::le(py::int_(0), page_idx) && qb::lt(page_idx, py::int_(n - 1)))
    return steal(PyObject_GetItem(tops.ptr(), page_idx.ptr()));
  return py::int_(0);
}

py::object scroll_comic_webtoon(py::object ctx, py::object dy, py::object reader_w,
                                py::object reader_h) {
  py::object tops = strip_tops(ctx, reader_w);
  py::object total_h = steal(PySequence_GetItem(tops.ptr(), -1));
  py::object over = steal(PyNumber_Subtract(total_h.ptr(), reader_h.ptr()));
  // A strip of 4340 in a view of 768 scrolls to 3572 at most, so a step of 100 from 3500 stops
  // there. A strip shorter than the view stays at 0.
  double max_scroll = num_gt(over, 0.0) ? qb::to_float(over) : 0.0;
  double y = qb::to_float(steal(PyNumber_Add(qb::attr(ctx, kComicScrollY).ptr(), dy.ptr())));
  double m = y < max_scroll ? y : max_scroll;  // min(max_scroll, y)
  double clamped = m > 0.0 ? m : 0.0;          // max(0.0, ...)
  py::object scroll = py::float_(clamped);
  qb::set_attr(ctx, kComicScrollY, scroll);
  Py_ssize_t n = PyObject_Length(tops.ptr());
  if (n < 0) throw py::error_already_set();
  if (n >= 2) {
    // A scroll exactly on a page's top belongs to that page: with tops [0, 1420, 2920, 4340], 1420
    // gives bisect 2 and index 1.
    long long idx = bisect_right(tops, scroll) - 1;
    // A scroll at the strip's very end would give n - 1, one past the last page.
    if (idx > n - 2) idx = n - 2;
    if (idx < 0) idx = 0;
    qb::set_attr(ctx, kCurrentPageIdx, py::int_(idx));
  }
  return py::none();
}

void bind_geometry_functions(py::module_& m) {
  qb::def_fast<&get_comic_cum_heights>(m, "get_comic_cum_heights", {"ctx", "reader_w"});
  m.def("get_page_cum_y", &get_page_cum_y, py::arg("ctx"), py::arg("page_idx"), py::arg("reader_w"));
  m.def("scroll_comic_webtoon", &scroll_comic_webtoon, py::arg("ctx"), py::arg("dy"),
        py::arg("reader_w") = 1024, py::arg("reader_h") = 768);
}

}  // namespace panelworks
