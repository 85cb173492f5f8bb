"""Floating-point results of the comic view against the same steps done by the runtime
itself: held zoom in both modes and the strip's page heights, at awkward view sizes,
page sizes and pans, compared for equality (every bit), on whatever machine the tests
run on. A fused multiply-add in the native code shows up here as a difference."""
import bisect
import types

import pytest

panelworks = pytest.importorskip("panelworks")

VW, VH = 853, 479
ASPECTS = {0: 1.4142135623730951, 1: 0.6180339887498949, 2: 1.7777777777777777, 3: 1.3333333333333333}


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def runtime_cum_heights(zoom, reader_w, pages, aspects, default_aspect=0.0):
    eff_zoom = zoom if zoom > 0 else 1.0
    eff_w = round(reader_w * eff_zoom) if eff_zoom > 1.0 else reader_w
    default_h = round(eff_w * (default_aspect if default_aspect > 0.0 else 1.42))
    cum = [0]
    for i in range(pages):
        a = aspects.get(i)
        cum.append(cum[-1] + (round(eff_w * a) if a is not None else default_h))
    return cum


def runtime_zoom(s, target, vw, vh):
    """The zoom step as the runtime computes it, on a plain mapping of the fields."""
    cur = s["zoom"] if s["zoom"] > 0 else 1.0
    new = clamp(target, 1.0, 4.0)
    if abs(new - cur) < 1e-05:
        return False
    ratio = new / cur
    eff_w = round(vw * new)
    if s["mode"] == 0:
        aspect = float(s["img_h"]) / float(s["img_w"]) if s["img_w"] > 0 else 1.0
        scaled_h = round(eff_w * aspect)
        max_x, max_y = max(eff_w - vw, 0), max(scaled_h - vh, 0)
        s["zoom"] = new
        s["fx"] = clamp((s["fx"] + vw * 0.5) * ratio - vw * 0.5, 0.0, float(max_x))
        s["fy"] = clamp((s["fy"] + vh * 0.5) * ratio - vh * 0.5, 0.0, float(max_y))
        s["x"], s["y"] = round(s["fx"]), round(s["fy"])
        return True
    old = runtime_cum_heights(s["zoom"], vw, s["pages"], ASPECTS)
    center = s["scroll"] + vh * 0.5
    anchor = clamp(bisect.bisect_right(old, center) - 1, 0, len(old) - 2)
    progress = clamp((center - old[anchor]) / max(old[anchor + 1] - old[anchor], 1.0), 0.0, 1.0)
    s["zoom"] = new
    s["fx"] = clamp((s["fx"] + vw * 0.5) * ratio - vw * 0.5, 0.0, float(max(eff_w - vw, 0)))
    s["x"] = round(s["fx"])
    cum = runtime_cum_heights(new, vw, s["pages"], ASPECTS)
    top, page_h = cum[anchor], max(cum[anchor + 1] - cum[anchor], 1.0)
    s["scroll"] = clamp(top + progress * page_h - vh * 0.5, 0.0, float(max(cum[-1] - vh, 0)))
    s["page"] = clamp(bisect.bisect_right(cum, s["scroll"]) - 1, 0, len(cum) - 2)
    return True


def view_ctx(mode, fx, fy=0.0, scroll=0.0):
    return types.SimpleNamespace(
        comic_mode=mode, comic_zoom_level=-1.0, comic_img_w=1237, comic_img_h=1811,
        comic_pan_fx=fx, comic_pan_fy=fy, comic_pan_x=round(fx), comic_pan_y=round(fy),
        book_pages=["p%d" % i for i in range(len(ASPECTS))], comic_page_aspects=dict(ASPECTS),
        comic_page_heights={}, comic_scroll_y=scroll, last_comic_scroll_y=scroll,
        current_page_idx=0, needs_redraw=False)


def fields(ctx, mode):
    if mode == 0:
        return (ctx.comic_zoom_level, ctx.comic_pan_fx, ctx.comic_pan_fy, ctx.comic_pan_x, ctx.comic_pan_y)
    return (ctx.comic_zoom_level, ctx.comic_pan_fx, ctx.comic_pan_x, ctx.comic_scroll_y,
            ctx.last_comic_scroll_y, ctx.current_page_idx)


def expected(s, mode):
    if mode == 0:
        return (s["zoom"], s["fx"], s["fy"], s["x"], s["y"])
    return (s["zoom"], s["fx"], s["x"], s["scroll"], s["scroll"], s["page"])


@pytest.mark.parametrize("mode,fx,fy,scroll", [
    (0, 0.0, 0.0, 0.0),
    (0, 123.456, 987.654321, 0.0),
    (1, 0.0, 0.0, 1234.5678),
    (1, 77.7, 0.0, 3333.3333),
])
def test_held_zoom_in_and_out_gives_the_runtimes_floats(mode, fx, fy, scroll):
    ctx = view_ctx(mode, fx, fy, scroll)
    s = {"mode": mode, "zoom": -1.0, "img_w": 1237, "img_h": 1811, "fx": fx, "fy": fy,
         "scroll": scroll, "pages": len(ASPECTS)}
    steps = 0
    for factor in [1.08] * 20 + [1 / 1.08] * 20 + [1.37, 0.93, 2.9, 1 / 3.3]:
        cur = s["zoom"] if s["zoom"] > 0 else 1.0
        changed = runtime_zoom(s, cur * factor, VW, VH)
        assert panelworks.adjust_comic_zoom(ctx, cur * factor, VW, VH) is changed
        if changed:
            steps += 1
            assert fields(ctx, mode) == expected(s, mode), "step %d" % steps
    assert steps > 30


@pytest.mark.parametrize("zoom", [1.0, 1.08, 1.1664, 1.37, 2.158924997272788, 3.999])
def test_strip_page_heights_are_the_runtimes(zoom):
    ctx = view_ctx(1, 0.0)
    ctx.comic_zoom_level = zoom
    assert panelworks.get_comic_cum_heights(ctx, VW) == runtime_cum_heights(zoom, VW, len(ASPECTS), ASPECTS)


@pytest.mark.parametrize("zoom,aspects,default_aspect", [
    (1.0, {0: 1e17, 2: 0.5}, 0.0),     # a measured page past a C integer
    (1.0, {}, 3e16),                   # the assumed height past it
    (2e16, {1: 1.5}, 0.0),             # the strip width past it
])
def test_strip_heights_past_a_c_integer_are_the_runtimes(zoom, aspects, default_aspect):
    ctx = view_ctx(1, 0.0)
    ctx.comic_zoom_level, ctx.comic_page_aspects = zoom, dict(aspects)
    ctx.comic_default_aspect = default_aspect
    assert panelworks.get_comic_cum_heights(ctx, VW) == runtime_cum_heights(
        zoom, VW, len(ASPECTS), aspects, default_aspect)
