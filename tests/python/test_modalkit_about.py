"""The About dialog: product and version, device line, contact and support lines."""
import re
import unicodedata

import pytest
import sdl2

import modalkit
import render
from test_modalkit_support import (LIBRARY_THEME, W, H, close_to, dimmed, inked,  # noqa: F401
                                   make_theme, read_pixels, rec, rgb, services)

TITLE = "APPLICATION INFO"
DEVICE = "All-in-One Reader for Handheld Consoles"
SUPPORT = "Nếu các bạn thích sản phẩm này, hãy ủng hộ nhà phát triển tại:"
THANKS = "Cảm ơn các bạn."
HINT = "B / SELECT: Close"


@pytest.fixture
def theme(rec, monkeypatch):
    t = make_theme(**LIBRARY_THEME)
    rec.use(**t)
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [t])
    monkeypatch.setattr(modalkit, "APP_VERSION", "1.0.0")
    return t


def about(rec, theme_idx=0):
    return modalkit.draw_about_dialog(rec.renderer, theme_idx, render.font_medium,
                                      render.font_large, render.font_small, rec.render_text)


def lines_of(rec):
    """The contact lines and the bank lines, as drawn."""
    t = rec.of("text")
    return [e[1] for e in t[3:8]], [e[1] for e in t[9:11]]


def test_about_draws_in_order(rec, theme):
    about(rec)
    contact, bank = lines_of(rec)
    rec.log.clear()
    rec.sizes.update({TITLE: (300, 30), "Quillbox 1.0.0": (250, 40), DEVICE: (400, 24),
                      SUPPORT: (780, 24), THANKS: (200, 24), HINT: (101, 24)})
    rec.sizes.update({t: (300, 24) for t in contact + bank})
    assert about(rec) is None
    # 1024 x 768: the box at (92, 94).
    want = [("blend", sdl2.SDL_BLENDMODE_BLEND), ("color", (0, 0, 0, 160)), ("fillrect", (0, 0, W, H)),
            ("fill", (92, 94, 840, 580), "sel_border"), ("fill", (94, 96, 836, 576), "bg")]

    def text(t, font, col, rect):
        want.extend([("text", t, font, col), ("copy", t, rect), ("destroy", t)])
    text(TITLE, "medium", "accent", (362, 114, 300, 30))
    text("Quillbox 1.0.0", "large", "text", (387, 154, 250, 40))
    text(DEVICE, "small", "secondary", (312, 210, 400, 24))
    want.append(("fill", (132, 246, 760, 1), "divider"))
    for i, line in enumerate(contact):
        text(line, "small", "text", (127, 264 + 35 * i, 300, 24))
    want.append(("fill", (132, 444, 760, 1), "divider"))
    text(SUPPORT, "small", "text", (127, 466, 770, 24))    # squeezed, never cut
    for i, line in enumerate(bank):
        text(line, "small", "accent", (127, 501 + 35 * i, 300, 24))
    text(THANKS, "small", "text", (127, 571, 200, 24))
    want.append(("fill", (132, 612, 760, 1), "divider"))
    text(HINT, "small", "text", (461, 628, 101, 24))       # (840 - 101) // 2 = 369
    assert rec.log == want
    assert rec.of("style") == []


def test_contact_and_bank_lines_are_label_colon_value(rec, theme):
    about(rec)
    contact, bank = lines_of(rec)
    assert len(contact) == 5 and len(bank) == 2
    for line in contact + bank:
        assert re.fullmatch(r"[^:]+: \S.*", line), line
    assert unicodedata.is_normalized("NFC", SUPPORT) and unicodedata.is_normalized("NFC", THANKS)


@pytest.mark.parametrize("version,shown", [
    ("2.1-beta", "Quillbox 2.1-beta"), (3, "Quillbox 3"), (1.5, "Quillbox 1.5"),
    (None, "Quillbox None"), ((1, 2), "Quillbox (1, 2)")])
def test_version_line(rec, theme, monkeypatch, version, shown):
    monkeypatch.setattr(modalkit, "APP_VERSION", version)
    about(rec)
    assert rec.of("text")[1][1] == shown


