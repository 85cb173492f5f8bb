"""The toast: shown for 2000 ms after its timer, in fixed colours near the bottom."""
import pytest

import modalkit
from test_modalkit_support import W, H, read_pixels, rec, services  # noqa: F401

WHITE = ("sdl", 255, 255, 255, 255)


def toast(rec, msg, timer=1000, ticks=1500, **kw):
    return modalkit.draw_toast_notification(rec.renderer, msg, timer, ticks,
                                            kw.get("font", rec_font()), rec.render_text)


def rec_font():
    import render
    return render.font_small


@pytest.mark.parametrize("msg,timer,ticks,shown", [
    ("Saved", 1000, 1000, True),
    ("Saved", 1000, 2999, True),       # 1999 ms: still showing
    ("Saved", 1000, 3000, False),      # exactly 2000 ms: over
    ("Saved", 1500, 1000, True),       # timer ahead of the clock
    ("Saved", 0, 10 ** 20, False),     # far past, on big integers
    ("Saved", 1000.0, 2999.5, True),   # float ticks compare as numbers
    ("", 1000, 1000, False),
    (None, 1000, 1000, False),
    (0, 1000, 1000, False),
])
def test_toast_timing_and_result(rec, msg, timer, ticks, shown):
    got = toast(rec, msg, timer, ticks)
    if shown:
        assert got is msg
        assert [e[0] for e in rec.log] == ["text", "fill", "fill", "copy", "destroy"]
    else:
        assert got == "" and type(got) is str
        assert rec.log == []


def test_toast_draws_box_then_text_centred_near_the_bottom(rec):
    rec.sizes["Book file not found"] = (100, 20)
    assert toast(rec, "Book file not found") == "Book file not found"
    assert (W, H) == (1024, 768)
    assert rec.log == [
        ("text", "Book file not found", "small", WHITE),
        ("fill", (446, 648, 132, 36), ("ext", 30, 30, 30)),
        ("fill", (448, 650, 128, 32), ("ext", 60, 60, 60)),
        ("copy", "Book file not found", (462, 656, 100, 20)),
        ("destroy", "Book file not found"),
    ]


@pytest.mark.parametrize("size,screen_w,border", [
    ((1001, 20), 1024, (-5, 648, 1033, 36)),    # wider than the screen: floor to -5
    ((100, 110), 1024, (446, 648, 132, 126)),   # taller: hangs down past the bottom
    ((100, 20), 800, (334, 648, 132, 36)),      # a host that rebinds SCREEN_W
    ((101, 20), 1024, (445, 648, 133, 36)),     # odd overflow falls to the right
])
def test_toast_geometry(rec, monkeypatch, size, screen_w, border):
    monkeypatch.setattr(modalkit, "SCREEN_W", screen_w)
    rec.sizes["Hi"] = size
    toast(rec, "Hi")
    x, y, w, h = border
    assert rec.of("fill") == [("fill", border, ("ext", 30, 30, 30)),
                              ("fill", (x + 2, y + 2, w - 4, h - 4), ("ext", 60, 60, 60))]
    assert rec.copies()["Hi"] == (x + 16, y + 8) + size


@pytest.mark.parametrize("falsy", [None, 0, ""])
def test_toast_without_texture_draws_nothing_but_still_shows(rec, falsy):
    rec.falsy["Hi"] = falsy
    msg = "Hi"
    assert toast(rec, msg) is msg
    assert rec.drawn() == [] and rec.of("destroy") == []


@pytest.mark.parametrize("bad,exc,text", [
    (lambda t, n: (None, 5), ValueError, "not enough values to unpack (expected 3, got 2)"),
    (lambda t, n: (None, 5, 5, 5), ValueError, "too many values to unpack (expected 3)"),
    (lambda t, n: 7, TypeError, "cannot unpack non-iterable int object"),
])
def test_toast_bad_text_renderer_result(rec, bad, exc, text):
    rec.fail_render = bad
    with pytest.raises(exc) as e:
        toast(rec, "Hi")
    assert str(e.value) == text
    assert rec.drawn() == []


def test_toast_ticks_that_cannot_be_subtracted(rec):
    with pytest.raises(TypeError):
        toast(rec, "Hi", timer="a", ticks=5)
    assert rec.log == []


def test_toast_failing_fill_still_destroys_its_texture(rec):
    def fail(n):
        if n == 1:
            raise RuntimeError("fill failed")
    rec.fail_fill = fail
    with pytest.raises(RuntimeError, match="fill failed"):
        toast(rec, "Hi")
    assert rec.of("fill", "destroy") == [("fill", rec.log[1][1], ("ext", 30, 30, 30)),
                                        ("destroy", "Hi")]


def test_toast_pixels(rec, sdl_renderer):
    toast(rec, "Saved Typography for All Books")
    (x, y, w, h), = [e[1] for e in rec.of("fill")][:1]
    tx, ty, tw, th = rec.copies()["Saved Typography for All Books"]
    px = read_pixels(sdl_renderer)
    assert px(x, y) == (30, 30, 30) and px(x + w - 1, y + h - 1) == (30, 30, 30)
    assert px(x + 2, y + 2) == (60, 60, 60) and px(x + 3, y + h - 3) == (60, 60, 60)
    # No dimming: the page around the box is untouched.
    assert px(x - 1, y) == (120, 160, 200) and px(5, 5) == (120, 160, 200)
    white = sum(1 for j in range(ty, ty + th) for i in range(tx, tx + tw) if px(i, j) == (255, 255, 255))
    assert white > 50
    assert all(px(i, ty - 2) == (60, 60, 60) for i in range(tx, tx + tw))
