"""The format filter checklist: rows with check boxes, the selection bar, the hint."""
import pytest
import sdl2

import modalkit
import render
from test_modalkit_support import (LIBRARY_THEME, W, H, close_to, dimmed, inked,  # noqa: F401
                                   make_theme, read_pixels, rec, rgb, services)

CATS = [{"id": "all", "label": "All Formats"}, {"id": "epub", "label": "EPUB"},
        {"id": "kindle", "label": "MOBI / AZW"}]
SIZES = {"FORMAT FILTER": (200, 30), "[V]": (30, 24), "[  ]": (30, 24), "All Formats": (100, 24),
         "EPUB": (100, 24), "MOBI / AZW": (100, 24),
         "A: Toggle    Y: All/None    B / SELECT: Apply & Close": (500, 22)}
HINT = "A: Toggle    Y: All/None    B / SELECT: Apply & Close"


@pytest.fixture
def theme(rec, monkeypatch):
    t = make_theme(**LIBRARY_THEME)
    rec.use(**t)
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [t])
    return t


def dialog(rec, active=("epub",), sel=1, all_ids=("epub", "kindle"), cats=CATS, theme_idx=0):
    active = set(active) if isinstance(active, tuple) else active
    return modalkit.draw_format_filter_dialog(rec.renderer, theme_idx, active, sel,
                                              list(all_ids), cats, render.font_medium,
                                              render.font_small, rec.render_text)


def row_of(rec, label):
    """(check box text, its colour, label colour, label copy) of the row showing `label`."""
    t = rec.of("text")
    i = [e[1] for e in t].index(label)
    return t[i - 1][1], t[i - 1][3], t[i][3], rec.copies().get(label)


def test_filter_draws_in_order(rec, theme):
    rec.sizes.update(SIZES)
    assert dialog(rec) is None
    # 1024 x 768: the box at (182, 124), rows from 192 in steps of 44.
    assert rec.log == [
        ("blend", sdl2.SDL_BLENDMODE_BLEND), ("color", (0, 0, 0, 160)), ("fillrect", (0, 0, W, H)),
        ("fill", (182, 124, 660, 520), "sel_border"), ("fill", (184, 126, 656, 516), "bg"),
        ("text", "FORMAT FILTER", "medium", "accent"),
        ("copy", "FORMAT FILTER", (412, 144, 200, 30)), ("destroy", "FORMAT FILTER"),
        # "all": one of two ids on, so unchecked
        ("text", "[  ]", "small", "secondary"), ("copy", "[  ]", (217, 202, 30, 24)), ("destroy", "[  ]"),
        ("text", "All Formats", "small", "text"),
        ("copy", "All Formats", (267, 202, 100, 24)), ("destroy", "All Formats"),
        # the selected row lies on its bar
        ("fill", (202, 236, 620, 40), "sel_border"), ("fill", (204, 238, 616, 36), "sel_bg"),
        ("text", "[V]", "small", "accent"), ("copy", "[V]", (217, 246, 30, 24)), ("destroy", "[V]"),
        ("text", "EPUB", "small", "sel_text"), ("copy", "EPUB", (267, 246, 100, 24)), ("destroy", "EPUB"),
        ("text", "[  ]", "small", "secondary"), ("copy", "[  ]", (217, 290, 30, 24)), ("destroy", "[  ]"),
        ("text", "MOBI / AZW", "small", "text"),
        ("copy", "MOBI / AZW", (267, 290, 100, 24)), ("destroy", "MOBI / AZW"),
        ("fill", (202, 589, 620, 1), "divider"),
        ("text", HINT, "small", "secondary"), ("copy", HINT, (262, 602, 500, 22)), ("destroy", HINT),
    ]
    assert rec.of("style") == []


@pytest.mark.parametrize("sel,bar_rows", [(0, [0]), (2, [2]), (-1, []), (3, []), (None, []),
                                          (1.0, [1]), (True, [1])])
