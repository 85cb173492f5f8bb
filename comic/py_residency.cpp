// Page textures kept resident around the current page, frame by frame: the current
// page made at once, one neighbour in the reading direction uploaded per frame, pages
// ahead asked of the background decoder, and pages far off released.
#include "comic/bindings.h"
#include "comic/core_strip.h"
#include "comic/fields.h"
#include "comic/glue.h"
#include "host/fast.h"

namespace panelworks {

namespace {
using qb::item;
using qb::length;
using qb::steal;
}  // namespace

namespace {
// A held stick or direction button: the strip is moving under the user's hand.
bool is_scrolling(py::handle ctx) {
  static const qb::Name* const held[] = {&kLeftAxisHeld, &kDpadUpHeld, &kDpadDownHeld, &kDpadLeftHeld,
                                         &kDpadRightHeld};
  for (const qb::Name* flag : held)
    if (qb::truthy(qb::field(ctx, *flag, Py_False))) return true;
  static PyObject* zero = qb::check(PyLong_FromLong(0));
  return num_gt(qb::field(ctx, kDpadTimer, zero), 0.0) ||
         num_gt(qb::field(ctx, kDpadHorizTimer, zero), 0.0);
}

// The keys of the texture table as C integers, read in one pass while the table is a
// plain dict of plain ints to records that are not None; `p in table` is then a scan of
// a few numbers. Any table that is not so keeps the runtime's own lookups.
class Residents {
 public:
  // Reads ctx.comic_page_textures and takes its keys.
  void take(py::handle ctx) {
    // A plain field: reading it again before Python code runs gives the same object.
    stable_ = kComicPageTextures.plain_dict(ctx.ptr()) != nullptr;
    table_ = qb::attr(ctx, kComicPageTextures);
    n_ = 0;
    plain_ = PyDict_CheckExact(table_.ptr()) && PyDict_GET_SIZE(table_.ptr()) <= kMax;
    if (!plain_) return;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(table_.ptr(), &pos, &k, &v)) {
      if (!qb::exact_int(k, keys_[n_], 1LL << 53) || v == Py_None) {
        plain_ = false;
        return;
      }
      ++n_;
    }
  }
  const py::object& table() const { return table_; }
  // ctx.comic_page_textures, read again unless nothing can have changed it.
  py::object current(py::handle ctx, bool dirty) const {
    return !dirty && stable_ ? table_ : qb::attr(ctx, kComicPageTextures);
  }
  // Takes the table again when Python code may have run since (`dirty`) or the field
  // no longer holds the table taken.
  void refresh(py::handle ctx, bool& dirty) {
    if (dirty || !current(ctx, false).is(table_)) take(ctx);
    dirty = false;
  }
  // p a key of a plain table: its record is there, not None, and reading it runs nothing.
  bool known(long long p) const { return plain_ && has(p); }
  bool has(long long p) const {
    if (plain_) {
      for (int i = 0; i < n_; ++i)
        if (keys_[i] == p) return true;
      return false;
    }
    return qb::contains(table_, py::int_(p));
  }
  bool empty() const { return plain_ ? n_ == 0 : !qb::truthy(table_); }
  // Whether every key is a page in [lo, hi): then eviction has nothing to do.
  bool all_within(long long lo, long long hi) const {
    if (!plain_) return false;
    for (int i = 0; i < n_; ++i)
      if (keys_[i] < lo || keys_[i] >= hi) return false;
    return true;
  }

