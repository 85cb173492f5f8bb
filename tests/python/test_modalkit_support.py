"""What the painter tests share: the host's drawing services on a real software
renderer with real fonts, and a recorder that sits between the painters and the
renderer, the text renderer and the SDL binding and writes down, in order, every
fill, copy, destroy and font style. The real calls still happen, so the pixels can
be read back afterwards.

Entries of `rec.log`:
    ("blend", mode)                 SDL_SetRenderDrawBlendMode
    ("color", (r, g, b, a))         SDL_SetRenderDrawColor
    ("fillrect", (x, y, w, h))      SDL_RenderFillRect
    ("fill", (x, y, w, h), colour)  renderer.fill
    ("text", text, font, colour)    render_text
    ("style", font, "bold"|"normal")
    ("copy", text, (x, y, w, h))    SDL_RenderCopy of the texture made for `text`
    ("destroy", text)               SDL_DestroyTexture
A colour is the name of the palette entry it is (by identity), ("ext", r, g, b) for
an sdl2.ext.Color, ("sdl", r, g, b, a) for an SDL_Color, else the object itself.
"""
import ctypes
import os

import pytest
import sdl2
import sdl2.ext
from sdl2 import sdlttf

import constants
import modalkit
import render

W, H = constants.SCREEN_W, constants.SCREEN_H


def colour(r, g, b):
    return sdl2.ext.Color(r, g, b)


def make_theme(**cols):
    """A theme whose colours are distinct objects, so identity shows where each went."""
    return {k: (colour(*v) if isinstance(v, tuple) else v) for k, v in cols.items()}


READER_THEME = dict(bg=(240, 236, 225), text=(40, 36, 30), sel=(70, 120, 200),
                    header=(220, 214, 200), sel_border=(10, 90, 40))
LIBRARY_THEME = dict(bg=(30, 32, 40), text=(225, 225, 230), secondary=(140, 150, 160),
                     accent=(250, 170, 40), divider=(80, 84, 96), sel_bg=(50, 80, 130),
                     sel_text=(255, 255, 200), sel_border=(200, 60, 60))


class Falsy:
    """A texture value that tests false and must never reach SDL."""

    def __bool__(self):
        return False


class Recorder:
    def __init__(self, sdlrenderer):
        self.sdlrenderer = sdlrenderer
        self.log = []
        self.palette = {}
        self.sizes = {}      # text -> (w, h) reported instead of the real size
        self.falsy = {}      # text -> the falsy texture value render_text gives for it
        self.fail_render = None  # callable(text, n) -> None, or raises / returns a bad result
        self.fail_fill = None    # callable(n) raising on the n-th fill
        self.fail_copy = None    # callable(text, n) raising on the n-th SDL_RenderCopy
        self.fail_destroy = None  # callable(text) raising after the texture is destroyed
        self.copies_made = 0
        self.renders = 0
        self.fills = 0
        self.textures = []   # [address, text, destroys] for every texture handed out
        self.renderer = _RecordingRenderer(self)
        self.sdl2 = _Proxy(sdl2, {
            "SDL_SetRenderDrawBlendMode": self._blend,
            "SDL_SetRenderDrawColor": self._color,
            "SDL_RenderFillRect": self._fillrect,
            "SDL_RenderCopy": self._copy,
            "SDL_DestroyTexture": self._destroy,
        })
        self.sdlttf = _Proxy(sdlttf, {"TTF_SetFontStyle": self._style})

    # naming -------------------------------------------------------------------
    def use(self, **palette):
        self.palette.update(palette)

    def colour_name(self, c):
        for k, v in self.palette.items():
            if v is c:
                return k
        if isinstance(c, sdl2.ext.Color):
            assert c.a == 255
            return ("ext", c.r, c.g, c.b)
        if isinstance(c, sdl2.SDL_Color):
            return ("sdl", c.r, c.g, c.b, c.a)
        return c

    @staticmethod
    def font_name(f):
        for n in render.FONT_SIZES:
            if f is getattr(render, n):
                return n[len("font_"):]
        return f

    def _text_of(self, tex):
        addr = ctypes.cast(tex, ctypes.c_void_p).value
        for t in reversed(self.textures):
            if t[0] == addr:
                return t
        raise AssertionError("texture not from render_text: %r" % tex)

    # the text renderer -----------------------------------------------------------
    def render_text(self, text, font, col):
        n = self.renders
        self.renders += 1
        self.log.append(("text", text, self.font_name(font), self.colour_name(col)))
        if self.fail_render:
            bad = self.fail_render(text, n)
            if bad is not None:
                return bad
        if text in self.falsy:
            w, h = self.sizes.get(text, (10, 10))
            return self.falsy[text], w, h
        tex, w, h = render.render_text(text if isinstance(text, str) else str(text), font, col)
        assert tex
        self.textures.append([ctypes.cast(tex, ctypes.c_void_p).value, text, 0])
        w, h = self.sizes.get(text, (w, h))
        return tex, w, h

    # SDL ---------------------------------------------------------------------------
    def _blend(self, ren, mode):
        assert ren is self.sdlrenderer
        self.log.append(("blend", mode))
        return sdl2.SDL_SetRenderDrawBlendMode(ren, mode)

    def _color(self, ren, r, g, b, a):
        assert ren is self.sdlrenderer
        self.log.append(("color", (r, g, b, a)))
        return sdl2.SDL_SetRenderDrawColor(ren, r, g, b, a)

    def _fillrect(self, ren, rect):
        assert ren is self.sdlrenderer and isinstance(rect, sdl2.SDL_Rect)
        self.log.append(("fillrect", (rect.x, rect.y, rect.w, rect.h)))
        return sdl2.SDL_RenderFillRect(ren, rect)

    def _copy(self, ren, tex, src, dst):
        assert ren is self.sdlrenderer and src is None and isinstance(dst, sdl2.SDL_Rect)
        t = self._text_of(tex)
        assert t[2] == 0, "copy of a destroyed texture"
        n = self.copies_made
        self.copies_made += 1
        if self.fail_copy:
            self.fail_copy(t[1], n)
        self.log.append(("copy", t[1], (dst.x, dst.y, dst.w, dst.h)))
        return sdl2.SDL_RenderCopy(ren, tex, src, dst)

    def _destroy(self, tex):
        t = self._text_of(tex)
        t[2] += 1
        self.log.append(("destroy", t[1]))
        if t[2] == 1:
            sdl2.SDL_DestroyTexture(tex)
        if self.fail_destroy:
            self.fail_destroy(t[1])

    def _style(self, font, style):
        names = {sdlttf.TTF_STYLE_BOLD: "bold", sdlttf.TTF_STYLE_NORMAL: "normal"}
        self.log.append(("style", self.font_name(font), names.get(style, style)))
        return sdlttf.TTF_SetFontStyle(font, style)

    # views of the log -----------------------------------------------------------------
    def of(self, *kinds):
        return [e for e in self.log if e[0] in kinds]

    def drawn(self):
        """Everything that reached the screen: fills, SDL fills and copies."""
        return self.of("fill", "fillrect", "copy")

    def copies(self):
        return {e[1]: e[2] for e in self.of("copy")}

    def assert_textures_released(self):
        bad = [(t[1], t[2]) for t in self.textures if t[2] != 1]
        assert not bad, "textures not destroyed exactly once: %r" % bad


