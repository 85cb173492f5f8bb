"""Quit and delete confirmations: dimmed screen, framed box, bold message, key caps."""
import pytest
import sdl2
from sdl2 import sdlttf

import modalkit
import render
from test_modalkit_support import (READER_THEME, W, H, close_to, dimmed, font_style, inked,  # noqa: F401
                                   make_theme, read_pixels, rec, rgb, services)

WHITE = ("sdl", 255, 255, 255, 255)
SIZES = {"A": (16, 25), "Confirm": (80, 25), "B": (16, 25), "Cancel": (70, 25)}


def quit_dialog(rec, theme):
    return modalkit.draw_quit_confirm_dialog(rec.renderer, theme, render.font_large,
                                             render.font_ui_medium, rec.render_text)


def delete_dialog(rec, theme, *args, **kw):
    return modalkit.draw_delete_confirm_dialog(rec.renderer, theme, render.font_large,
                                               render.font_ui_medium, rec.render_text, *args, **kw)


def expected(msg, msg_x, border="sel"):
    # 1024 x 768: the box at (212, 284); labels 80 and 70 wide centre the row at 353.
    return [
        ("blend", sdl2.SDL_BLENDMODE_BLEND), ("color", (0, 0, 0, 150)), ("fillrect", (0, 0, W, H)),
        ("fill", (212, 284, 600, 200), border), ("fill", (214, 286, 596, 196), "bg"),
        ("style", "large", "bold"), ("text", msg, "large", "text"), ("style", "large", "normal"),
        ("copy", msg, (msg_x, 324, 101, 30)), ("destroy", msg),
        ("style", "ui_medium", "bold"),
        ("text", "A", "ui_medium", WHITE), ("text", "Confirm", "ui_medium", "text"),
        ("text", "B", "ui_medium", WHITE), ("text", "Cancel", "ui_medium", "text"),
        ("style", "ui_medium", "normal"),
        ("fill", (353, 408, 44, 40), ("ext", 95, 30, 32)),
        ("fill", (353, 404, 44, 36), ("ext", 168, 50, 55)),
        ("fill", (355, 406, 40, 3), ("ext", 210, 85, 90)),
        ("copy", "A", (367, 411, 16, 25)), ("destroy", "A"),
        ("copy", "Confirm", (409, 412, 80, 25)), ("destroy", "Confirm"),
        ("fill", (545, 408, 44, 40), ("ext", 45, 50, 58)),
        ("fill", (545, 404, 44, 36), ("ext", 85, 95, 108)),
        ("fill", (547, 406, 40, 3), ("ext", 120, 132, 148)),
        ("copy", "B", (559, 411, 16, 25)), ("destroy", "B"),
        ("copy", "Cancel", (601, 412, 70, 25)), ("destroy", "Cancel"),
    ]


@pytest.fixture
def theme(rec):
    t = make_theme(**READER_THEME)
    rec.use(**t)
    return t


def test_quit_dialog_draws_in_order(rec, theme):
    rec.sizes.update(SIZES, **{"Exit Quillbox?": (101, 30)})
    assert quit_dialog(rec, theme) is None
    # Half the box less half an odd text: one pixel right of true centring.
    assert rec.log == expected("Exit Quillbox?", 462)


def test_delete_dialog_draws_in_order(rec, theme):
    rec.sizes.update(SIZES, **{"Delete this flashcard?": (101, 30)})
    assert delete_dialog(rec, theme) is None
    assert rec.log == expected("Delete this flashcard?", 461)


@pytest.mark.parametrize("tw,quit_x,delete_x", [
    (100, 462, 462), (101, 462, 461), (601, 212, 211), (603, 211, 210)])
def test_message_x_of_both_dialogs(rec, theme, tw, quit_x, delete_x):
    rec.sizes.update({"Exit Quillbox?": (tw, 30), "Delete this flashcard?": (tw, 30)})
    quit_dialog(rec, theme)
    delete_dialog(rec, theme)
    c = rec.copies()
    assert (c["Exit Quillbox?"][0], c["Delete this flashcard?"][0]) == (quit_x, delete_x)


