/*
 * Paints the popup that lists the format categories, each with a checkbox, and exposes it to
 * Python. The theme gives the colours, the active filters decide which boxes are ticked, and the
 * selection index decides which row is framed. The painter changes none of these and returns None.
 * Rows are laid out downwards from the top of the box, while the divider and key hint are placed
 * from its bottom.
 */
#include "dialogs/bindings.h"
#include "dialogs/py_paint.h"

namespace modalkit {
namespace {


py::object draw_format_filter_dialog(py::object renderer, py::object theme_idx,
                                     py::object active_format_filters,
                                     py::object format_filter_sel_index,
                                     py::object ALL_FORMAT_IDS, py::object FORMAT_CATEGORIES,
                                     py::object font_medium, py::object font_small,
                                     py::object render_text) {
  Paint p(renderer, render_text);
  p.run([&] {
    py::object lib_t = library_theme(theme_idx);
    Box box = p.library_popup(lib_t, 660, 520);
    py::object pop_x = box.x, pop_y = box.y, pop_w = box.w, pop_h = box.h;

    Paint::Text title = p.render(py::str("FORMAT FILTER"), font_medium, item(lib_t, "accent"));
    p.blit(title, [&] {
      return std::make_pair(pop_x + fdiv(pop_w - title.w, I(2)), pop_y + I(20));
    });

    // Only the sizes are compared: the "all" row follows them, not the ids.
    bool all_checked = qb::eq(py::int_(py::len(active_format_filters)),
                              py::int_(py::len(ALL_FORMAT_IDS)));
    // Row 2 starts at 68 + 2 * 44 = 156. Nine rows end at 464, one pixel above the divider at 520
    // - 55 = 465, so a longer list needs a taller box or a smaller pitch.
    py::object start_y = pop_y + I(68);
    py::object row_h = I(44);
    py::str all_id("all");
    long long idx = 0;
    for (py::handle cat_h : FORMAT_CATEGORIES) {
      py::object cat = py::reinterpret_borrow<py::object>(cat_h);
      py::object py_idx = I(idx++);
      py::object iy = start_y + py_idx * row_h;
      // An index that equals no row number simply leaves every row unframed.
      bool is_sel = qb::eq(py_idx, format_filter_sel_index);
      bool is_checked;
      if (qb::eq(item(cat, "id"), all_id)) {
        is_checked = all_checked;
      } else {
        py::object id = item(cat, "id");
        // This is Python's `in`, so a set or a list will do. It returns -1 with an error set,
        // which must be thrown: r != 0 would otherwise read it as ticked.
        int r = PySequence_Contains(active_format_filters.ptr(), id.ptr());
        if (r < 0) throw py::error_already_set();
        is_checked = r != 0;
      }
      if (is_sel) {
        // Painted before the row's texts, which would be covered otherwise. It is 40 high in a
        // pitch of 44, leaving a gap of 4 to the next row.
        p.framed_box(pop_x + I(20), iy, pop_w - I(40), row_h - I(4), 2,
                     [&] { return item(lib_t, "sel_border"); },
                     [&] { return item(lib_t, "sel_bg"); });
      }
      py::str box_str(is_checked ? "[V]" : "[  ]");
      py::object chk_color = item(lib_t, is_checked ? "accent" : "secondary");
      Paint::Text chk = p.render(box_str, font_small, chk_color);
      // Centred on the full 44 pitch, not on the 40 high frame: a text 24 high sits 10 below iy.
      p.blit(chk, [&] { return std::make_pair(pop_x + I(35), iy + fdiv(row_h - chk.h, I(2))); });
      py::object item_text_col = item(lib_t, is_sel ? "sel_text" : "text");
      Paint::Text lbl = p.render(item(cat, "label"), font_small, item_text_col);
      // The label starts at a fixed 85, so ticking a box, which changes the mark's width, does not
      // move it.
      p.blit(lbl, [&] { return std::make_pair(pop_x + I(85), iy + fdiv(row_h - lbl.h, I(2))); });
    }

    p.fill(pop_x + I(20), pop_y + pop_h - I(55), pop_w - I(40), I(1),
           [&] { return item(lib_t, "divider"); });
    Paint::Text hint = p.render(py::str("A: Toggle    Y: All/None    B / SELECT: Apply & Close"),
                                font_small, item(lib_t, "secondary"));
    p.blit(hint, [&] {
      return std::make_pair(pop_x + fdiv(pop_w - hint.w, I(2)), pop_y + pop_h - I(42));
    });
  });
  return py::none();
}

}  // namespace

// The names pair with the parameters by position, so both lists must keep the same order.
void bind_format_filter_dialog(py::module_& m) {
  m.def("draw_format_filter_dialog", &draw_format_filter_dialog, py::arg("renderer"),
        py::arg("theme_idx"), py::arg("active_format_filters"),
        py::arg("format_filter_sel_index"), py::arg("ALL_FORMAT_IDS"),
        py::arg("FORMAT_CATEGORIES"), py::arg("font_medium"), py::arg("font_small"),
        py::arg("render_text"));
}

}  // namespace modalkit