 private:
  static constexpr int kMax = 32;
  py::object table_;
  long long keys_[kMax];
  int n_ = 0;
  bool plain_ = false;
  bool stable_ = false;
};

// _load_single_page_texture(ctx, p, reader_w, allow_sync_decode=...) through the module
// global; when the global holds the module's own function its body runs directly, and a
// page already resident (known from `res`, read since the last Python code ran) costs
// nothing. Returns whether the result was not None.
bool load_page(py::handle ctx, long long p, py::handle reader_w, bool allow_sync, Residents& res,
               bool& dirty) {
  static const qb::Own own(gLoadSinglePageTexture.c_str(), {"allow_sync_decode"});
  PyObject* allow = allow_sync ? Py_True : Py_False;
  if (PyObject* f = own.replaced()) {
    dirty = true;
    py::object p_obj = steal(PyLong_FromLongLong(p));
    return !own.call(f, {ctx, p_obj, reader_w, allow}).is_none();
  }
  if (!dirty && res.current(ctx, dirty).is(res.table()) && res.known(p))
    return true;  // resident: its record comes back
  dirty = true;  // making a texture runs the host's code
  py::object r = load_single_page_texture(py::reinterpret_borrow<py::object>(ctx), steal(PyLong_FromLongLong(p)),
                                          py::reinterpret_borrow<py::object>(reader_w),
                                          py::reinterpret_borrow<py::object>(allow));
  return !r.is_none();
}

// p not in ctx.comic_page_textures, reading the table afresh.
bool absent(py::handle ctx, long long p, Residents& res, bool& dirty) {
  res.refresh(ctx, dirty);
  return !res.has(p);
}

// The fields the host draws from, set from a resident page's record.
void show_record(py::handle ctx, py::handle rec, py::handle idx, bool size_first) {
  if (size_first) {
    qb::set_attr(ctx, kComicImgW, item(rec, kW));
    qb::set_attr(ctx, kComicImgH, item(rec, kH));
  }
  qb::set_attr(ctx, kLoadedComicTexture, item(rec, kTex));
  qb::set_attr(ctx, kLoadedComicPageIdx, idx);
  if (!size_first) {
    qb::set_attr(ctx, kComicImgW, item(rec, kW));
    qb::set_attr(ctx, kComicImgH, item(rec, kH));
  }
}

// a - b compared with a threshold: native for plain floats and ints.
int direction_of(py::handle scroll, py::handle last) {
  long long ia, ib;
  if (PyFloat_CheckExact(scroll.ptr()) && PyFloat_CheckExact(last.ptr())) {
    double dy = PyFloat_AS_DOUBLE(scroll.ptr()) - PyFloat_AS_DOUBLE(last.ptr());
    return dy > 0.5 ? 1 : (dy < -0.5 ? -1 : 0);
  }
  if (qb::exact_int(scroll.ptr(), ia, 1LL << 52) && qb::exact_int(last.ptr(), ib, 1LL << 52)) {
    long long dy = ia - ib;
    return dy > 0 ? 1 : (dy < 0 ? -1 : 0);
  }
  py::object dy = steal(PyNumber_Subtract(scroll.ptr(), last.ptr()));
  if (num_gt(dy, 0.5)) return 1;
  static PyObject* minus_half = qb::check(PyFloat_FromDouble(-0.5));
  return qb::lt(dy, minus_half) ? -1 : 0;
}

// `v == n` / `v >= n` for a small n, native for a plain int.
bool equals_small(py::handle v, long n) {
  long long x;
  if (qb::exact_int(v.ptr(), x)) return x == n;
  return qb::eq(v, steal(PyLong_FromLong(n)));
}
bool at_least_small(py::handle v, long n) {
  long long x;
  if (qb::exact_int(v.ptr(), x)) return x >= n;
  return qb::ge(v, steal(PyLong_FromLong(n)));
}

// (filepath, page, dir) != last: the tuple is made only when it is needed.
bool key_differs(py::handle last, py::handle filepath, py::handle page, py::handle dir) {
  if (PyTuple_CheckExact(last.ptr()) && PyTuple_GET_SIZE(last.ptr()) == 3) {
    PyObject* mine[3] = {filepath.ptr(), page.ptr(), dir.ptr()};
    for (Py_ssize_t i = 0; i < 3; ++i) {
      int same = PyObject_RichCompareBool(mine[i], PyTuple_GET_ITEM(last.ptr(), i), Py_EQ);
      if (same < 0) throw py::error_already_set();
      if (!same) return true;
    }
    return false;
  }
  py::object key = steal(PyTuple_Pack(3, filepath.ptr(), page.ptr(), dir.ptr()));
  int differs = PyObject_RichCompareBool(key.ptr(), last.ptr(), Py_NE);
  if (differs < 0) throw py::error_already_set();
  return differs != 0;
}

// Eviction around `centre`; a table that holds only pages it keeps is left alone.
void evict(py::handle ctx, long long centre, long long upper, Residents& res, bool& dirty) {
  res.refresh(ctx, dirty);
  core::Range keep = core::keep_range(centre, upper);
  if (res.all_within(keep.lo, keep.hi)) return;  // nothing to evict
  evict_page_textures(ctx, centre, upper);
}
}  // namespace

