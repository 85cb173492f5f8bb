"""The host's drawing services: the renderer object the views and dialogs fill
through, the text renderer that turns a text into a fresh texture, and the four
interface fonts.

    render.init(sdl_renderer)   # once the SDL renderer exists
    render.renderer.fill((x, y, w, h), color)
    tex, w, h = render.render_text("Hello", render.font_small, color)
    ...                         # the caller copies and destroys tex
    render.close()

A colour is anything with r, g, b (and optionally a) attributes, such as
sdl2.SDL_Color or sdl2.ext.Color, or a sequence (r, g, b) or (r, g, b, a), like the
theme values of `constants`.
"""
import ctypes

import sdl2
from sdl2 import sdlttf

import app_state

FONT_SIZES = {"font_small": 20, "font_medium": 26, "font_large": 32, "font_ui_medium": 24}

renderer = None
font_small = None
font_medium = None
font_large = None
font_ui_medium = None


def _rgba(color):
    if hasattr(color, "r"):
        return int(color.r), int(color.g), int(color.b), int(getattr(color, "a", 255))
    parts = tuple(color)
    if len(parts) == 3:
        parts += (255,)
    if len(parts) != 4:
        raise TypeError("a colour needs 3 or 4 components, got %d" % len(parts))
    return tuple(int(c) for c in parts)


class Renderer:
    """The host's renderer: `fill` for filled rectangles, `sdlrenderer` for SDL calls."""

    def __init__(self, sdlrenderer):
        self.sdlrenderer = sdlrenderer

    def fill(self, rect, color):
        x, y, w, h = rect
        r, g, b, a = _rgba(color)
        ren = self.sdlrenderer
        old = [ctypes.c_uint8() for _ in range(4)]
        sdl2.SDL_GetRenderDrawColor(ren, *(ctypes.byref(c) for c in old))
        sdl2.SDL_SetRenderDrawColor(ren, r, g, b, a)
        sdl2.SDL_RenderFillRect(ren, sdl2.SDL_Rect(x, y, w, h))
        # The draw colour is the caller's; a fill leaves it as it found it.
        sdl2.SDL_SetRenderDrawColor(ren, *(c.value for c in old))


def render_text(text, font, color):
    """Renders `text` (a str) in `font` and `color` into a new texture owned by the
    caller. Gives (texture, width, height); (None, 0, 0) when there is nothing to draw."""
    if renderer is None:
        raise RuntimeError("render_text: the drawing services are not initialised")
    if not isinstance(text, str):
        raise TypeError("render_text: text must be str, not %s" % type(text).__name__)
    r, g, b, a = _rgba(color)
    if not text:
        return None, 0, 0
    surf = sdlttf.TTF_RenderUTF8_Blended(font, text.encode("utf-8"), sdl2.SDL_Color(r, g, b, a))
    if not surf:
        return None, 0, 0
    try:
        w, h = surf.contents.w, surf.contents.h
        tex = sdl2.SDL_CreateTextureFromSurface(renderer.sdlrenderer, surf)
    finally:
        sdl2.SDL_FreeSurface(surf)
    if not tex:
        return None, 0, 0
    return tex, w, h


def init(sdlrenderer, font_path=None):
    """Makes the renderer object for `sdlrenderer` and opens the interface fonts."""
    global renderer
    close()
    if not sdlttf.TTF_WasInit() and sdlttf.TTF_Init() != 0:
        raise RuntimeError("TTF_Init failed")
    path = (font_path or app_state.FONT_PATH).encode()
    opened = {}
    for name, size in FONT_SIZES.items():
        font = sdlttf.TTF_OpenFont(path, size)
        if not font:
            for f in opened.values():
                sdlttf.TTF_CloseFont(f)
            raise RuntimeError("TTF_OpenFont(%s, %d) failed" % (path.decode(), size))
        opened[name] = font
    globals().update(opened)
    renderer = Renderer(sdlrenderer)
    return renderer


def close():
    """Closes the fonts opened by init; the SDL renderer stays the caller's."""
    global renderer
    for name in FONT_SIZES:
        font = globals()[name]
        if font:
            sdlttf.TTF_CloseFont(font)
        globals()[name] = None
    renderer = None
