"""What every painter does when a call goes wrong: bad arguments are refused before
anything is drawn, and a step failing part-way leaves no texture behind and no font
bold, with the original error reaching the caller unchanged."""
import ctypes

import pytest
import sdl2
from sdl2 import sdlttf

import modalkit
import render
from test_modalkit_support import (LIBRARY_THEME, READER_THEME, font_style, make_theme,  # noqa: F401
                                   rec, services)

CATS = [{"id": "all", "label": "All Formats"}, {"id": "epub", "label": "EPUB"},
        {"id": "kindle", "label": "MOBI / AZW"}]
FONTS = ("font_small", "font_medium", "font_large", "font_ui_medium")


@pytest.fixture
def host(rec, monkeypatch):
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [make_theme(**LIBRARY_THEME)])
    monkeypatch.setattr(modalkit, "THEMES", [{"name": "Day"}, {"name": "Night"}])
    return make_theme(**READER_THEME)


def args_of(name, rec, theme):
    """(parameter names, arguments) of a complete call, defaults left out."""
    r = render
    table = {
        "draw_toast_notification": (
            ["renderer", "toast_msg", "toast_timer", "current_ticks", "font_small", "render_text"],
            [rec.renderer, "Saved", 0, 10, r.font_small, rec.render_text]),
        "draw_quit_confirm_dialog": (
            ["renderer", "theme", "font_large", "font_ui_medium", "render_text"],
            [rec.renderer, theme, r.font_large, r.font_ui_medium, rec.render_text]),
        "draw_delete_confirm_dialog": (
            ["renderer", "theme", "font_large", "font_ui_medium", "render_text"],
            [rec.renderer, theme, r.font_large, r.font_ui_medium, rec.render_text]),
        "draw_format_filter_dialog": (
            ["renderer", "theme_idx", "active_format_filters", "format_filter_sel_index",
             "ALL_FORMAT_IDS", "FORMAT_CATEGORIES", "font_medium", "font_small", "render_text"],
            [rec.renderer, 0, {"epub"}, 1, ["epub", "kindle"], CATS, r.font_medium, r.font_small,
             rec.render_text]),
        "draw_about_dialog": (
            ["renderer", "theme_idx", "font_medium", "font_large", "font_small", "render_text"],
            [rec.renderer, 0, r.font_medium, r.font_large, r.font_small, rec.render_text]),
        "draw_typography_popup": (
            ["renderer", "theme", "current_font_size", "line_spacing_mult",
             "paragraph_spacing_mult", "word_spacing_mult", "margin_side", "theme_idx",
             "typography_sel_idx", "font_ui_medium", "font_small", "render_text"],
            [rec.renderer, theme, 28, 1.5, 1.25, 1.0, 20, 1, 2, r.font_ui_medium, r.font_small,
             rec.render_text]),
    }
    return table[name]


# Parameters with defaults, which may be left out (and given by position or keyword).
OPTIONAL = {"draw_delete_confirm_dialog": ["item_desc"],
            "draw_typography_popup": ["current_font_name", "text_justify"]}
PAINTERS = ["draw_toast_notification", "draw_quit_confirm_dialog", "draw_delete_confirm_dialog",
            "draw_format_filter_dialog", "draw_about_dialog", "draw_typography_popup"]


def bad_calls(names, args, optional):
    n = len(names) + len(optional)
    yield "required one missing", args[:-1], {}
    yield "required one missing by keyword", [], dict(zip(names[:-1], args[:-1]))
    yield "one positional too many", args + [None] * (n - len(args) + 1), {}
    yield "unknown keyword", args, {"colour": 1}
    yield "given twice", args, {names[0]: args[0]}
    yield "wrong case of a name", args[:-1], {names[-1].upper(): args[-1]}


@pytest.mark.parametrize("painter", PAINTERS)
def test_bad_calls_are_refused_before_drawing(rec, host, painter):
    names, args = args_of(painter, rec, host)
    fn = getattr(modalkit, painter)
    for what, a, kw in bad_calls(names, args, OPTIONAL.get(painter, [])):
        with pytest.raises(TypeError):
            fn(*a, **kw)
        assert rec.log == [], what
    # The same painter, every parameter by keyword, in any order.
    fn(**dict(reversed(list(zip(names, args)))))
    assert rec.of("text")


# Where the call fails, and what must follow the failure before the error leaves the
# painter: only the destroys of the textures still held and the resets of fonts it made
# bold. FAILED stands for the text whose copy failed. `bold` lists the fonts the call
# made bold before the failure; every other font keeps the style it had.
FAILED = object()


