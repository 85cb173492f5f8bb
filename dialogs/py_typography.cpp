/*
 * Draws the modal typography settings popup through a Paint built from the caller's renderer and
 * text function, and binds it to Python. The body handed to Paint::run works from back to front:
 * dimming, framed box, title bar, option rows, footer. Every position derives from the centred
 * box, and sizes, option values and theme entries are handled as Python objects. Nothing is stored
 * here between calls, so the selected row and the values shown are what the caller passes each
 * time.
 */
#include "dialogs/bindings.h"
#include "dialogs/py_paint.h"

#include <vector>

namespace modalkit {
namespace {

const qb::Name kThemes("THEMES");

// theme.get("header", theme["bg"]): "bg" is read every time, "header" may be absent.
py::object header_colour(py::handle theme) {
  // Fetched before "bg", the order in which Python evaluates this call, so a theme without get
  // fails here first.
  py::object get = qb::attr(theme, "get");
  py::object bg = item(theme, "bg");
  return get(py::str("header"), bg);
}

// Later steps paint over earlier ones, so a fill has to come before the text that lies on it.
py::object draw_typography_popup(py::object renderer, py::object theme,
                                 py::object current_font_size, py::object line_spacing_mult,
                                 py::object paragraph_spacing_mult, py::object word_spacing_mult,
                                 py::object margin_side, py::object theme_idx,
                                 py::object typography_sel_idx, py::object font_ui_medium,
                                 py::object font_small, py::object render_text,
                                 py::object /*current_font_name*/, py::object text_justify) {
  Paint p(renderer, render_text);
  p.run([&] {
    p.dim(160);
    // The height has to hold seven rows. They start 56 + 34 = 90 below the top and the last ends
    // at 90 + 6 * 52 + 45 = 447, clear of the footer at 518 - 38 = 480. An eighth would end at 499
    // and run into it.
    Box box = centred_box(680, 518);
    py::object pop_x = box.x, pop_y = box.y, pop_w = box.w, pop_h = box.h;
    p.framed_box(pop_x, pop_y, pop_w, pop_h, 3, [&] { return item(theme, "sel"); },
                 [&] { return item(theme, "bg"); });
    py::object header_h = I(56);
    // Inset by the 3 given to framed_box, so the frame stays uncovered: a box 680 wide gets a bar
    // of 674. Change the two together.
    p.fill(pop_x + I(3), pop_y + I(3), pop_w - I(6), header_h, [&] { return header_colour(theme); });
    p.fill(pop_x + I(3), pop_y + header_h + I(3), pop_w - I(6), I(2),
           [&] { return item(theme, "sel"); });

    // The style is set on the font, not on one render call, so it is switched off again straight
    // after the title.
    p.style(font_ui_medium, true);
    Paint::Text hdr = p.render(py::str("TYPOGRAPHY SETTINGS"), font_ui_medium, item(theme, "text"));
    p.style(font_ui_medium, false);
    p.blit(hdr, [&] {
      return std::make_pair(pop_x + fdiv(pop_w - hdr.w, I(2)),
                            pop_y + fdiv(header_h - hdr.h, I(2)) + I(3));
    });

    // The value texts are made only now, after the frame and the title are drawn.
    py::str px(" px"), x("x");
    // The order is the row number that typography_sel_idx is compared with, 0 for Font Size to 6
    // for Theme. Moving an entry changes which row a given index highlights.
    std::vector<std::pair<const char*, py::object>> options;
    options.emplace_back("Font Size", format(current_font_size, "") + px);
    // Two decimals here but one in the next two rows: 1.25 shows as "1.25x" for line spacing and
    // "1.2x" for word spacing.
    options.emplace_back("Line Spacing", format(line_spacing_mult, ".2f") + x);
    options.emplace_back("Paragraph Spacing", format(paragraph_spacing_mult, ".1f") + x);
    options.emplace_back("Word Spacing", format(word_spacing_mult, ".1f") + x);
    options.emplace_back("Side Margin", format(margin_side, "") + px);
    options.emplace_back("Justify", py::str(qb::truthy(text_justify) ? "Yes" : "No"));
    {
      // THEMES[theme_idx % len(THEMES)].get("name", f"Theme {theme_idx + 1}"): the
      // fall-back names the index as passed, not as reduced.
      py::object themes = qb::global(kThemes);
      py::object count = py::int_(py::len(qb::global(kThemes)));
      // Python's modulo keeps the index in range on both sides: with 5 themes, 7 gives entry 2 and
      // -1 gives entry 4.
      py::object entry = item(themes, qb::mod(theme_idx, count));
      py::object get_name = qb::attr(entry, "get");
      py::object fallback = py::str("Theme ") + format(theme_idx + I(1), "");
      options.emplace_back("Theme", get_name(py::str("name"), fallback));
    }

    py::object row_h = I(45), gap = I(7);
    py::object row_y_start = pop_y + header_h + I(34);
    long long r_idx = 0;
    for (const auto& opt : options) {
      py::object py_idx = I(r_idx++);
      // Rows are 45 + 7 = 52 apart, so row 2 starts 90 + 104 = 194 below the top of the box.
      py::object ry = row_y_start + py_idx * (row_h + gap);
      py::object rx = pop_x + I(24);
      py::object rw = pop_w - I(48);
      // Compared only: -1 does not count from the end, 7 is not reduced.
      bool is_sel = qb::eq(py_idx, typography_sel_idx);
      py::object label_col, val_col;
      if (is_sel) {
        p.framed_box(rx, ry, rw, row_h, 2, [&] { return item(theme, "sel"); },
                     [&] { return header_colour(theme); });
        label_col = item(theme, "text");
        val_col = item(theme, "sel");
      } else {
        p.fill(rx, ry, rw, row_h, [&] { return header_colour(theme); });
        label_col = item(theme, "text");
        val_col = item(theme, "text");
      }

      p.style(font_small, is_sel);
      Paint::Text lbl = p.render(py::str(opt.first), font_small, label_col);
      p.style(font_small, false);
      p.blit(lbl, [&] { return std::make_pair(rx + I(16), ry + fdiv(row_h - lbl.h, I(2))); });

      // The arrows join the value before it is rendered, so val.w includes them and the right edge
      // stays aligned.
      py::object display_val =
          is_sel ? py::str("◀  ") + format(opt.second, "") + py::str("  ▶") : opt.second;
      p.style(font_small, is_sel);
      Paint::Text val = p.render(display_val, font_small, val_col);
      p.style(font_small, false);
      // Right-aligned 16 inside the row; drawn over the label where the two meet.
      p.blit(val, [&] {
        return std::make_pair(rx + rw - val.w - I(16), ry + fdiv(row_h - val.h, I(2)));
      });
    }

    py::object footer_y = pop_y + pop_h - I(38);
    Paint::Text foot = p.render(py::str("A / R2: Save   |   B: Cancel   |   DPAD: Select & Adjust"),
                                font_small, item(theme, "text"));
    p.blit(foot, [&] { return std::make_pair(pop_x + fdiv(pop_w - foot.w, I(2)), footer_y); });
  });
  return py::none();
}

}  // namespace

// The py::arg names pair with the C++ parameters by position. Those are all py::object, so two
// swapped names would still compile and send values to the wrong parameters.
void bind_typography_popup(py::module_& m) {
  m.def("draw_typography_popup", &draw_typography_popup, py::arg("renderer"), py::arg("theme"),
        py::arg("current_font_size"), py::arg("line_spacing_mult"),
        py::arg("paragraph_spacing_mult"), py::arg("word_spacing_mult"), py::arg("margin_side"),
        py::arg("theme_idx"), py::arg("typography_sel_idx"), py::arg("font_ui_medium"),
        py::arg("font_small"), py::arg("render_text"),
        py::arg("current_font_name") = "Source Serif 4", py::arg("text_justify") = true);
}

}  // namespace modalkit
