"""The typography popup: header band, seven setting rows, the selected row, footer."""
import pytest
import sdl2
from sdl2 import sdlttf

import modalkit
import render
from test_modalkit_support import (READER_THEME, W, H, close_to, dimmed, font_style, inked,  # noqa: F401
                                   make_theme, read_pixels, rec, rgb, services)

TITLE = "TYPOGRAPHY SETTINGS"
FOOTER = "A / R2: Save   |   B: Cancel   |   DPAD: Select & Adjust"
LABELS = ["Font Size", "Line Spacing", "Paragraph Spacing", "Word Spacing", "Side Margin",
          "Justify", "Theme"]
NAMES = [{"name": "Day"}, {"name": "Night"}, {"name": "Sepia"}, {"name": "Ink"}]


@pytest.fixture
def theme(rec, monkeypatch):
    t = make_theme(**READER_THEME)
    rec.use(**t)
    monkeypatch.setattr(modalkit, "THEMES", NAMES)
    return t


def popup(rec, theme, *extra, sel=2, **kw):
    args = dict(current_font_size=28, line_spacing_mult=1.5, paragraph_spacing_mult=1.25,
                word_spacing_mult=1.0, margin_side=20, theme_idx=1, typography_sel_idx=sel)
    args.update(kw)
    return modalkit.draw_typography_popup(rec.renderer, theme, font_ui_medium=render.font_ui_medium,
                                          font_small=render.font_small, render_text=rec.render_text,
                                          **args)


def values(rec):
    """The value text of each row as handed to render_text."""
    t = [e for e in rec.of("text") if e[2] == "small"]
    return [t[2 * i + 1][1] for i in range(7)]


def test_popup_draws_in_order(rec, theme):
    vals = ["28 px", "1.50x", "◀  1.2x  ▶", "1.0x", "20 px", "Yes", "Night"]
    rec.sizes.update({TITLE: (300, 30), FOOTER: (600, 22)})
    rec.sizes.update({t: (150, 24) for t in LABELS})
    rec.sizes.update({t: (100, 24) for t in vals})
    assert popup(rec, theme) is None
    # 1024 x 768: the panel at (172, 125); rows from 215, 52 apart.
    want = [("blend", sdl2.SDL_BLENDMODE_BLEND), ("color", (0, 0, 0, 160)), ("fillrect", (0, 0, W, H)),
            ("fill", (172, 125, 680, 518), "sel"), ("fill", (175, 128, 674, 512), "bg"),
            ("fill", (175, 128, 674, 56), "header"), ("fill", (175, 184, 674, 2), "sel"),
            ("style", "ui_medium", "bold"), ("text", TITLE, "ui_medium", "text"),
            ("style", "ui_medium", "normal"), ("copy", TITLE, (362, 141, 300, 30)), ("destroy", TITLE)]
    for r, (label, val) in enumerate(zip(LABELS, vals)):
        ry = 215 + 52 * r
        sel = r == 2
        if sel:
            want += [("fill", (196, ry, 632, 45), "sel"), ("fill", (198, ry + 2, 628, 41), "header")]
        else:
            want += [("fill", (196, ry, 632, 45), "header")]
        weight = "bold" if sel else "normal"
        want += [("style", "small", weight), ("text", label, "small", "text"),
                 ("style", "small", "normal"), ("copy", label, (212, ry + 10, 150, 24)), ("destroy", label),
                 ("style", "small", weight), ("text", val, "small", "sel" if sel else "text"),
                 ("style", "small", "normal"), ("copy", val, (712, ry + 10, 100, 24)), ("destroy", val)]
    want += [("text", FOOTER, "small", "text"), ("copy", FOOTER, (212, 605, 600, 22)), ("destroy", FOOTER)]
    assert rec.log == want


@pytest.mark.parametrize("kw,row,shown", [
    ({"current_font_size": 24.0}, 0, "24.0 px"),
    ({"current_font_size": 28}, 0, "28 px"),
    ({"current_font_size": 10 ** 20}, 0, "100000000000000000000 px"),
    ({"line_spacing_mult": 1}, 1, "1.00x"),
    ({"line_spacing_mult": 1.125}, 1, "1.12x"),      # a tie goes to the even digit
    ({"line_spacing_mult": 1.005}, 1, "1.00x"),      # 1.005 is stored a little below
    ({"paragraph_spacing_mult": 1.25}, 2, "1.2x"),
    ({"paragraph_spacing_mult": 0.25}, 2, "0.2x"),
    ({"word_spacing_mult": 1.35}, 3, "1.4x"),
    ({"word_spacing_mult": -0.04}, 3, "-0.0x"),
    ({"margin_side": 40}, 4, "40 px"),
    ({"margin_side": 12.5}, 4, "12.5 px"),
    ({}, 5, "Yes"),
    ({"text_justify": 0}, 5, "No"),
    ({"text_justify": ""}, 5, "No"),
    ({"text_justify": None}, 5, "No"),
    ({"text_justify": "no"}, 5, "Yes"),
    ({"theme_idx": -1}, 6, "Ink"),
    ({"theme_idx": 6}, 6, "Sepia"),
])
def test_row_values(rec, theme, kw, row, shown):
    popup(rec, theme, sel=-1, **kw)
    assert values(rec)[row] == shown


