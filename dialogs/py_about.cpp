#include "dialogs/bindings.h"
#include "dialogs/py_paint.h"

namespace modalkit {
namespace {

const qb::Name gAppVersion("APP_VERSION");

// Contact and bank lines: label, colon, blank, value. Neutral placeholders, naming
// no real person, address or account, until the product's own are set here.
const char* const kContactLines[] = {
    "Author: Quillbox Developers",
    "Email: contact@example.com",
    "Social: social.example/quillbox",
    "Chat: chat.example/quillbox",
    "Code: code.example/quillbox",
};
const char* const kBankLines[] = {
    "Example Bank: ACCOUNT HOLDER",
    "Sample Bank: 0000 0000 0000",
};
// Asks those who like the product to support its developer at the accounts below.
const char* const kSupportMsg = "Nếu các bạn thích sản phẩm này, hãy ủng hộ nhà phát triển tại:";
const char* const kThanksMsg = "Cảm ơn các bạn.";

py::object draw_about_dialog(py::object renderer, py::object theme_idx, py::object font_medium,
                             py::object font_large, py::object font_small,
                             py::object render_text) {
  Paint p(renderer, render_text);
  p.run([&] {
    py::object lib_t = library_theme(theme_idx);
    Box box = p.library_popup(lib_t, 840, 580);
    py::object pop_x = box.x, pop_y = box.y, pop_w = box.w, pop_h = box.h;

    // Centred across the box at its own size.
    auto centred = [&](py::handle text, py::handle font, py::object colour, long dy) {
      Paint::Text t = p.render(text, font, colour);
      p.blit(t, [&] { return std::make_pair(pop_x + fdiv(pop_w - t.w, I(2)), pop_y + I(dy)); });
    };
    // Left-aligned, squeezed horizontally (never cut) when wider than the box allows.
    auto capped = [&](py::handle text, py::object colour, py::handle y) {
      Paint::Text t = p.render(text, font_small, colour);
      if (!p.present(t)) return;
      p.copy(t, [&]() -> Rect { return {pop_x + I(35), py::reinterpret_borrow<py::object>(y), qb::min(t.w, pop_w - I(70)), t.h}; });
    };
    auto divider = [&](long dy) {
      p.fill(pop_x + I(40), pop_y + I(dy), pop_w - I(80), I(1),
             [&] { return item(lib_t, "divider"); });
    };

    centred(py::str("APPLICATION INFO"), font_medium, item(lib_t, "accent"), 20);
    py::object version = py::str("Quillbox ") + format(qb::global(gAppVersion), "");
    centred(version, font_large, item(lib_t, "text"), 60);
    centred(py::str("All-in-One Reader for Handheld Consoles"), font_small,
            item(lib_t, "secondary"), 116);
    divider(152);

    py::object iy = pop_y + I(170);
    for (const char* line : kContactLines) {
      capped(py::str(line), item(lib_t, "text"), iy);
      iy = iy + I(35);  // whether or not a texture came back
    }
    divider(350);
    capped(py::str(kSupportMsg), item(lib_t, "text"), pop_y + I(372));
    py::object by = pop_y + I(407);
    for (const char* line : kBankLines) {
      capped(py::str(line), item(lib_t, "accent"), by);
      by = by + I(35);
    }
    capped(py::str(kThanksMsg), item(lib_t, "text"), pop_y + I(477));
    divider(518);
    centred(py::str("B / SELECT: Close"), font_small, item(lib_t, "text"), 534);
  });
  return py::none();
}

}  // namespace

void bind_about_dialog(py::module_& m) {
  m.def("draw_about_dialog", &draw_about_dialog, py::arg("renderer"), py::arg("theme_idx"),
        py::arg("font_medium"), py::arg("font_large"), py::arg("font_small"),
        py::arg("render_text"));
}

}  // namespace modalkit
