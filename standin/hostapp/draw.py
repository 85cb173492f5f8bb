"""Drawing helpers shared by the views: filled rectangles, text blits, measured and
shortened text. Every texture made here is destroyed before the helper returns."""
import ctypes

import sdl2
from sdl2 import sdlttf

import render


def rgba(color):
    return render._rgba(color)


def fill(rect, color):
    x, y, w, h = rect
    if w > 0 and h > 0:
        render.renderer.fill((int(x), int(y), int(w), int(h)), color)


def fill_alpha(rect, color, alpha):
    ren = render.renderer.sdlrenderer
    r, g, b, _ = rgba(color)
    sdl2.SDL_SetRenderDrawBlendMode(ren, sdl2.SDL_BLENDMODE_BLEND)
    sdl2.SDL_SetRenderDrawColor(ren, r, g, b, alpha)
    x, y, w, h = rect
    sdl2.SDL_RenderFillRect(ren, sdl2.SDL_Rect(int(x), int(y), int(w), int(h)))
    sdl2.SDL_SetRenderDrawBlendMode(ren, sdl2.SDL_BLENDMODE_NONE)


def frame(rect, color, width=2):
    x, y, w, h = rect
    fill((x, y, w, width), color)
    fill((x, y + h - width, w, width), color)
    fill((x, y, width, h), color)
    fill((x + w - width, y, width, h), color)


def text_size(font, text):
    if not text or not font:
        return 0, 0
    w, h = ctypes.c_int(0), ctypes.c_int(0)
    if sdlttf.TTF_SizeUTF8(font, text.encode("utf-8"), ctypes.byref(w), ctypes.byref(h)) != 0:
        return 0, 0
    return w.value, h.value


def font_height(font):
    return sdlttf.TTF_FontHeight(font) if font else 0


def blit(text, font, color, x, y, bold=False):
    """Draws `text` with its top left at (x, y); gives its (width, height)."""
    if not text or not font:
        return 0, 0
    if bold:
        sdlttf.TTF_SetFontStyle(font, sdlttf.TTF_STYLE_BOLD)
    try:
        tex, w, h = render.render_text(text, font, color)
    finally:
        if bold:
            sdlttf.TTF_SetFontStyle(font, sdlttf.TTF_STYLE_NORMAL)
    if tex:
        sdl2.SDL_RenderCopy(render.renderer.sdlrenderer, tex, None, sdl2.SDL_Rect(int(x), int(y), w, h))
        sdl2.SDL_DestroyTexture(tex)
    return w, h


def blit_centred(text, font, color, cx, y, bold=False):
    w, _ = text_size(font, text)
    return blit(text, font, color, cx - w // 2, y, bold)


def shorten(font, text, max_w):
    """`text`, cut and ended with an ellipsis where it would be wider than max_w."""
    if text_size(font, text)[0] <= max_w:
        return text
    lo, hi = 0, len(text)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if text_size(font, text[:mid] + "…")[0] <= max_w:
            lo = mid
        else:
            hi = mid - 1
    return text[:lo] + "…"


def wrap(font, text, max_w, max_lines=None):
    """Greedy word wrap of `text` to lines no wider than max_w."""
    lines = []
    for para in str(text).split("\n"):
        line = ""
        for word in para.split():
            cand = word if not line else line + " " + word
            if line and text_size(font, cand)[0] > max_w:
                lines.append(line)
                line = word
            else:
                line = cand
        lines.append(line)
    if max_lines is not None and len(lines) > max_lines:
        lines = lines[:max_lines]
        lines[-1] = shorten(font, lines[-1] + " …", max_w)
    return lines


def copy(tex, rect, angle=0):
    ren = render.renderer.sdlrenderer
    dst = sdl2.SDL_Rect(*(int(v) for v in rect))
    if angle:
        sdl2.SDL_RenderCopyEx(ren, tex, None, dst, float(angle), None, sdl2.SDL_FLIP_NONE)
    else:
        sdl2.SDL_RenderCopy(ren, tex, None, dst)


def texture_from_bytes(data):
    """A texture made from encoded image bytes and its size, or (None, 0, 0)."""
    import comics
    surf = comics.load_image_surface(data) if data else None
    if not surf:
        return None, 0, 0
    try:
        w, h = surf.contents.w, surf.contents.h
        tex = sdl2.SDL_CreateTextureFromSurface(render.renderer.sdlrenderer, surf)
    finally:
        sdl2.SDL_FreeSurface(surf)
    if not tex:
        return None, 0, 0
    sdl2.SDL_SetTextureScaleMode(tex, sdl2.SDL_ScaleModeLinear)
    return tex, w, h


def fit(w, h, max_w, max_h, upscale=False):
    """The size of a w x h picture scaled to fit max_w x max_h, proportions kept."""
    if w <= 0 or h <= 0:
        return 0, 0
    s = min(max_w / w, max_h / h)
    if not upscale:
        s = min(s, 1.0)
    return max(1, int(w * s)), max(1, int(h * s))