@pytest.mark.parametrize("themes,theme_idx,sel,shown", [
    ([{"name": "A"}, {}, {"name": "C"}, {"name": "D"}], 9, -1, "Theme 10"),   # the index as passed
    ([{"name": "A"}, {"name": "B"}, {"name": "C"}, {}], -1, -1, "Theme 0"),
    ([{"name": 42}], 0, -1, 42),                         # handed on unchanged
    ([{"name": 42}], 0, 6, "◀  42  ▶"),
])
def test_theme_row(rec, theme, monkeypatch, themes, theme_idx, sel, shown):
    monkeypatch.setattr(modalkit, "THEMES", themes)
    popup(rec, theme, sel=sel, theme_idx=theme_idx)
    assert values(rec)[6] == shown


@pytest.mark.parametrize("sel,selected", [(0, 0), (6, 6), (3.0, 3), (True, 1), (-1, None),
                                          (7, None), (None, None), ("2", None)])
def test_selected_row(rec, theme, sel, selected):
    sdlttf.TTF_SetFontStyle(render.font_small, sdlttf.TTF_STYLE_ITALIC)
    popup(rec, theme, sel=sel)
    vals = values(rec)
    arrows = [i for i, v in enumerate(vals) if isinstance(v, str) and v.startswith("◀  ")]
    assert arrows == ([] if selected is None else [selected])
    bold_texts = []
    styles = rec.of("style", "text")
    for a, b in zip(styles, styles[1:]):
        if a == ("style", "small", "bold"):
            bold_texts.append(b[1])
    assert bold_texts == ([] if selected is None else [LABELS[selected], vals[selected]])
    borders = [e for e in rec.of("fill") if e[2] == "sel" and e[1][2] == 632]
    assert [e[1][1] for e in borders] == ([] if selected is None else [215 + 52 * selected])
    assert font_style(render.font_small) == font_style(render.font_ui_medium) == sdlttf.TTF_STYLE_NORMAL


def test_without_header_key_band_and_rows_take_bg(rec, monkeypatch):
    t = {k: v for k, v in make_theme(**READER_THEME).items() if k != "header"}
    rec.use(**t)
    monkeypatch.setattr(modalkit, "THEMES", NAMES)
    popup(rec, t, sel=1)
    fills = [e[2] for e in rec.of("fill")]
    assert fills == ["sel", "bg", "bg", "sel"] + ["bg", "sel", "bg"] + ["bg"] * 5


@pytest.mark.parametrize("missing,fills,styles", [
    ("sel", 0, []), ("bg", 1, []),
    # the title reads "text" while its font is bold: set back before the error leaves
    ("text", 4, [("style", "ui_medium", "bold"), ("style", "ui_medium", "normal")]),
])
def test_missing_theme_key(rec, monkeypatch, missing, fills, styles):
    t = {k: v for k, v in make_theme(**READER_THEME).items() if k != missing}
    rec.use(**t)
    with pytest.raises(KeyError) as e:
        popup(rec, t)
    assert e.value.args == (missing,)
    assert len(rec.of("fill")) == fills and rec.of("style") == styles
    assert font_style(render.font_ui_medium) == sdlttf.TTF_STYLE_NORMAL


@pytest.mark.parametrize("kw,themes,exc", [
    ({"line_spacing_mult": "wide"}, NAMES, ValueError),
    ({"word_spacing_mult": None}, NAMES, TypeError),
    ({}, [], ZeroDivisionError),
])
def test_value_errors_come_after_the_title(rec, theme, monkeypatch, kw, themes, exc):
    monkeypatch.setattr(modalkit, "THEMES", themes)
    with pytest.raises(exc):
        popup(rec, theme, **kw)
    assert rec.of("copy") == [("copy", TITLE, rec.of("copy")[0][2])]
    assert len(rec.of("fill")) == 4