py::object ensure_comic_page_texture(py::object ctx) {
  py::object pages = qb::attr(ctx, kBookPages);
  if (!qb::truthy(pages)) return py::none();
  Py_ssize_t n = length(pages);
  py::object cur_obj = qb::attr(ctx, kCurrentPageIdx);
  long long cur;
  if (qb::exact_int(cur_obj.ptr(), cur)) {
    if (cur < 0 || cur >= n) return py::none();
  } else {
    if (!(qb::le(py::int_(0), cur_obj) && qb::lt(cur_obj, py::int_(n)))) return py::none();
    cur = qb::index_ll(cur_obj);
  }

  auto [reader_w, reader_h] = view_size(ctx);

  py::object scroll = qb::attr(ctx, kComicScrollY);
  py::object last_scroll = qb::attr(ctx, kLastComicScrollY);
  int moved = direction_of(scroll, last_scroll);
  static PyObject* one = qb::check(PyLong_FromLong(1));
  static PyObject* minus_one = qb::check(PyLong_FromLong(-1));
  if (moved) qb::set_attr(ctx, kComicScrollDir, moved > 0 ? one : minus_one);
  // Storing the object the field holds already changes nothing (a plain field).
  if (!(scroll.is(last_scroll) && kLastComicScrollY.plain_dict(ctx.ptr()))) qb::set_attr(ctx, kLastComicScrollY, scroll);

  py::object dir = qb::attr(ctx, kComicScrollDir);
  bool forward = at_least_small(dir, 0);
  core::Offsets upload = core::upload_offsets(forward);

  py::object filepath = qb::attr(ctx, kCurrentFilepath);
  py::object last_key = qb::field(ctx, kLastPreloadKey, py::none());
  if (key_differs(last_key, filepath, cur_obj, dir)) {
    qb::set_attr(ctx, kLastPreloadKey, steal(PyTuple_Pack(3, filepath.ptr(), cur_obj.ptr(), dir.ptr())));
    py::list wanted;
    for (long long p : core::preload_pages(cur, n, forward))
      wanted.append(steal(PySequence_GetItem(pages.ptr(), static_cast<Py_ssize_t>(p))));
    qb::attr(qb::global(gComicPreloader), kRequestPreload)(filepath, wanted);
  }

  Residents res;
  bool dirty = false;  // Python code may have run since `res` was read
  if (equals_small(qb::attr(ctx, kComicMode), 0)) {
    res.take(ctx);
    load_page(ctx, cur, reader_w, true, res, dirty);
    py::object textures = res.current(ctx, dirty);
    if (py::object rec = lookup(textures, cur_obj)) show_record(ctx, rec, cur_obj, false);
    bool loaded = false;
    for (int off : upload) {
      long long next = cur + off;
      if (next < 0 || next >= n || !absent(ctx, next, res, dirty) || loaded) continue;
      loaded = load_page(ctx, next, reader_w, false, res, dirty);
    }
    evict(ctx, cur, n, res, dirty);
    return py::none();
  }

  // Webtoon: the page under the top edge is the current one.
  py::object tops = strip_tops(ctx, reader_w);
  Py_ssize_t len = length(tops);
  long long active = 0;
  if (len >= 2) {
    active = bisect_right(tops, scroll) - 1;
    if (active > len - 2) active = len - 2;
    if (active < 0) active = 0;
  }
  py::object last_active = qb::field(ctx, kLastActiveP, py::none());
  long long last_v;
  bool changed;
  py::object active_obj;
  if (qb::exact_int(last_active.ptr(), last_v)) {
    changed = last_v != active;
    // The same number: the field's own object serves (an int's identity means nothing).
    active_obj = changed ? steal(PyLong_FromLongLong(active)) : last_active;
  } else {
    active_obj = steal(PyLong_FromLongLong(active));
    int ne = PyObject_RichCompareBool(active_obj.ptr(), last_active.ptr(), Py_NE);
    if (ne < 0) throw py::error_already_set();
    changed = ne != 0;
  }
  qb::set_attr(ctx, kLastActiveP, active_obj);
  qb::set_attr(ctx, kCurrentPageIdx, active_obj);

  double scroll_y = qb::to_float(scroll);
  double vis_bottom = scroll_y + qb::to_float(reader_h);
  bool loaded = false;
  core::Range cand = core::visible_candidates(active, len);
  bool scrolling = is_scrolling(ctx);
  res.take(ctx);
  for (long long p = cand.lo; p < cand.hi; ++p) {
    double top = item_f(tops, p);
    double bottom = item_f(tops, p + 1);
    if (!core::page_visible(top, bottom, scroll_y, vis_bottom) || loaded) continue;
    if (!absent(ctx, p, res, dirty)) continue;
    bool allow_sync = res.empty() || !scrolling;
    loaded = load_page(ctx, p, reader_w, allow_sync, res, dirty);
  }
  if (py::object rec = lookup(qb::attr(ctx, kComicPageTextures), active_obj))
    show_record(ctx, rec, active_obj, true);
  if (!loaded && !changed) {
    for (int off : upload) {
      long long next = active + off;
      if (next < 0 || next >= n || !absent(ctx, next, res, dirty)) continue;
      if (load_page(ctx, next, reader_w, false, res, dirty)) break;
    }
  }
  evict(ctx, active, len, res, dirty);
  return py::none();
}

void bind_residency_functions(py::module_& m) {
  qb::def_fast<&ensure_comic_page_texture>(m, "ensure_comic_page_texture", {"ctx"});
}

}  // namespace panelworks