def test_selection_is_compared_not_wrapped(rec, theme, sel, bar_rows):
    dialog(rec, sel=sel)
    bars = [e[1][1] for e in rec.of("fill") if e[2] == "sel_bg"]
    assert bars == [124 + 68 + 44 * r + 2 for r in bar_rows]
    label_cols = [row_of(rec, c["label"])[2] for c in CATS]
    assert label_cols == ["sel_text" if i in bar_rows else "text" for i in range(3)]


@pytest.mark.parametrize("active,all_ids,cats,boxes", [
    # the "all" row follows the two sizes alone
    (("epub", "zzz"), ("epub", "kindle"), CATS, ["[V]", "[V]", "[  ]"]),
    ((), (), CATS, ["[V]", "[  ]", "[  ]"]),
    (("epub", "kindle"), ("epub", "kindle"), CATS, ["[V]", "[V]", "[V]"]),
    # only the exact id "all" takes it; "ALL" is an ordinary row
    (("epub",), ("epub",), [{"id": "ALL", "label": "Upper"}, {"id": "all", "label": "Lower"},
                            {"id": "all", "label": "Again"}], ["[  ]", "[V]", "[V]"]),
])
def test_check_boxes(rec, theme, active, all_ids, cats, boxes):
    dialog(rec, active=active, all_ids=all_ids, cats=cats, sel=-1)
    got = [row_of(rec, c["label"])[:2] for c in cats]
    assert got == [(b, "accent" if b == "[V]" else "secondary") for b in boxes]


def test_rows_are_never_left_out(rec, theme):
    cats = [{"id": "f%d" % i, "label": "Row %d" % i} for i in range(12)]
    dialog(rec, cats=cats, sel=-1)
    c = rec.copies()
    # a row's texts centre on its 44 pixels, whatever lies below the box
    for i in range(12):
        x, y, w, h = c["Row %d" % i]
        assert (x, y) == (182 + 85, 124 + 68 + 44 * i + (44 - h) // 2)
    # the divider and the hint come after every row, over row 9
    assert rec.log.index(("fill", (202, 589, 620, 1), "divider")) > rec.log.index(("destroy", "Row 11"))


def test_empty_categories(rec, theme):
    dialog(rec, cats=[], sel=0)
    assert [e[1] for e in rec.of("text")] == ["FORMAT FILTER", HINT]
    assert len(rec.of("fill")) == 3


@pytest.mark.parametrize("theme_idx,which", [(0, "A"), (1, "B"), (2, "A"), (-1, "B"), (-4, "A"),
                                             (10 ** 30 + 1, "B")])
def test_theme_index_wraps(rec, monkeypatch, theme_idx, which):
    a, b = make_theme(**LIBRARY_THEME), make_theme(**LIBRARY_THEME)
    rec.use(**{"A." + k: v for k, v in a.items()}, **{"B." + k: v for k, v in b.items()})
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [a, b])
    dialog(rec, theme_idx=theme_idx)
    assert {e[2].split(".")[0] for e in rec.of("fill")} == {which}


@pytest.mark.parametrize("screen,sizes,where", [
    ((659, 768), {}, {"box": (-1, 124)}),
    ((1024, 519), {}, {"box": (182, -1)}),
    ((1024, 768), {"FORMAT FILTER": (661, 30)}, {"FORMAT FILTER": (181, 144)}),
    ((1024, 768), {"[V]": (30, 45)}, {"[V]": (217, 235)}),
    ((1024, 768), {HINT: (661, 20)}, {HINT: (181, 602)}),
])
def test_floor_division_corners(rec, theme, monkeypatch, screen, sizes, where):
    monkeypatch.setattr(modalkit, "SCREEN_W", screen[0])
    monkeypatch.setattr(modalkit, "SCREEN_H", screen[1])
    rec.sizes.update(sizes)
    dialog(rec)
    c = rec.copies()
    c["box"] = rec.of("fill")[0][1]
    for k, pos in where.items():
        assert c[k][:2] == pos


