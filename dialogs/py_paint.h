// The drawing steps every painter repeats, on the host's renderer and text renderer.
// All pixel arithmetic stays on the runtime's integers (a host may hand us any int),
// and every name of the SDL binding is looked up at its use, as a Python line would.
#pragma once
#include "host/pyhost.h"

#include <array>
#include <vector>

namespace modalkit {

inline py::int_ I(long long v) { return py::int_(v); }
inline py::object fdiv(py::handle a, py::handle b) { return qb::floordiv(a, b); }
using qb::format;
using qb::item;

// Module globals read at each call.
py::object screen_w();
py::object screen_h();

using Rect = std::array<py::object, 4>;

// A w x h box centred on the screen: ((SCREEN_W - w) // 2, (SCREEN_H - h) // 2, w, h).
struct Box {
  py::object x, y, w, h;
};
Box centred_box(long long w, long long h);
// LIBRARY_THEMES[theme_idx % len(LIBRARY_THEMES)], the name read for each use.
py::object library_theme(py::handle theme_idx);

// One painter call. It keeps the textures obtained from the text renderer until they
// are destroyed and the fonts it made bold until they are set back, so that a step
// failing part-way can release both before its error leaves the painter.
class Paint {
 public:
  Paint(py::object renderer, py::object render_text)
      : renderer_(std::move(renderer)), render_text_(std::move(render_text)) {}
  Paint(const Paint&) = delete;
  Paint& operator=(const Paint&) = delete;

  template <class F>
  auto run(F&& body) -> decltype(body()) {
    return qb::on_error(std::forward<F>(body), [this] { release_all(); });
  }

  // Screen dimming with alpha `alpha` over (0, 0, SCREEN_W, SCREEN_H).
  void dim(long alpha);

  // renderer.fill((x, y, w, h), color()), with `renderer.fill` looked up first.
  template <class C>
  void fill(py::handle x, py::handle y, py::handle w, py::handle h, C&& color) {
    py::object f = qb::attr(renderer_, "fill");
    py::object rect = py::make_tuple(x, y, w, h);
    py::object c = color();
    f(rect, c);
  }
  // Framed box: the whole rectangle in border(), then the inner one in body().
  template <class B, class C>
  void framed_box(py::handle x, py::handle y, py::handle w, py::handle h, long inset, B&& border,
                  C&& body) {
    fill(x, y, w, h, border);
    py::object i = I(inset), i2 = I(2 * inset);
    fill(x + i, y + i, w - i2, h - i2, body);
  }

  // The library screens' popup: the dimming at 160, then a w x h box centred on the
  // screen, framed in lib_t["sel_border"] over lib_t["bg"].
  Box library_popup(py::handle lib_t, long long w, long long h);

  struct Text {
    py::object tex, w, h;
    size_t slot;
  };
  // tex, w, h = render_text(text, font, color); the texture is held until destroyed.
  Text render(py::handle text, py::handle font, py::handle color);
  // `if tex:`; a falsy texture is given up without a destroy.
  bool present(Text& t);
  // SDL_RenderCopy(renderer.sdlrenderer, tex, None, SDL_Rect(*rect())), then
  // SDL_DestroyTexture(tex). For a texture that tested true.
  template <class R>
  void copy(Text& t, R&& rect) {
    py::object fn = qb::attr(qb::sdl(), "SDL_RenderCopy");
    py::object ren = sdlrenderer();
    py::object rect_type = qb::attr(qb::sdl(), "SDL_Rect");
    Rect r = rect();
    fn(ren, t.tex, py::none(), rect_type(r[0], r[1], r[2], r[3]));
    destroy(t);
  }
  // Text blit: copied at its own size at (x, y) = at() when the texture is truthy.
  template <class P>
  void blit(Text& t, P&& at) {
    if (!present(t)) return;
    copy(t, [&]() -> Rect {
      std::pair<py::object, py::object> p = at();
      return {p.first, p.second, t.w, t.h};
    });
  }

  // sdlttf.TTF_SetFontStyle(font, TTF_STYLE_BOLD or TTF_STYLE_NORMAL).
  void style(py::handle font, bool bold);

  py::object sdlrenderer() const;
  // sdl2.ext.Color(r, g, b) and sdl2.SDL_Color(r, g, b, a), built at each use.
  static py::object ext_color(int r, int g, int b);
  static py::object sdl_color(int r, int g, int b, int a);

 private:
  void destroy(Text& t);
  void release_all() noexcept;

  py::object renderer_;
  py::object render_text_;
  std::vector<py::object> textures_;  // held textures; None once destroyed or given up
  std::vector<py::object> bold_;      // fonts this call made bold and has not set back
};

}  // namespace modalkit
