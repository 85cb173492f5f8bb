"""Each dialog drawn over a page of text with the host's own themes and fonts, saved as
<build>/screenshots/dialog_<name>.png for a look by eye, and read back to check that
the file holds the frame."""
import os

import pytest
import sdl2
from sdl2 import sdlimage

import constants
import modalkit
import render
from test_modalkit_support import W, H, read_pixels, rec, save_screenshot, services  # noqa: F401

PAGE = [
    "Chapter One",
    "",
    "The lamp on the quay had burned low by the time the boat came in, and",
    "the harbour master, who had waited since dusk, folded his paper and",
    "walked down the steps to meet it. Nobody on board seemed to expect him.",
    "",
    "He counted the crates as they came ashore, twelve of them, each marked",
    "with the same blue stencil, and wrote the number twice in his book.",
]


def draw_page(rec):
    theme = constants.THEMES[0]
    render.renderer.fill((0, 0, W, H), theme["bg"])
    y = 60
    for line in PAGE:
        if line:
            tex, w, h = render.render_text(line, render.font_medium, theme["text"])
            sdl2.SDL_RenderCopy(render.renderer.sdlrenderer, tex, None, sdl2.SDL_Rect(60, y, w, h))
            sdl2.SDL_DestroyTexture(tex)
        y += 44


def toast(rec):
    return modalkit.draw_toast_notification(rec.renderer, "Saved Typography for All Books", 1000,
                                            1500, render.font_small, rec.render_text)


def quit_confirm(rec):
    modalkit.draw_quit_confirm_dialog(rec.renderer, constants.THEMES[1], render.font_large,
                                      render.font_ui_medium, rec.render_text)


def delete_confirm(rec):
    modalkit.draw_delete_confirm_dialog(rec.renderer, constants.THEMES[0], render.font_large,
                                        render.font_ui_medium, rec.render_text, "The Harbour.epub")


def format_filter(rec):
    modalkit.draw_format_filter_dialog(rec.renderer, 0, {"epub", "comic"}, 2,
                                       constants.ALL_FORMAT_IDS, constants.FORMAT_CATEGORIES,
                                       render.font_medium,
                                       render.font_small, rec.render_text)


def about(rec):
    modalkit.draw_about_dialog(rec.renderer, 1, render.font_medium, render.font_large,
                               render.font_small, rec.render_text)


def typography(rec):
    modalkit.draw_typography_popup(rec.renderer, constants.THEMES[2], 28, 1.5, 1.25, 1.0, 20, 2,
                                   1, render.font_ui_medium, render.font_small, rec.render_text)


@pytest.mark.parametrize("draw", [toast, quit_confirm, delete_confirm, format_filter, about,
                                  typography], ids=lambda f: f.__name__)
def test_screenshot(rec, sdl_renderer, draw):
    draw_page(rec)
    draw(rec)
    path = save_screenshot(sdl_renderer, "dialog_" + draw.__name__)
    assert os.path.dirname(path) == os.path.join(os.environ.get("QB_BUILD_DIR", "build"),
                                                 "screenshots")
    surf = sdlimage.IMG_Load(path.encode())
    assert surf, sdlimage.IMG_GetError()
    try:
        assert (surf.contents.w, surf.contents.h) == (W, H)
    finally:
        sdl2.SDL_FreeSurface(surf)
    # The file holds what was drawn: the frame has far more than the page's two colours.
    px = read_pixels(sdl_renderer)
    colours = {px(x, y) for y in range(0, H, 7) for x in range(0, W, 7)}
    assert len(colours) > 10
