/*
 * Paints two yes/no boxes, one for quitting and one for deleting, and exposes both to Python. Each
 * painter dims the screen, frames the same 600 x 200 box, renders one bold message and ends with a
 * shared row of two key caps. They only draw: no input is read and both return None. Textures and
 * bold fonts belong to a Paint built for the call, and the drawing happens inside its run(), so a
 * failing step still releases them.
 */
#include "dialogs/bindings.h"
#include "dialogs/py_paint.h"

namespace modalkit {
namespace {

// Red, green and blue for the three layers of a key cap, listed in the order they are painted.
struct CapColours {
  int shadow[3], face[3], highlight[3];
};
constexpr CapColours kRedCap{{95, 30, 32}, {168, 50, 55}, {210, 85, 90}};
constexpr CapColours kGreyCap{{45, 50, 58}, {85, 95, 108}, {120, 132, 148}};

// Taking the array by reference keeps its length in the type, so only a three-channel colour
// compiles.
py::object colour_of(const int (&c)[3]) { return Paint::ext_color(c[0], c[1], c[2]); }

// One key cap: shadow, face, highlight; then its letter on the face and its label.
void draw_key(Paint& p, py::handle x, py::handle row_y, const CapColours& c, Paint::Text& key,
              Paint::Text& label) {
  // The 44 and 12 are repeated in draw_hint_row, which centres the row with them; change both
  // places together.
  py::object key_w = I(44), key_h = I(40), gap_label = I(12);
  // The shadow covers rows 4 to 44 and the face rows 0 to 36, so an 8 pixel strip of shadow shows
  // below the face. Painting the face first would bury its lower part.
  p.fill(x, row_y + I(4), key_w, key_h, [&] { return colour_of(c.shadow); });
  p.fill(x, row_y, key_w, key_h - I(4), [&] { return colour_of(c.face); });
  p.fill(x + I(2), row_y + I(2), key_w - I(4), I(3), [&] { return colour_of(c.highlight); });
  // Letter centred on the face and set 2 lower; label centred on the full cap height, 1 lower.
  p.blit(key, [&] {
    // A letter 20 x 28 lands at x + 12 and row_y + (36 - 28) // 2 + 2 = row_y + 6.
    return std::make_pair(x + fdiv(key_w - key.w, I(2)),
                          row_y + fdiv(key_h - I(4) - key.h, I(2)) + I(2));
  });
  p.blit(label, [&] {
    return std::make_pair(x + key_w + gap_label, row_y + fdiv(key_h - label.h, I(2)) + I(1));
  });
}

// The key-cap hint row below the message. `text_colour` gives the labels' colour.
template <class T>
void draw_hint_row(Paint& p, py::handle pop_x, py::handle pop_y, py::handle pop_w,
                   py::handle font_ui_medium, T&& text_colour) {
  py::object key_w = I(44), gap_label = I(12), gap_group = I(56);
  // All four texts are bold and measured before the row is drawn: its place
  // depends on the labels' widths.
  p.style(font_ui_medium, true);
  Paint::Text ka = p.render(py::str("A"), font_ui_medium, Paint::sdl_color(255, 255, 255, 255));
  Paint::Text la = p.render(py::str("Confirm"), font_ui_medium, text_colour());
  Paint::Text kb = p.render(py::str("B"), font_ui_medium, Paint::sdl_color(255, 255, 255, 255));
  Paint::Text lb = p.render(py::str("Cancel"), font_ui_medium, text_colour());
  // The textures are already bold, so the font can go back to normal before anything is drawn.
  p.style(font_ui_medium, false);

  // The cap letters' widths play no part, as a cap is 44 wide whatever it holds. Labels 90 and 70
  // wide give groups of 146 and 126 and a total of 328; in a 600 box the row starts at 136 and the
  // second cap at 136 + 146 + 56 = 338.
  py::object group_a_w = key_w + gap_label + la.w;
  py::object group_b_w = key_w + gap_label + lb.w;
  py::object total_w = group_a_w + gap_group + group_b_w;
  py::object start_x = pop_x + fdiv(pop_w - total_w, I(2));
  py::object row_y = pop_y + I(120);
  py::object ka_x = start_x;
  draw_key(p, ka_x, row_y, kRedCap, ka, la);
  py::object kb_x = ka_x + group_a_w + gap_group;
  draw_key(p, kb_x, row_y, kGreyCap, kb, lb);
}

// The offsets 40 for the message and 120 for the hint row assume this height: the caps' shadows
// end at 164 of 200.
Box place_box() { return centred_box(600, 200); }

py::object draw_quit_confirm_dialog(py::object renderer, py::object theme, py::object font_large,
                                    py::object font_ui_medium, py::object render_text) {
  Paint p(renderer, render_text);
  p.run([&] {
    p.dim(150);
    Box b = place_box();
    p.framed_box(b.x, b.y, b.w, b.h, 2, [&] { return item(theme, "sel"); },
                 [&] { return item(theme, "bg"); });
    p.style(font_large, true);
    Paint::Text msg = p.render(py::str("Exit Quillbox?"), font_large, item(theme, "text"));
    p.style(font_large, false);
    // Half the box less half the text: for an odd width one pixel right of true centring.
    p.blit(msg, [&] {
      return std::make_pair(b.x + fdiv(b.w, I(2)) - fdiv(msg.w, I(2)), b.y + I(40));
    });
    draw_hint_row(p, b.x, b.y, b.w, font_ui_medium, [&] { return item(theme, "text"); });
  });
  return py::none();
}

py::object draw_delete_confirm_dialog(py::object renderer, py::object theme, py::object font_large,
                                      py::object font_ui_medium, py::object render_text,
                                      py::object item_desc) {
  Paint p(renderer, render_text);
  p.run([&] {
    p.dim(150);
    Box b = place_box();
    // theme.get("sel", theme.get("sel_border", fallback)): no key is required.
    py::object get_sel = qb::attr(theme, "get");
    py::object get_border = qb::attr(theme, "get");
    // Built even when the theme has "sel", because get() takes its default as a ready value; the
    // same goes for the "sel_border" lookup.
    py::object fallback = Paint::ext_color(102, 137, 181);
    py::object border = get_border(py::str("sel_border"), fallback);
    py::object sel_color = get_sel(py::str("sel"), border);
    // Unlike the border colour, "bg" and "text" have no fallback.
    py::object bg_color = item(theme, "bg");
    py::object text_color = item(theme, "text");
    p.framed_box(b.x, b.y, b.w, b.h, 2, [&] { return sel_color; }, [&] { return bg_color; });
    py::object msg = py::str("Delete ") + format(item_desc, "") + py::str("?");
    p.style(font_large, true);
    Paint::Text t = p.render(msg, font_large, text_color);
    p.style(font_large, false);
    // The difference is halved once here: a text 301 wide gives (600 - 301) // 2 = 149, where the
    // quit dialog's two halvings give 150.
    p.blit(t, [&] { return std::make_pair(b.x + fdiv(b.w - t.w, I(2)), b.y + I(40)); });
    draw_hint_row(p, b.x, b.y, b.w, font_ui_medium, [&] { return text_color; });
  });
  return py::none();
}

}  // namespace

void bind_confirm_dialogs(py::module_& m) {
  m.def("draw_quit_confirm_dialog", &draw_quit_confirm_dialog, py::arg("renderer"),
        py::arg("theme"), py::arg("font_large"), py::arg("font_ui_medium"), py::arg("render_text"));
  // Without item_desc the message reads "Delete this flashcard?".
  m.def("draw_delete_confirm_dialog", &draw_delete_confirm_dialog, py::arg("renderer"),
        py::arg("theme"), py::arg("font_large"), py::arg("font_ui_medium"), py::arg("render_text"),
        py::arg("item_desc") = "this flashcard");
}

}  // namespace modalkit