class _RecordingRenderer:
    def __init__(self, rec):
        self._rec = rec
        self.sdlrenderer = rec.sdlrenderer

    def fill(self, rect, col):
        rec = self._rec
        n = rec.fills
        rec.fills += 1
        if rec.fail_fill:
            rec.fail_fill(n)
        assert type(rect) is tuple and len(rect) == 4
        rec.log.append(("fill", rect, rec.colour_name(col)))
        render.renderer.fill(rect, col)


class _Proxy:
    def __init__(self, real, overrides):
        self._real = real
        self.__dict__.update(overrides)

    def __getattr__(self, name):
        return getattr(self._real, name)


@pytest.fixture
def services(sdl_renderer, ttf):
    """The host's drawing services over a fresh software renderer, cleared to a
    mid grey page."""
    render.init(sdl_renderer)
    sdl2.SDL_SetRenderDrawBlendMode(sdl_renderer, sdl2.SDL_BLENDMODE_NONE)
    sdl2.SDL_SetRenderDrawColor(sdl_renderer, 120, 160, 200, 255)
    sdl2.SDL_RenderClear(sdl_renderer)
    yield render
    render.close()


@pytest.fixture
def rec(services, sdl_renderer, monkeypatch):
    """A recorder placed between modalkit and its SDL binding; at the end every
    texture it handed out must have been destroyed exactly once."""
    r = Recorder(sdl_renderer)
    monkeypatch.setattr(modalkit, "sdl2", r.sdl2)
    monkeypatch.setattr(modalkit, "sdlttf", r.sdlttf)
    yield r
    r.assert_textures_released()


def font_style(font):
    return sdlttf.TTF_GetFontStyle(font)


def read_pixels(ren, w=W, h=H):
    """pixel(x, y) -> (r, g, b) read back from the renderer."""
    buf = (ctypes.c_uint8 * (w * h * 4))()
    assert sdl2.SDL_RenderReadPixels(ren, None, sdl2.SDL_PIXELFORMAT_RGBA32, buf, w * 4) == 0

    def pixel(x, y):
        i = (y * w + x) * 4
        return tuple(buf[i:i + 3])
    pixel.buf = buf
    return pixel


def rgb(c):
    return (c.r, c.g, c.b) if hasattr(c, "r") else tuple(c[:3])


def dimmed(c, alpha):
    """The page colour c under black at `alpha`, as SDL blends it."""
    return tuple(v * (255 - alpha) // 255 for v in rgb(c))


def close_to(a, b, tol=2):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def inked(pixel, rect, background, tol=40):
    """How many pixels in rect differ clearly from the background colour."""
    x, y, w, h = rect
    bg = rgb(background)
    return sum(1 for j in range(y, y + h) for i in range(x, x + w)
               if max(abs(p - q) for p, q in zip(pixel(i, j), bg)) > tol)


def save_screenshot(ren, name):
    """Writes what the renderer shows to <build>/screenshots/<name>.png."""
    from sdl2 import sdlimage
    out = os.path.join(os.environ.get("QB_BUILD_DIR", "build"), "screenshots")
    os.makedirs(out, exist_ok=True)
    pixel = read_pixels(ren)
    surf = sdl2.SDL_CreateRGBSurfaceWithFormatFrom(pixel.buf, W, H, 32, W * 4,
                                                   sdl2.SDL_PIXELFORMAT_RGBA32)
    assert surf
    try:
        path = os.path.join(out, name + ".png")
        assert sdlimage.IMG_SavePNG(surf, path.encode()) == 0
    finally:
        sdl2.SDL_FreeSurface(surf)
    return path
