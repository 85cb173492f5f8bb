// Measuring step of the layout pass: the common characters once per size, the base
// space width and ctx.space_width.
#include "reader/py_layout.h"

namespace pagewright::layout {

// Gives the character widths and base space for the current size, from the cache when its entry
// has widths, otherwise by opening a font and measuring. On success either path leaves the font of
// that size in kFontMedium and sets kSpaceWidth.
Measured measure_font(py::handle ctx) {
  py::object size = qb::attr(ctx, kCurrentFontSize);
  py::object cache = qb::attr(ctx, kFontCache);
  py::object entry;
  int has = PySequence_Contains(cache.ptr(), size.ptr());
  if (has < 0) qb::throw_py();
  Measured r;
  if (has) {
    entry = item(cache, size);
    // An entry with an empty width mapping counts as a miss and is measured again.
    if (qb::truthy(item(entry, num(1)))) {
      auto [font, widths, base] = qb::unpack<3>(entry);
      // Read before set_attr overwrites it, since close_replaced needs the previous font.
      py::object old = qb::field(ctx, kFontMedium, py::none());
      qb::set_attr(ctx, kFontMedium, font);
      close_replaced(ctx, cache, {old});
      r.widths = widths;
      r.base_space = base;
    }
  }
  if (!r.widths) {
    py::object old = qb::field(ctx, kFontMedium, py::none());
    py::object old_entry_font = py::none();
    if (entry) qb::guard([&] { old_entry_font = item(entry, num(0)); });
    py::object font = open_with_fallback(ctx, size);
    if (!qb::truthy(font)) {
      close_replaced(ctx, cache, {old});
      PyErr_Format(PyExc_RuntimeError, "cannot open the reading font %R or the application font %R at size %R",
                   qb::attr(ctx, kReadingFontBytes).ptr(), qb::global(gFontPath).ptr(), size.ptr());
      qb::throw_py();
    }
    py::object ctypes = qb::global(gCtypes);
    py::object c_int = qb::attr(ctypes, "c_int");
    py::object byref = qb::attr(ctypes, "byref");
    py::object w_tmp = c_int(0), h_tmp = c_int(0);
    py::object w_ref = byref(w_tmp), h_ref = byref(h_tmp);
    py::dict widths;
    // The out-cells are ctypes cells, passed by reference to a Python call and as their
    // buffers to the C entry, so a failed call leaves the last width there either way.
    auto size_into_cells = [&](const char* utf8, size_t n) {
      int status;
      PyObject* bound = ttf_size_utf8().call_native(&status, font, qb::SdlArg::pointer(utf8), w_tmp, h_tmp);
      // Null means the C entry has already been called; otherwise the result is a borrowed
      // callable to run through Python.
      if (!bound) return;
      py::object fn = py::reinterpret_borrow<py::object>(bound);
      py::object bytes = steal(PyBytes_FromStringAndSize(utf8, static_cast<Py_ssize_t>(n)));
      qb::call(fn, {font, bytes, w_ref, h_ref});
    };
    char b[5];
    for (char32_t ch : common_chars()) {
      const size_t n = utf8_replace(ch, b);
      // The C entry gets no length, so the terminator marks the end; b has room for four bytes and
      // this one.
      b[n] = '\0';
      size_into_cells(b, n);
      py::object key = steal(PyUnicode_FromOrdinal(static_cast<int>(ch)));
      set_item(widths, key, qb::attr(w_tmp, "value"));
    }
    size_into_cells(" ", 1);
    py::object v = qb::attr(w_tmp, "value");
    // At size 20, a space measured as 0 gives 20 // 3 = 6.
    py::object base = qb::gt(v, num(0)) ? v : qb::floordiv(size, num(3));
    set_item(cache, size, py::make_tuple(font, widths, base));
    close_replaced(ctx, cache, {old, old_entry_font});
    r.widths = widths;
    r.base_space = base;
  }
  // Size 2 can still end up with base 0, because 2 // 3 is 0.
  if (qb::eq(r.base_space, num(0))) r.base_space = get_of(r.widths, S().space, qb::floordiv(size, num(3)));
  // Base 6 with multiplier 1.5 gives 9; with 0.2 it gives 1, raised to the minimum of 2.
  qb::set_attr(ctx, kSpaceWidth, qb::max(num(2), qb::to_int(mul(r.base_space, qb::attr(ctx, kWordSpacingMult)))));
  return r;
}

}  // namespace pagewright::layout
