// The font cache and the reading font: opening, the application font as fallback, and
// closing every handle exactly once when it is replaced.
#include <climits>
#include <unordered_set>

#include "host/sdlcall.h"
#include "reader/core_font_stream.h"
#include "reader/py_layout.h"

namespace pagewright::layout {
namespace {

py::object fs_bytes(py::handle path) { return qb::attr(qb::global(gOs), "fsencode")(path); }

// TTF_OpenFont(path, size). While the binding holds its own TTF_OpenFont and
// TTF_OpenFontRW, the same font is opened on a stream of the module's own, which reads
// the file without stdio's seeks (what measuring a new size waited on); the handle is
// the same kind, and TTF_CloseFont releases the stream with it. Anything else - a
// replaced function, a path that is not a regular file, arguments ctypes would convert
// otherwise - takes TTF_OpenFont as the Python line would.
//
// The stream is handed over only by a run of TTF_OpenFontRW's C entry (which frees it
// even when the open fails); where the lookup made for that call raises or finds
// anything else, nothing is called with it and it is closed here.
py::object open_font(py::handle path_bytes, py::handle size) {
  static const qb::SdlFn<void*(const char*, int)> by_path("TTF_OpenFont", gSdlttf.c_str());
  static const qb::SdlFn<void*(void*, int, int)> by_stream("TTF_OpenFontRW", gSdlttf.c_str());
  long long pt = 0;
  bool missing = false;
  if (PyBytes_CheckExact(path_bytes.ptr()) && qb::exact_int(size.ptr(), pt, INT_MAX) &&
      by_path.bound_native(nullptr) && by_stream.bound_native(&missing)) {
    if (fontstream::RWops* rw = fontstream::open(PyBytes_AS_STRING(path_bytes.ptr()))) {
      void* font = nullptr;
      PyObject* not_run = qb::on_error(
          [&] { return by_stream.call_native(&font, qb::SdlArg::pointer(rw), 1, static_cast<int>(pt)); },
          [&] { rw->close(rw); });
      if (!not_run) return by_stream.result_object(font);
      rw->close(rw);
    }
  }
  return by_path(path_bytes, size);
}

// The address behind a font handle, 0 for a null handle or anything that is not one.
std::uintptr_t handle_address(py::handle h) {
  std::uintptr_t a = 0;
  qb::guard([&] {
    if (qb::truthy(h)) a = qb::address_of(h);
  });
  return a;
}

}  // namespace

void close_replaced(py::handle ctx, py::handle cache, std::initializer_list<py::handle> replaced) {
  std::unordered_set<std::uintptr_t> held;
  held.insert(handle_address(qb::field(ctx, kFontMedium, py::none())));
  qb::guard([&] {
    py::object values = steal(PyObject_CallMethod(cache.ptr(), "values", nullptr));
    for (py::handle entry : values) {
      qb::guard([&] { held.insert(handle_address(item(entry, num(0)))); });
    }
  });
  std::unordered_set<std::uintptr_t> closed;
  for (py::handle h : replaced) {
    std::uintptr_t a = handle_address(h);
    if (!a || held.count(a) || !closed.insert(a).second) continue;
    qb::guard([&] { ttf("TTF_CloseFont")(h); });
  }
}

// ---------------------------------------------------------------------------
// Reading font.

py::object open_with_fallback(py::handle ctx, py::handle size) {
  py::object font = open_font(qb::attr(ctx, kReadingFontBytes), size);
  qb::set_attr(ctx, kFontMedium, font);
  if (!qb::truthy(font)) {
    font = open_font(fs_bytes(qb::global(gFontPath)), size);
    qb::set_attr(ctx, kFontMedium, font);
  }
  return font;
}

py::object ensure_font_loaded(py::object ctx) {
  py::object size = qb::attr(ctx, kCurrentFontSize);
  py::object cache = qb::attr(ctx, kFontCache);
  py::object old = qb::field(ctx, kFontMedium, py::none());
  int has = PySequence_Contains(cache.ptr(), size.ptr());
  if (has < 0) qb::throw_py();
  if (has) {
    qb::set_attr(ctx, kFontMedium, item(item(cache, size), num(0)));
    close_replaced(ctx, cache, {old});
    return py::none();
  }
  py::object font = open_with_fallback(ctx, size);
  set_item(cache, size, py::make_tuple(font, py::dict(), 0));
  close_replaced(ctx, cache, {old});
  return py::none();
}

py::object apply_book_font(py::object ctx, py::object font_file) {
  py::object typecase = py::module_::import("typecase");
  if (!qb::truthy(qb::field(ctx, kAvailableFonts, py::none())))
    qb::set_attr(ctx, kAvailableFonts, qb::attr(typecase, "scan_fonts")(qb::global(gAppDir)));
  auto [idx, info] = qb::unpack<2>(qb::attr(typecase, "resolve_font")(qb::attr(ctx, kAvailableFonts), font_file));
  if (!qb::truthy(info)) return py::none();
  qb::set_attr(ctx, kCurrentFontIdx, idx);
  qb::set_attr(ctx, kCurrentFontFile, item(info, py::str("filename")));
  py::object new_bytes = fs_bytes(item(info, py::str("path")));
  if (qb::eq(qb::field(ctx, kReadingFontBytes, py::none()), new_bytes)) return py::none();
  qb::set_attr(ctx, kReadingFontBytes, new_bytes);

  py::object old = qb::field(ctx, kFontMedium, py::none());
  std::unordered_set<std::uintptr_t> closed;
  py::object cache = qb::field(ctx, kFontCache, py::none());
  if (qb::truthy(cache)) {
    py::object entries = steal(PySequence_List(steal(PyObject_CallMethod(cache.ptr(), "values", nullptr)).ptr()));
    for (py::handle entry : entries) {
      qb::guard([&] {
        py::object h = item(entry, num(0));
        std::uintptr_t a = handle_address(h);
        if (!a || !closed.insert(a).second) return;  // nothing open, or closed already
        ttf("TTF_CloseFont")(h);
      });
    }
    steal(PyObject_CallMethod(cache.ptr(), "clear", nullptr));
  }
  // The handle apply_book_font opened last time is held by ctx.font_medium alone.
  std::uintptr_t a = handle_address(old);
  if (a && !closed.count(a)) qb::guard([&] { ttf("TTF_CloseFont")(old); });
  // Never leave a closed handle where the host draws with it, even if opening fails.
  qb::set_attr(ctx, kFontMedium, py::none());
  open_with_fallback(ctx, qb::attr(ctx, kCurrentFontSize));
  return py::none();
}

}  // namespace pagewright::layout
