#include "dialogs/bindings.h"
#include "dialogs/py_paint.h"

namespace modalkit {
namespace {

py::object draw_toast_notification(py::object renderer, py::object toast_msg, py::object toast_timer,
                                   py::object current_ticks, py::object font_small,
                                   py::object render_text) {
  if (!qb::truthy(toast_msg)) return py::str("");
  // Strict: at exactly 2000 ms the toast is over. A timer ahead of the clock still shows.
  if (!qb::lt(current_ticks - toast_timer, I(2000))) return py::str("");

  Paint p(renderer, render_text);
  return p.run([&]() -> py::object {
    Paint::Text t = p.render(toast_msg, font_small, Paint::sdl_color(255, 255, 255, 255));
    if (!p.present(t)) return toast_msg;
    py::object pad = I(16);
    py::object box_w = t.w + pad * I(2);
    py::object box_h = t.h + pad;
    py::object box_x = fdiv(screen_w() - box_w, I(2));
    // The top is fixed; a taller text makes the box grow downwards.
    py::object box_y = screen_h() - I(120);
    p.framed_box(box_x, box_y, box_w, box_h, 2, [] { return Paint::ext_color(30, 30, 30); },
                 [] { return Paint::ext_color(60, 60, 60); });
    p.copy(t, [&]() -> Rect { return {box_x + pad, box_y + fdiv(pad, I(2)), t.w, t.h}; });
    return toast_msg;
  });
}

}  // namespace

void bind_toast_notification(py::module_& m) {
  m.def("draw_toast_notification", &draw_toast_notification, py::arg("renderer"),
        py::arg("toast_msg"), py::arg("toast_timer"), py::arg("current_ticks"),
        py::arg("font_small"), py::arg("render_text"));
}

}  // namespace modalkit
