/*
 * Carries out the painters' drawing steps as calls on the host's renderer and the SDL binding.
 * render() files each texture in a slot and style() notes each font it makes bold; drawing or
 * giving up a texture, or setting a font back, clears its record. When a step fails, release_all()
 * therefore has just the remaining records to work through.
 */
#include "dialogs/py_paint.h"

namespace modalkit {

namespace {
const qb::Name gScreenW("SCREEN_W");
const qb::Name gScreenH("SCREEN_H");
const qb::Name gSdlttf("sdlttf");

}  // namespace

py::object screen_w() { return qb::global(gScreenW); }
py::object screen_h() { return qb::global(gScreenH); }

Box centred_box(long long w, long long h) {
  py::object wo = I(w), ho = I(h);
  // Floor division also holds for a box wider than the screen: 639 - 840 = -201 gives -101, not
  // -100.
  py::object x = fdiv(screen_w() - wo, I(2));
  py::object y = fdiv(screen_h() - ho, I(2));
  return {x, y, wo, ho};
}

py::object library_theme(py::handle theme_idx) {
  static const qb::Name gLibraryThemes("LIBRARY_THEMES");
  py::object themes = qb::global(gLibraryThemes);
  py::object count = py::int_(py::len(qb::global(gLibraryThemes)));
  // The modulo wraps any integer index: with 5 themes, 7 picks 2 and -1 picks 4. An empty
  // collection fails with a division by zero.
  return item(themes, qb::mod(theme_idx, count));
}

py::object Paint::sdlrenderer() const { return qb::attr(renderer_, "sdlrenderer"); }

py::object Paint::ext_color(int r, int g, int b) {
  py::object color = qb::attr(qb::attr(qb::sdl(), "ext"), "Color");
  return color(r, g, b);
}

py::object Paint::sdl_color(int r, int g, int b, int a) {
  py::object color = qb::attr(qb::sdl(), "SDL_Color");
  return color(r, g, b, a);
}

void Paint::dim(long alpha) {
  {
    // Without blend mode SDL ignores the alpha and the fill would be solid black. At alpha 150
    // about 41% of the picture's brightness remains.
    py::object fn = qb::attr(qb::sdl(), "SDL_SetRenderDrawBlendMode");
    py::object ren = sdlrenderer();
    fn(ren, qb::attr(qb::sdl(), "SDL_BLENDMODE_BLEND"));
  }
  {
    py::object fn = qb::attr(qb::sdl(), "SDL_SetRenderDrawColor");
    fn(sdlrenderer(), 0, 0, 0, alpha);
  }
  py::object fn = qb::attr(qb::sdl(), "SDL_RenderFillRect");
  py::object ren = sdlrenderer();
  py::object rect_type = qb::attr(qb::sdl(), "SDL_Rect");
  py::object w = screen_w();
  py::object h = screen_h();
  fn(ren, rect_type(0, 0, w, h));
}

Paint::Text Paint::render(py::handle text, py::handle font, py::handle color) {
  py::object result = render_text_(text, font, color);
  auto parts = qb::unpack<3>(result);
  // Falsy textures are filed too, so the slot is always the index just added.
  textures_.push_back(parts[0]);
  return Text{parts[0], parts[1], parts[2], textures_.size() - 1};
}

bool Paint::present(Text& t) {
  if (qb::truthy(t.tex)) return true;
  // Emptied, not erased: erasing would shift the slots that later Text values hold.
  textures_[t.slot] = py::none();
  return false;
}

void Paint::destroy(Text& t) {
  py::object fn = qb::attr(qb::sdl(), "SDL_DestroyTexture");
  // Given up before the call: a destroy that fails is never tried a second time.
  textures_[t.slot] = py::none();
  // t.tex still holds a reference, so the texture object outlives its emptied slot for this call.
  fn(t.tex);
}

void Paint::style(py::handle font, bool bold) {
  py::object ttf = qb::global(gSdlttf);
  py::object fn = qb::attr(ttf, "TTF_SetFontStyle");
  py::object st = qb::attr(qb::global(gSdlttf), bold ? "TTF_STYLE_BOLD" : "TTF_STYLE_NORMAL");
  fn(font, st);
  // Noted only once the call has succeeded. Fonts are matched by identity and kept once each, so
  // the loop below has at most one entry to erase.
  if (bold) {
    for (auto& f : bold_)
      if (f.ptr() == font.ptr()) return;
    bold_.push_back(py::reinterpret_borrow<py::object>(font));
  } else {
    for (size_t i = 0; i < bold_.size(); ++i)
      if (bold_[i].ptr() == font.ptr()) bold_.erase(bold_.begin() + static_cast<long>(i));
  }
}

void Paint::release_all() noexcept {
  // Runs while an error is on its way out: each release is tried on its own, and
  // whatever fails here is dropped so the original error is the one the host sees.
  for (auto& tex : textures_) {
    if (tex.is_none()) continue;
    // The entry is emptied before the destroy, so no texture is handed over twice from this list.
    py::object t = std::move(tex);
    tex = py::none();
    try {
      if (qb::truthy(t)) qb::attr(qb::sdl(), "SDL_DestroyTexture")(t);
    } catch (...) {
    }
  }
  // Each font has its own try, so one that fails does not leave the others bold.
  for (auto& font : bold_) {
    try {
      py::object ttf = qb::global(gSdlttf);
      qb::attr(ttf, "TTF_SetFontStyle")(font, qb::attr(ttf, "TTF_STYLE_NORMAL"));
    } catch (...) {
    }
  }
  bold_.clear();
}

// Dims first, since the dimming covers the whole screen and would darken the box too. The box is
// returned so that callers can place their content by offsets from it.
Box Paint::library_popup(py::handle lib_t, long long w, long long h) {
  dim(160);
  Box box = centred_box(w, h);
  framed_box(box.x, box.y, box.w, box.h, 2, [&] { return item(lib_t, "sel_border"); },
             [&] { return item(lib_t, "bg"); });
  return box;
}

}  // namespace modalkit