@pytest.mark.parametrize("screen,sizes,where", [
    ((679, 768), {}, {"panel": (-1, 125)}),
    ((1024, 517), {}, {"panel": (172, -1)}),
    ((1024, 768), {TITLE: (700, 59)}, {TITLE: (162, 126)}),
    ((1024, 768), {"Font Size": (150, 48)}, {"Font Size": (212, 213)}),
    ((1024, 768), {"Font Size": (150, 46)}, {"Font Size": (212, 214)}),
    ((1024, 768), {"Font Size": (150, 20)}, {"Font Size": (212, 227)}),
    ((1024, 768), {"28 px": (700, 24)}, {"28 px": (112, 225)}),
    ((1024, 768), {FOOTER: (700, 24)}, {FOOTER: (162, 605)}),
])
def test_floor_division_corners(rec, theme, monkeypatch, screen, sizes, where):
    monkeypatch.setattr(modalkit, "SCREEN_W", screen[0])
    monkeypatch.setattr(modalkit, "SCREEN_H", screen[1])
    rec.sizes.update(sizes)
    popup(rec, theme, sel=-1)
    c = rec.copies()
    c["panel"] = rec.of("fill")[0][1]
    for k, pos in where.items():
        assert c[k][:2] == pos


def test_font_name_changes_nothing(rec, theme):
    popup(rec, theme)
    first = list(rec.log)
    rec.log.clear()
    popup(rec, theme, current_font_name=object())
    assert rec.log == first


def test_all_fourteen_by_position(rec, theme):
    modalkit.draw_typography_popup(rec.renderer, theme, 28, 1.5, 1.25, 1.0, 20, 1, 5,
                                   render.font_ui_medium, render.font_small, rec.render_text,
                                   "Any Font", False)
    assert values(rec)[5] == "◀  No  ▶"


def test_falsy_textures(rec, theme):
    rec.falsy.update({TITLE: None, "Justify": 0, "◀  1.2x  ▶": None})
    popup(rec, theme)
    c = rec.copies()
    assert TITLE not in c and "Justify" not in c and "◀  1.2x  ▶" not in c
    assert "Yes" in c and "Paragraph Spacing" in c and FOOTER in c
    assert font_style(render.font_small) == sdlttf.TTF_STYLE_NORMAL


def test_popup_pixels(rec, theme, sdl_renderer):
    popup(rec, theme, sel=2)
    px = read_pixels(sdl_renderer)
    assert close_to(px(0, 0), dimmed((120, 160, 200), 160))
    assert px(172, 125) == rgb(theme["sel"]) and px(174, 200) == rgb(theme["sel"])
    assert px(180, 130) == rgb(theme["header"]) and px(180, 183) == rgb(theme["header"])
    assert px(180, 184) == rgb(theme["sel"]) and px(180, 185) == rgb(theme["sel"])
    assert px(180, 186) == rgb(theme["bg"])
    assert px(197, 217) == rgb(theme["header"]) and px(197, 261) == rgb(theme["bg"])  # the gap
    assert px(196, 319) == rgb(theme["sel"]) and px(197, 363) == rgb(theme["sel"])
    assert px(198, 321) == rgb(theme["header"])
    c = rec.copies()
    for t in (TITLE, "Line Spacing", "◀  1.2x  ▶", FOOTER):
        assert inked(px, c[t], theme["header"] if t != FOOTER else theme["bg"]) > 30, t
    x, y, w, h = c["◀  1.2x  ▶"]
    assert x + w == 812
    # the selected value is drawn in "sel"
    sel = rgb(theme["sel"])
    assert any(close_to(px(i, j), sel, 30) for j in range(y, y + h) for i in range(x, x + w))


def test_theme_reads(rec, monkeypatch):
    """"header" through get with "bg" read for its fall-back every time; every row reads
    its colours anew, the selected one "sel" as well."""
    reads = []

    class Theme(dict):
        def get(self, key, default=None):
            reads.append(("get", key, rec.colour_name(default)))
            return dict.get(self, key, default)

        def __getitem__(self, key):
            reads.append(key)
            return dict.__getitem__(self, key)
    theme = Theme(make_theme(**READER_THEME))
    rec.use(**dict(theme.items()))
    monkeypatch.setattr(modalkit, "THEMES", NAMES)
    reads.clear()
    popup(rec, theme, sel=2)
    header = ["bg", ("get", "header", "bg")]
    want = ["sel", "bg"] + header + ["sel", "text"]
    for r in range(7):
        want += (["sel"] + header + ["text", "sel"]) if r == 2 else (header + ["text", "text"])
    want += ["text"]
    assert reads == want
