"""The webtoon strip: cumulative page tops, their cache, a page's top, scrolling."""
import types

import pytest

import panelworks as pw


def strip(pages=2, zoom=1.0, **fields):
    ctx = types.SimpleNamespace(book_pages=["p%d" % i for i in range(pages)], comic_zoom_level=zoom,
                                comic_page_heights={}, comic_scroll_y=0.0, current_page_idx=0)
    for k, v in fields.items():
        setattr(ctx, k, v)
    return ctx


def test_two_unmeasured_pages_use_the_fallback_ratio():
    ctx = strip(2)
    assert pw.get_comic_cum_heights(ctx, 1000) == [0, 1420, 2840]
    assert ctx.comic_page_heights == {0: 1420, 1: 1420}
    assert ctx.comic_page_aspects == {}  # created when absent
    assert ctx._cached_cum_key == (2, 1000, 0, 1420)


@pytest.mark.parametrize("zoom,eff_w", [(2.0, 2000), (1.0, 1000), (0.5, 1000), (-1.0, 1000),
                                        (0, 1000), (3, 3000), (1.0005, 1000), (1.0015, 1002)])
def test_only_a_zoom_above_one_widens_the_strip(zoom, eff_w):
    ctx = strip(1, zoom, comic_page_aspects={0: 1.0})
    assert pw.get_comic_cum_heights(ctx, 1000) == [0, eff_w]
    assert ctx._cached_cum_key[1] == eff_w and type(ctx._cached_cum_key[1]) is int


@pytest.mark.parametrize("reader_w,aspect,height", [(1001, 1.5, 1502), (1001, 0.5, 500),
                                                    (999, 0.5, 500), (1000, 0.0005, 0)])
def test_page_heights_round_half_to_even(reader_w, aspect, height):
    ctx = strip(1, comic_page_aspects={0: aspect})
    assert pw.get_comic_cum_heights(ctx, reader_w) == [0, height]


@pytest.mark.parametrize("aspects", [None, "absent"])
def test_missing_or_none_aspects_become_a_new_mapping(aspects):
    ctx = strip(2) if aspects == "absent" else strip(2, comic_page_aspects=None)
    assert pw.get_comic_cum_heights(ctx, 100) == [0, 142, 284]
    assert ctx.comic_page_aspects == {}


def test_default_ratio_applies_to_unmeasured_pages_only():
    ctx = strip(3, comic_default_aspect=0.5, comic_page_aspects={1: 2.0})
    assert pw.get_comic_cum_heights(ctx, 100) == [0, 50, 250, 300]
    assert ctx._cached_cum_key == (3, 100, 1, 50)


def test_no_pages_gives_a_fresh_zero_list_and_stores_nothing():
    ctx = strip(0, comic_page_heights={7: 1})
    ctx.book_pages = None
    a = pw.get_comic_cum_heights(ctx, 1000)
    assert a == [0] and a is not pw.get_comic_cum_heights(ctx, 1000)
    assert not hasattr(ctx, "_cached_cum_key") and ctx.comic_page_heights == {7: 1}
    assert [pw.get_page_cum_y(ctx, i, 1000) for i in (-1, 0, 1)] == [0, 0, 0]
    ctx.current_page_idx = 4
    pw.scroll_comic_webtoon(ctx, 50)
    assert ctx.comic_scroll_y == 0.0 and ctx.current_page_idx == 4


def test_cache_hit_returns_the_same_list_and_rebuilds_only_on_key_change():
    ctx = strip(3, comic_page_aspects={0: 1.0})
    first = pw.get_comic_cum_heights(ctx, 100)
    ctx.comic_page_heights.clear()
    assert pw.get_comic_cum_heights(ctx, 100) is first
    assert ctx.comic_page_heights == {}  # nothing rewritten on a hit

    ctx.comic_page_aspects[0] = 3.0       # same count: the key does not see it
    assert pw.get_comic_cum_heights(ctx, 100) is first

    ctx.comic_page_aspects[2] = 1.0       # one more measured page
    second = pw.get_comic_cum_heights(ctx, 100)
    assert second == [0, 300, 442, 542] and second is not first
    assert pw.get_comic_cum_heights(ctx, 120) != second  # another width
    ctx._cached_cum_key = None            # dropped by the engine's other operations
    assert pw.get_comic_cum_heights(ctx, 100) == second


def test_cached_heights_of_none_force_a_rebuild():
    ctx = strip(1)
    pw.get_comic_cum_heights(ctx, 100)
    ctx._cached_cum_heights = None
    assert pw.get_comic_cum_heights(ctx, 100) == [0, 142]


@pytest.mark.parametrize("idx,top", [(0, 0), (1, 100), (2, 300), (3, 0), (-1, 0), (99, 0)])
def test_page_top(idx, top):
    ctx = strip(3, comic_page_aspects={0: 1.0, 1: 2.0, 2: 1.0})
    assert pw.get_page_cum_y(ctx, idx, 100) == top
    assert pw.get_page_cum_y(ctx=ctx, page_idx=idx, reader_w=100) == top


# Pages 100, 200 and 300 high: tops 0, 100, 300, strip 600; view 250 high.
@pytest.mark.parametrize("start,dy,scroll,page", [
    (0.0, 100, 100.0, 1),       # exactly on a page top: that page
    (0.0, 99.5, 99.5, 0),
    (0.0, 300, 300.0, 2),
    (100.0, -500, 0.0, 0),      # clamped at the top
    (0.0, 10 ** 6, 350.0, 2),   # clamped at strip height - view height
    (10, 5, 15.0, 0),           # ints in, float out
])
def test_scroll_clamps_and_follows_the_top_edge(start, dy, scroll, page):
    ctx = strip(3, comic_page_aspects={0: 1.0, 1: 2.0, 2: 3.0}, comic_scroll_y=start)
    assert pw.scroll_comic_webtoon(ctx, dy, reader_w=100, reader_h=250) is None
    assert ctx.comic_scroll_y == scroll and type(ctx.comic_scroll_y) is float
    assert ctx.current_page_idx == page


def test_strip_shorter_than_the_view_never_scrolls():
    ctx = strip(2, comic_page_aspects={0: 1.0, 1: 1.0}, current_page_idx=1)
    pw.scroll_comic_webtoon(ctx, 40, 100, 768)
    assert (ctx.comic_scroll_y, ctx.current_page_idx) == (0.0, 0)


def test_scroll_defaults_to_the_full_screen_view():
    ctx = strip(2)  # 1024 wide: pages of round(1024 * 1.42) = 1454
    pw.scroll_comic_webtoon(ctx, 10 ** 6)
    assert ctx.comic_scroll_y == 2 * 1454 - 768.0 and ctx.current_page_idx == 1


def test_arguments_are_required_and_missing_fields_raise():
    with pytest.raises(TypeError):
        pw.get_comic_cum_heights(strip(1))
    with pytest.raises(TypeError):
        pw.get_page_cum_y(strip(1), 0)
    ctx = strip(1)
    del ctx.comic_zoom_level
    with pytest.raises(AttributeError):
        pw.get_comic_cum_heights(ctx, 100)


def test_a_replaced_heights_function_is_used_by_the_callers(monkeypatch):
    ctx = strip(2)
    monkeypatch.setattr(pw, "get_comic_cum_heights", lambda c, w: [0, 7, 9])
    assert pw.get_page_cum_y(ctx, 1, 100) == 7
    pw.scroll_comic_webtoon(ctx, 8, 100, 1)
    assert (ctx.comic_scroll_y, ctx.current_page_idx) == (8.0, 1)
