"""The reference host's text page against the engine's page boundaries: every page
it draws ends where compute_page_forward says the next one begins, pictures and
footnote boxes included, and the pictures it draws are counted at the height it
draws them."""
import os

import pytest

import context
import render
from comicfixtures import page_png
from conftest import DEJAVU_SERIF

pagewright = pytest.importorskip("pagewright")

from hostapp import ledger as host_ledger, reader_view  # noqa: E402

VIEW = (1024, 768)
PICTURES = {"wide.png": (400, 200), "tall.png": (300, 2400), "small.png": (60, 40)}


WORDS = "the live system boots from a medium and keeps its changes in memory until it stops again".split()


def chapter_text():
    paras = [" ".join(WORDS[(p * 5 + i * 3) % len(WORDS)] for i in range(30 + 7 * p)) for p in range(14)]
    return "\n".join([
        paras[0], "", paras[1],
        "[[INLINE_IMAGE:wide.png]]",
        paras[2],
        "[[INLINE_FOOTNOTE:1|%s]]" % " ".join(paras[3].split()[:30]),
        paras[4], "",
        "[[INLINE_IMAGE:tall.png]]",
        "[[INLINE_IMAGE:missing.png]]",
        paras[5],
        "[[INLINE_FOOTNOTE:note without a marker]]",
        "[[INLINE_IMAGE:small.png]]",
        paras[6],
        "[[INLINE_FOOTNOTE:2|%s]]" % " ".join(paras[7:]),   # a box taller than a page
    ] + paras[8:])


@pytest.fixture
def page(sdl_renderer, ttf):
    render.init(sdl_renderer)
    ledger = host_ledger.Ledger().install()
    ctx = context.Context(render.renderer)
    ctx.current_font_size = 20
    ctx.line_spacing_mult = 1.5
    ctx.paragraph_spacing_mult = 1.5
    ctx.word_spacing_mult = 1.0
    ctx.margin_side = 40
    ctx.text_justify = True
    ctx.reading_font_bytes = os.fsencode(DEJAVU_SERIF)
    ctx.raw_chapters = [("Pictures and notes", chapter_text())]
    ctx.current_ch_idx = 0
    ctx.reader_scroll_y = 0
    ctx.image_loader = lambda src: page_png(*PICTURES[src]) if src in PICTURES else None
    pagewright.recalculate_layout(ctx, preserve_anchor=False)
    view = reader_view.ReaderView(None)
    yield ctx, view, ledger
    view.close()
    ctx.clear_inline_image_cache()
    for entry in ctx.font_cache.values():
        from sdl2 import sdlttf
        sdlttf.TTF_CloseFont(entry[0])
    render.close()
    ledger.uninstall()
    res = ledger.report()
    assert (res["textures_alive"], res["surfaces_alive"], res["errors"]) == (0, 0, []), res


@pytest.mark.parametrize("rotation", [0, 1])
def test_each_drawn_page_ends_where_the_engine_turns(page, rotation):
    ctx, view, _ = page
    ctx.reader_rotation_idx = rotation
    pagewright.recalculate_layout(ctx, preserve_anchor=False)
    vw, vh = ctx.get_reader_view_size()
    kinds = {"image", "footnote"}
    seen = set()
    start, pages = 0, 0
    while start < len(ctx.reader_lines):
        ctx.reader_scroll_y = start
        view.draw_page(ctx, vw, vh)
        items = reader_view.page_items(ctx, vh)
        end = items[-1][0] + 1
        assert end == pagewright.compute_page_forward(ctx, start), "page from %d" % start
        i, item, y = items[-1]
        if len(items) > 1:
            assert y + reader_view.item_step(ctx, item, ctx.line_height) <= vh - 55
        for _, item, _ in items:
            if isinstance(item, dict) and item["type"] in kinds:
                seen.add(item.get("src", "note"))
        start, pages = end, pages + 1
    assert seen == {"wide.png", "tall.png", "missing.png", "small.png", "note"}
    assert pages > 3


def test_pictures_are_counted_at_their_drawn_height(page):
    ctx, view, ledger = page
    vw, vh = VIEW
    where = {item["src"]: i for i, item in enumerate(ctx.reader_lines) if isinstance(item, dict) and "src" in item}
    for src, i in sorted(where.items(), key=lambda kv: kv[1]):
        ctx.reader_scroll_y = i
        view.draw_page(ctx, vw, vh)
        entry = ctx.inline_image_cache[src]
        if src == "missing.png":
            assert entry["tex"] is None and entry["h"] > 0
            continue
        w, h = PICTURES[src]
        assert host_ledger.address(entry["tex"]) in ledger.textures
        # Never enlarged, never wider than the text, never taller than a page holds.
        assert entry["w"] <= min(w, vw - 2 * ctx.margin_side) and entry["h"] <= min(h, vh - 105 - 12)
        assert abs(entry["w"] / entry["h"] - w / h) < 0.05
        assert reader_view.item_step(ctx, ctx.reader_lines[i], ctx.line_height) == entry["h"] + 12
    # Drawing again keeps the texture already in the cache.
    before = {k: host_ledger.address(v["tex"]) for k, v in ctx.inline_image_cache.items()}
    ctx.reader_scroll_y = where["small.png"]
    view.draw_page(ctx, vw, vh)
    assert {k: host_ledger.address(v["tex"]) for k, v in ctx.inline_image_cache.items()} == before