@pytest.mark.parametrize("painter,where,tail,bold", [
    ("draw_toast_notification", ("copy", 0), [("destroy", FAILED)], []),
    # the message is rendered while its font is bold
    ("draw_quit_confirm_dialog", ("render", 0), [("style", "large", "normal")], ["large"]),
    # the key row renders all four texts before drawing any of them
    ("draw_quit_confirm_dialog", ("render", 4),
     [("destroy", "A"), ("destroy", "Confirm"), ("destroy", "B"), ("style", "ui_medium", "normal")],
     ["large", "ui_medium"]),
    ("draw_quit_confirm_dialog", ("fill", 2),
     [("destroy", "A"), ("destroy", "Confirm"), ("destroy", "B"), ("destroy", "Cancel")],
     ["large", "ui_medium"]),
    ("draw_quit_confirm_dialog", ("copy", 2),
     [("destroy", FAILED), ("destroy", "B"), ("destroy", "Cancel")], ["large", "ui_medium"]),
    ("draw_delete_confirm_dialog", ("render", 3),
     [("destroy", "A"), ("destroy", "Confirm"), ("style", "ui_medium", "normal")],
     ["large", "ui_medium"]),
    # the first cap and its texts are drawn, the second cap's are still held
    ("draw_delete_confirm_dialog", ("fill", 5), [("destroy", "B"), ("destroy", "Cancel")],
     ["large", "ui_medium"]),
    ("draw_format_filter_dialog", ("copy", 0), [("destroy", FAILED)], []),     # the title
    ("draw_format_filter_dialog", ("copy", 4), [("destroy", FAILED)], []),     # a row's label
    ("draw_format_filter_dialog", ("render", 7), [], []),                      # the hint
    ("draw_about_dialog", ("copy", 4), [("destroy", FAILED)], []),             # second contact line
    ("draw_about_dialog", ("copy", 9), [("destroy", FAILED)], []),             # a bank line
    ("draw_typography_popup", ("render", 0), [("style", "ui_medium", "normal")], ["ui_medium"]),
    # the selected row (2) renders its value bold
    ("draw_typography_popup", ("render", 6), [("style", "small", "normal")], ["ui_medium", "small"]),
    ("draw_typography_popup", ("copy", 6), [("destroy", FAILED)], ["ui_medium", "small"]),
    ("draw_typography_popup", ("fill", 8), [], ["ui_medium", "small"]),
])
def test_failure_part_way_releases_what_the_call_holds(rec, host, painter, where, tail, bold):
    for f in FONTS:
        sdlttf.TTF_SetFontStyle(getattr(render, f), sdlttf.TTF_STYLE_ITALIC)
    boom = RuntimeError("host failed")
    at = {}
    kind, n = where

    def fail(i, text=None):
        if i == n and not at:
            at.update(mark=len(rec.log), text=text)
            raise boom
    if kind == "render":
        rec.fail_render = lambda text, i: fail(i, text)
    elif kind == "fill":
        rec.fail_fill = fail
    else:
        rec.fail_copy = lambda text, i: fail(i, text)
    names, args = args_of(painter, rec, host)
    with pytest.raises(RuntimeError) as e:
        getattr(modalkit, painter)(*args)
    assert e.value is boom
    want = [tuple(at["text"] if v is FAILED else v for v in entry) for entry in tail]
    assert sorted(rec.log[at["mark"]:], key=repr) == sorted(want, key=repr)
    for f in FONTS:
        style = sdlttf.TTF_STYLE_NORMAL if f[len("font_"):] in bold else sdlttf.TTF_STYLE_ITALIC
        assert font_style(getattr(render, f)) == style, f
    # (the rec fixture checks that every texture was destroyed exactly once)


def test_a_clean_up_that_fails_still_releases_the_rest(rec, host):
    """Each release is tried on its own, and the error that leaves is the original one."""
    boom = RuntimeError("text renderer failed")
    failing = []

    def fail_render(text, i):
        if text == "Cancel":
            failing.append(True)
            raise boom
    rec.fail_render = fail_render

    def fail_destroy(text):
        if failing:
            raise ValueError("destroy of %s failed" % text)
    rec.fail_destroy = fail_destroy
    sdlttf.TTF_SetFontStyle(render.font_ui_medium, sdlttf.TTF_STYLE_ITALIC)
    names, args = args_of("draw_quit_confirm_dialog", rec, host)
    with pytest.raises(RuntimeError) as e:
        modalkit.draw_quit_confirm_dialog(*args)
    assert e.value is boom
    assert rec.of("destroy")[-3:] == [("destroy", "A"), ("destroy", "Confirm"), ("destroy", "B")]
    assert font_style(render.font_ui_medium) == sdlttf.TTF_STYLE_NORMAL


@pytest.mark.parametrize("painter,bold,alpha", [
    ("draw_toast_notification", [], None),
    ("draw_quit_confirm_dialog", ["large", "ui_medium"], 150),
    ("draw_delete_confirm_dialog", ["large", "ui_medium"], 150),
    ("draw_format_filter_dialog", [], 160),
    ("draw_about_dialog", [], 160),
    ("draw_typography_popup", ["ui_medium", "small"], 160),
])
def test_what_a_completed_call_leaves_on_fonts_and_renderer(rec, host, sdl_renderer, painter, bold,
                                                            alpha):
    """Fonts made bold end normal, the others keep their style; the dimming's blend mode
    and draw colour stay set (the toast touches neither)."""
    for f in FONTS:
        sdlttf.TTF_SetFontStyle(getattr(render, f), sdlttf.TTF_STYLE_ITALIC)
    sdl2.SDL_SetRenderDrawBlendMode(sdl_renderer, sdl2.SDL_BLENDMODE_ADD)
    sdl2.SDL_SetRenderDrawColor(sdl_renderer, 1, 2, 3, 4)
    names, args = args_of(painter, rec, host)
    getattr(modalkit, painter)(*args)
    for f in FONTS:
        style = sdlttf.TTF_STYLE_NORMAL if f[len("font_"):] in bold else sdlttf.TTF_STYLE_ITALIC
        assert font_style(getattr(render, f)) == style, f
    rgba = [ctypes.c_uint8() for _ in range(4)]
    sdl2.SDL_GetRenderDrawColor(sdl_renderer, *(ctypes.byref(c) for c in rgba))
    mode = sdl2.SDL_BlendMode()
    sdl2.SDL_GetRenderDrawBlendMode(sdl_renderer, ctypes.byref(mode))
    if alpha is None:
        assert ([c.value for c in rgba], mode.value) == ([1, 2, 3, 4], sdl2.SDL_BLENDMODE_ADD)
    else:
        assert ([c.value for c in rgba], mode.value) == ([0, 0, 0, alpha], sdl2.SDL_BLENDMODE_BLEND)