@pytest.mark.parametrize("sizes,screen,at", [
    # total_w 601 puts the row one pixel left of the box.
    ({"Confirm": (300, 25), "Cancel": (133, 25)}, (1024, 768), {"A": (225,), "Confirm": (267,)}),
    # a letter taller than the face; label heights centre on the full cap
    ({"A": (16, 41), "Confirm": (80, 25)}, (1024, 768), {"A": (None, 403), "Confirm": (None, 412)}),
    ({"A": (16, 25)}, (599, 199), {}),
])
def test_key_row_and_box_corners(rec, theme, monkeypatch, sizes, screen, at):
    monkeypatch.setattr(modalkit, "SCREEN_W", screen[0])
    monkeypatch.setattr(modalkit, "SCREEN_H", screen[1])
    rec.sizes.update(SIZES)
    rec.sizes.update(sizes)
    quit_dialog(rec, theme)
    box = rec.of("fill")[0][1]
    assert box[:2] == ((screen[0] - 600) // 2, (screen[1] - 200) // 2)
    assert rec.of("fillrect") == [("fillrect", (0, 0) + screen)]
    c = rec.copies()
    for text, pos in at.items():
        for got, want in zip(c[text], pos):
            assert want is None or got == want


@pytest.mark.parametrize("keys,border", [
    (("sel", "sel_border"), "sel"),
    (("sel_border",), "sel_border"),
    ((), ("ext", 102, 137, 181)),
])
def test_delete_border_colour_falls_back(rec, keys, border):
    full = make_theme(**READER_THEME)
    theme = {k: v for k, v in full.items() if k in keys + ("bg", "text")}
    rec.use(**theme)
    delete_dialog(rec, theme)
    assert rec.of("fill")[:2] == [("fill", (212, 284, 600, 200), border),
                                  ("fill", (214, 286, 596, 196), "bg")]
    texts = rec.of("text")
    assert [t[3] for t in texts] == ["text", WHITE, "text", WHITE, "text"]


class Described:
    def __format__(self, spec):
        assert spec == ""
        return "the described item"


@pytest.mark.parametrize("args,msg", [
    ((), "Delete this flashcard?"),
    (("",), "Delete ?"),
    ((42,), "Delete 42?"),
    ((None,), "Delete None?"),
    (("Chapter «Ünë»",), "Delete Chapter «Ünë»?"),
    ((Described(),), "Delete the described item?"),
])
def test_delete_message_text(rec, theme, args, msg):
    delete_dialog(rec, theme, *args)
    assert rec.of("text")[0][1] == msg


def test_delete_item_desc_by_keyword(rec, theme):
    delete_dialog(rec, theme, item_desc="this favourite")
    assert rec.of("text")[0][1] == "Delete this favourite?"


def test_delete_item_desc_that_cannot_be_formatted(rec, theme):
    class Bad:
        def __format__(self, spec):
            return 5
    with pytest.raises(TypeError):
        delete_dialog(rec, theme, Bad())
    assert [e[0] for e in rec.log] == ["blend", "color", "fillrect", "fill", "fill"]


@pytest.mark.parametrize("dialog,missing,drawn,styles", [
    (quit_dialog, "sel", 0, []),
    (quit_dialog, "bg", 1, []),
    # text is read while the message font is bold; it is set back on the way out
    (quit_dialog, "text", 2, [("style", "large", "bold"), ("style", "large", "normal")]),
    (delete_dialog, "bg", 0, []),
    (delete_dialog, "text", 0, []),
])
def test_missing_theme_key(rec, dialog, missing, drawn, styles):
    theme = {k: v for k, v in make_theme(**READER_THEME).items() if k != missing}
    rec.use(**theme)
    sdlttf.TTF_SetFontStyle(render.font_large, sdlttf.TTF_STYLE_ITALIC)
    with pytest.raises(KeyError) as e:
        dialog(rec, theme)
    assert e.value.args == (missing,)
    assert rec.of("fillrect") == [("fillrect", (0, 0, W, H))]
    assert len(rec.of("fill")) == drawn and rec.of("copy", "text") == []
    assert rec.of("style") == styles
    want = sdlttf.TTF_STYLE_NORMAL if styles else sdlttf.TTF_STYLE_ITALIC
    assert font_style(render.font_large) == want


def test_delete_theme_without_get(rec):
    class OnlyItems:
        def __init__(self, d):
            self.d = d

        def __getitem__(self, k):
            return self.d[k]
    with pytest.raises(AttributeError):
        delete_dialog(rec, OnlyItems(make_theme(**READER_THEME)))
    assert [e[0] for e in rec.log] == ["blend", "color", "fillrect"]


@pytest.mark.parametrize("falsy_text", ["A", "Confirm", "B", "Cancel", "Exit Quillbox?"])
def test_falsy_texture_skips_only_its_own_text(rec, theme, falsy_text):
    rec.sizes.update(SIZES, **{"Exit Quillbox?": (101, 30)})
    rec.falsy[falsy_text] = None
    quit_dialog(rec, theme)
    want = [e for e in expected("Exit Quillbox?", 462)
            if e[0] not in ("copy", "destroy") or e[1] != falsy_text]
    assert rec.log == want


def test_fonts_end_normal_and_renderer_keeps_dimming_state(rec, theme, sdl_renderer):
    for f in (render.font_large, render.font_ui_medium, render.font_small):
        sdlttf.TTF_SetFontStyle(f, sdlttf.TTF_STYLE_ITALIC)
    quit_dialog(rec, theme)
    assert font_style(render.font_large) == font_style(render.font_ui_medium) == sdlttf.TTF_STYLE_NORMAL
    assert font_style(render.font_small) == sdlttf.TTF_STYLE_ITALIC  # not the painter's font
    import ctypes
    rgba = [ctypes.c_uint8() for _ in range(4)]
    sdl2.SDL_GetRenderDrawColor(sdl_renderer, *(ctypes.byref(c) for c in rgba))
    mode = sdl2.SDL_BlendMode()
    sdl2.SDL_GetRenderDrawBlendMode(sdl_renderer, ctypes.byref(mode))
    assert [c.value for c in rgba] == [0, 0, 0, 150]
    assert mode.value == sdl2.SDL_BLENDMODE_BLEND


@pytest.mark.parametrize("dialog", [quit_dialog, delete_dialog])
def test_confirm_pixels(rec, theme, sdl_renderer, dialog):
    dialog(rec, theme)
    px = read_pixels(sdl_renderer)
    page = (120, 160, 200)
    assert close_to(px(5, 5), dimmed(page, 150)) and close_to(px(W - 1, H - 1), dimmed(page, 150))
    assert px(212, 284) == rgb(theme["sel"]) and px(213, 483) == rgb(theme["sel"])
    assert px(214, 286) == rgb(theme["bg"]) and px(300, 300) == rgb(theme["bg"])
    c = rec.copies()
    msg = [t for t in c if t.startswith(("Exit", "Delete"))][0]
    x, y, w, h = c[msg]
    assert 212 < x and x + w < 812 and y == 324
    assert inked(px, c[msg], theme["bg"]) > 100
    assert inked(px, (x, 300, w, y - 300), theme["bg"]) == 0
    ka_x, row_y = rec.of("fill")[2][1][0], rec.of("fill")[3][1][1]
    assert px(ka_x + 1, row_y + 38) == (95, 30, 32)      # shadow below the face
    assert px(ka_x + 1, row_y + 20) == (168, 50, 55)     # face
    assert px(ka_x + 3, row_y + 3) == (210, 85, 90)      # highlight stripe
    assert inked(px, c["A"], (168, 50, 55)) > 20          # white letter on the red face
    assert inked(px, c["Confirm"], theme["bg"]) > 50



class LoggedTheme(dict):
    """A theme that writes down every read, with the default given to get."""

    def __init__(self, rec, colours):
        super().__init__(colours)
        self.rec, self.reads = rec, []

    def get(self, key, default=None):
        self.reads.append(("get", key, self.rec.colour_name(default)))
        return dict.get(self, key, default)

    def __getitem__(self, key):
        self.reads.append(("item", key))
        return dict.__getitem__(self, key)


@pytest.mark.parametrize("dialog,reads", [
    # each key just before its step; "text" again for the message and each label
    (quit_dialog, [("item", "sel"), ("item", "bg"), ("item", "text"), ("item", "text"),
                   ("item", "text")]),
    # the fall-back first, get("sel_border") feeding get("sel"), then "bg" and "text" once
    (delete_dialog, [("get", "sel_border", ("ext", 102, 137, 181)), ("get", "sel", "sel_border"),
                     ("item", "bg"), ("item", "text")]),
])
def test_theme_reads(rec, dialog, reads):
    theme = LoggedTheme(rec, make_theme(**READER_THEME))
    rec.use(**dict(theme.items()))
    theme.reads.clear()
    dialog(rec, theme)
    assert theme.reads == reads
    assert rec.of("fill")[0][2] == "sel"