@pytest.mark.parametrize("missing,sel,active,fills,texts", [
    ("sel_border", 1, ("epub",), 0, 0),
    ("accent", 1, ("epub",), 2, 0),           # the title's colour
    ("sel_bg", 1, ("epub",), 3, 3),           # read for the selected row only
    ("sel_text", 2, ("epub",), 4, 6),
    ("secondary", -1, ("all", "epub", "kindle"), 3, 1 + 6),  # only the hint is left to need it
    ("divider", -1, ("epub",), 2, 1 + 6),
])
def test_missing_theme_key(rec, monkeypatch, missing, sel, active, fills, texts):
    t = {k: v for k, v in make_theme(**LIBRARY_THEME).items() if k != missing}
    rec.use(**t)
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [t])
    with pytest.raises(KeyError) as e:
        dialog(rec, sel=sel, active=active, all_ids=("epub", "kindle", "all"))
    assert e.value.args == (missing,)
    assert len(rec.of("fill")) == fills and len(rec.of("text")) == texts


@pytest.mark.parametrize("themes,theme_idx,kw,exc,drawn", [
    ([], 0, {}, ZeroDivisionError, 0),
    (None, "x", {}, TypeError, 0),
    (None, 0, {"active": 5}, TypeError, 3),       # no size: after the title
    (None, 0, {"cats": 5}, TypeError, 3),
    (None, 0, {"cats": [{"label": "no id"}]}, KeyError, 3),
    (None, 0, {"cats": [{"id": "epub"}], "sel": 0}, KeyError, 6),  # after its bar and box
])
def test_errors_reach_the_caller(rec, theme, monkeypatch, themes, theme_idx, kw, exc, drawn):
    if themes is not None:
        monkeypatch.setattr(modalkit, "LIBRARY_THEMES", themes)
    with pytest.raises(exc):
        dialog(rec, theme_idx=theme_idx, **kw)
    assert len(rec.of("fill")) + len(rec.of("copy")) == drawn


def test_membership_needs_a_container(rec, theme):
    class Sized:
        def __len__(self):
            return 1
    with pytest.raises(TypeError):
        dialog(rec, active=Sized(), all_ids=[1], sel=-1)
    # the "all" row is drawn; the first ordinary row fails before anything of it
    assert [e[1] for e in rec.of("text")] == ["FORMAT FILTER", "[V]", "All Formats"]


def test_falsy_textures_skip_only_their_text(rec, theme):
    rec.sizes.update(SIZES)
    rec.falsy.update({"FORMAT FILTER": None, "EPUB": 0})
    dialog(rec)
    c = rec.copies()
    assert "FORMAT FILTER" not in c and "EPUB" not in c
    assert c["MOBI / AZW"] == (267, 290, 100, 24) and c[HINT] == (262, 602, 500, 22)


def test_filter_pixels(rec, theme, sdl_renderer):
    dialog(rec, sel=1)
    px = read_pixels(sdl_renderer)
    assert close_to(px(3, 3), dimmed((120, 160, 200), 160))
    assert px(182, 124) == rgb(theme["sel_border"]) and px(184, 126) == rgb(theme["bg"])
    assert px(202, 236) == rgb(theme["sel_border"]) and px(210, 240) == rgb(theme["sel_bg"])
    assert px(210, 277) == rgb(theme["bg"])          # the 4 pixels under the bar
    assert px(400, 589) == rgb(theme["divider"]) and px(400, 590) == rgb(theme["bg"])
    c = rec.copies()
    assert inked(px, c["FORMAT FILTER"], theme["bg"]) > 50
    assert inked(px, c["EPUB"], theme["sel_bg"]) > 20
    x, y, w, h = c["FORMAT FILTER"]
    assert inked(px, (x, 127, w, y - 127), theme["bg"]) == 0