@pytest.mark.parametrize("w,copied", [(10, 10), (770, 770), (771, 770), (5000, 770)])
def test_left_aligned_texts_are_capped(rec, theme, w, copied):
    rec.sizes[THANKS] = (w, 31)
    about(rec)
    assert rec.copies()[THANKS] == (127, 571, copied, 31)


@pytest.mark.parametrize("falsy,still", [
    ("contact1", {"contact2": 334}),
    ("support", {"bank0": 501}),
    ("bank0", {"bank1": 536}),
    ("hint", {"thanks": 571}),
])
def test_falsy_text_keeps_later_positions(rec, theme, falsy, still):
    about(rec)
    contact, bank = lines_of(rec)
    names = {"contact%d" % i: t for i, t in enumerate(contact)}
    names.update({"bank%d" % i: t for i, t in enumerate(bank)})
    names.update(support=SUPPORT, hint=HINT, thanks=THANKS)
    rec.log.clear()
    rec.falsy[names[falsy]] = None
    assert about(rec) is None
    c = rec.copies()
    assert names[falsy] not in c
    for k, y in still.items():
        assert c[names[k]][1] == y


@pytest.mark.parametrize("screen,sizes,where", [
    ((799, 768), {}, {"box": (-21, 94)}),
    ((1024, 768), {TITLE: (841, 30)}, {TITLE: (91, 114, 841, 30)}),     # centred: never capped
    ((1024, 768), {HINT: (2000, 30)}, {HINT: (-488, 628, 2000, 30)}),
])
def test_floor_division_corners(rec, theme, monkeypatch, screen, sizes, where):
    monkeypatch.setattr(modalkit, "SCREEN_W", screen[0])
    monkeypatch.setattr(modalkit, "SCREEN_H", screen[1])
    rec.sizes.update(sizes)
    about(rec)
    c = rec.copies()
    c["box"] = rec.of("fill")[0][1][:2]
    for k, v in where.items():
        assert c[k] == v


@pytest.mark.parametrize("missing,fills,texts", [
    ("sel_border", 0, 0), ("bg", 1, 0), ("accent", 2, 0), ("text", 2, 1),
    ("secondary", 2, 2), ("divider", 2, 3)])
def test_missing_theme_key(rec, monkeypatch, missing, fills, texts):
    t = {k: v for k, v in make_theme(**LIBRARY_THEME).items() if k != missing}
    rec.use(**t)
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [t])
    with pytest.raises(KeyError) as e:
        about(rec)
    assert e.value.args == (missing,)
    assert (len(rec.of("fill")), len(rec.of("text"))) == (fills, texts)


def test_theme_index_wraps_backwards(rec, monkeypatch):
    a, b = make_theme(**LIBRARY_THEME), make_theme(**LIBRARY_THEME)
    rec.use(**{"B." + k: v for k, v in b.items()})
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [a, b])
    about(rec, theme_idx=-1)
    assert rec.of("fill")[0][2] == "B.sel_border"


def test_empty_library_themes(rec, monkeypatch):
    monkeypatch.setattr(modalkit, "LIBRARY_THEMES", [])
    with pytest.raises(ZeroDivisionError):
        about(rec)
    assert rec.log == []


def test_about_pixels(rec, theme, sdl_renderer):
    about(rec)
    px = read_pixels(sdl_renderer)
    assert close_to(px(10, 10), dimmed((120, 160, 200), 160))
    assert px(92, 94) == rgb(theme["sel_border"]) and px(931, 673) == rgb(theme["sel_border"])
    assert px(94, 96) == rgb(theme["bg"])
    for y in (246, 444, 612):
        assert px(132, y) == rgb(theme["divider"]) and px(891, y) == rgb(theme["divider"])
        assert px(131, y) == rgb(theme["bg"]) and px(500, y + 1) == rgb(theme["bg"])
    c = rec.copies()
    for t in (TITLE, SUPPORT, THANKS, HINT):
        assert inked(px, c[t], theme["bg"]) > 30, t
