"""Page jump, zoom, pan, direction and rotation of the comic reader, on real comics
(CBZ files of PNG pages) opened through the stand-in host with a software renderer.
Every texture and surface made on the way is counted and must be released once."""
import types

import pytest

import comics
import constants
import context
import storage
from comicfixtures import install_ledger, make_cbz

panelworks = pytest.importorskip("panelworks")

VIEW = (constants.SCREEN_W, constants.SCREEN_H)  # 1024 x 768 at rotation 0


class PreloadLog:
    """Stands in for ComicPreloader in the engine's globals: records what the engine
    asks and passes it on to the real decoder."""

    def __init__(self, real):
        self.real = real
        self.calls = []

    def clear(self):
        self.calls.append(("clear",))
        self.real.clear()

    def request_preload(self, filepath, pages):
        self.calls.append(("request", filepath, list(pages)))
        self.real.request_preload(filepath, pages)

    def requests(self):
        return [c[2] for c in self.calls if c[0] == "request"]


class Reader:
    def __init__(self, ctx, ledger, preload, tmp_path):
        self.ctx = ctx
        self.ledger = ledger
        self.preload = preload
        self.tmp_path = tmp_path
        self.path = None

    def open(self, pages, mode=0, at=0, resident=()):
        """Opens a comic of these (w, h) pages at page `at`, then makes the textures
        of the `resident` pages as the residency pass would."""
        self.path = make_cbz(self.tmp_path / ("c%d.cbz" % len(pages)), pages)
        storage.write_save(self.path, at, 28, reader_mode="comic")
        self.ctx.comic_mode = mode
        assert panelworks.load_comic_book(self.ctx, self.path) is True
        for p in resident:
            assert panelworks._load_single_page_texture(self.ctx, p, VIEW[0], True) is not None
        comics.ComicPreloader.wait_idle()
        self.preload.calls.clear()
        return self.ctx

    def tex(self, p):
        return self.ctx.comic_page_textures[p]["tex"]

    def names(self, idxs):
        return [self.ctx.book_pages[p] for p in idxs]


@pytest.fixture
def reader(sdl_renderer, monkeypatch, tmp_path):
    ledger = install_ledger(monkeypatch, panelworks, comics)
    preload = PreloadLog(comics.ComicPreloader)
    monkeypatch.setattr(panelworks, "ComicPreloader", preload)
    ctx = context.Context(types.SimpleNamespace(sdlrenderer=sdl_renderer))
    r = Reader(ctx, ledger, preload, tmp_path)
    yield r
    panelworks.close_comic(ctx)
    comics.ComicPreloader.wait_idle()
    comics.ComicPreloader.clear()
    comics.ComicArchive.close_active()
    ledger.assert_clean()
    assert ledger.created_textures == ledger.destroyed_textures


def page_sizes(n, w=400, h=600):
    return [(w, h + 40 * (i % 3)) for i in range(n)]


def strip_top(ctx, p, width=VIEW[0]):
    """Top of page p in a strip `width` wide at zoom 1.0: measured pages at their
    ratio, the others at the ratio of the first page measured."""
    default = ctx.comic_default_aspect or 1.42
    return sum(round(width * ctx.comic_page_aspects.get(i, default)) for i in range(p))


# --- page jump --------------------------------------------------------------------

JUMPS = [
    # target asked, page reached, kept textures, forward preload
    pytest.param(-5, 0, range(0, 5), [1, 2, 3], id="below-first"),
    pytest.param(0, 0, range(0, 5), [1, 2, 3], id="first"),
    pytest.param(5, 5, range(3, 10), [6, 7, 8], id="middle"),
    pytest.param(9, 9, range(7, 10), [], id="last"),
    pytest.param(42, 9, range(7, 10), [], id="beyond-last"),
]


@pytest.mark.parametrize("mode", [0, 1], ids=["single", "webtoon"])
@pytest.mark.parametrize("asked,target,kept,ahead", JUMPS)
def test_jump_keeps_its_window_and_preloads_ahead(reader, mode, asked, target, kept, ahead):
    ctx = reader.open(page_sizes(10), mode=mode, at=0, resident=range(10))
    kept_tex = {p: reader.tex(p) for p in kept}
    page0_tex = reader.tex(0)
    ctx.comic_pan_x, ctx.comic_pan_y, ctx.comic_pan_fx, ctx.comic_pan_fy = 30, 40, 30.2, 40.4
    ctx.needs_redraw = False
    destroyed_before = reader.ledger.destroyed_textures

    assert panelworks.jump_to_comic_page(ctx, asked) is None

    assert ctx.current_page_idx == target
    assert sorted(ctx.comic_page_textures) == list(kept)
    # Kept pages keep their very textures; only the others were destroyed.
    assert all(reader.tex(p) is t and reader.ledger.alive_texture(t) for p, t in kept_tex.items())
    assert reader.ledger.destroyed_textures - destroyed_before == 10 - len(kept)
    assert reader.preload.calls[0] == ("clear",)
    assert reader.preload.requests() == ([reader.names(ahead)] if ahead else [])
    assert (ctx.comic_pan_x, ctx.comic_pan_y) == (0, 0)
    assert type(ctx.comic_pan_fx) is float and (ctx.comic_pan_fx, ctx.comic_pan_fy) == (0.0, 0.0)
    assert type(ctx.comic_scroll_y) is float
    assert ctx.comic_scroll_y == ctx.last_comic_scroll_y == float(strip_top(ctx, target))
    assert ctx._last_preload_key is None and ctx._last_active_p == target
    assert ctx.needs_redraw is True
    # The host draws from loaded_comic_texture: it never names a destroyed texture.
    if 0 in kept:
        assert ctx.loaded_comic_texture is page0_tex and ctx.loaded_comic_page_idx == 0
    else:
        assert ctx.loaded_comic_texture is None and ctx.loaded_comic_page_idx == -1


def test_jump_decodes_a_target_that_is_not_resident(reader):
    ctx = reader.open([(400, 600)] * 6 + [(500, 900)] + [(400, 600)] * 3, at=0)
    assert sorted(ctx.comic_page_textures) == [0]
    panelworks.jump_to_comic_page(ctx, target_page_idx=6)
    assert sorted(ctx.comic_page_textures) == [6]
    assert ctx.loaded_comic_page_idx == 6
    assert ctx.loaded_comic_texture is reader.tex(6)
    assert (ctx.comic_img_w, ctx.comic_img_h) == (500, 900)
    assert reader.preload.requests() == [reader.names([7, 8, 9])]


def test_jump_to_an_unreadable_page_still_lands(reader):
    ctx = reader.ctx
    path = make_cbz(reader.tmp_path / "broken.cbz", [("p1.png", 400, 600), ("p2.png", 400, 600),
                                                       ("p4.png", 400, 600)], extra={"p3.png": b"not an image"})
    ctx.comic_mode = 1
    assert panelworks.load_comic_book(ctx, path) is True
    comics.ComicPreloader.wait_idle()
    reader.preload.calls.clear()
    ctx.needs_redraw = False
    panelworks.jump_to_comic_page(ctx, 2)
    assert 2 not in ctx.comic_page_textures
    assert ctx.current_page_idx == 2
    assert ctx.comic_scroll_y == ctx.last_comic_scroll_y == 2 * round(1024 * 1.5)
    assert reader.preload.requests() == [["p4.png"]]
    assert ctx.needs_redraw is True


def test_jump_drops_empty_records_without_destroying(reader):
    ctx = reader.open(page_sizes(10), at=0, resident=[0, 1])
    ctx.comic_page_textures[8] = None
    ctx.comic_page_textures[9] = {"tex": None, "w": 0, "h": 0}
    before = reader.ledger.destroyed_textures
    panelworks.jump_to_comic_page(ctx, 0)
    assert sorted(ctx.comic_page_textures) == [0, 1]
    assert reader.ledger.destroyed_textures == before


def test_one_page_comic_jump_asks_no_preload(reader):
    ctx = reader.open([(300, 300)])
    panelworks.jump_to_comic_page(ctx, 3)
    assert ctx.current_page_idx == 0 and sorted(ctx.comic_page_textures) == [0]
    assert reader.preload.calls == [("clear",)]


@pytest.mark.parametrize("start,delta,target", [(2, -5, 0), (9, 1, 9), (4, 0, 4), (4, 3, 7)])
def test_webtoon_page_step_is_a_full_jump(reader, start, delta, target):
    ctx = reader.open(page_sizes(10), mode=1, at=start, resident=[start])
    ctx.comic_scroll_y = ctx.last_comic_scroll_y = float(strip_top(ctx, start)) + 77.0
    ctx.comic_pan_x, ctx.comic_pan_fx = 12, 12.0
    panelworks.jump_webtoon_page(ctx, delta, reader_w="ignored", reader_h=None)
    assert ctx.current_page_idx == target
    assert reader.preload.calls[0] == ("clear",)
    assert (ctx.comic_pan_x, ctx.comic_pan_fx) == (0, 0.0)
    assert ctx.comic_scroll_y == ctx.last_comic_scroll_y == float(strip_top(ctx, target))


@pytest.mark.parametrize("pages", [[], None])
def test_jumps_without_pages_do_nothing(reader, pages):
    ctx = reader.ctx
    ctx.book_pages = pages
    ctx.current_page_idx, ctx.comic_pan_x, ctx.needs_redraw = 3, 9, False
    panelworks.jump_to_comic_page(ctx, 1)
    panelworks.jump_webtoon_page(ctx, 1)
    assert (ctx.current_page_idx, ctx.comic_pan_x, ctx.needs_redraw) == (3, 9, False)
    assert reader.preload.calls == []


def test_jump_to_a_non_integer_page_is_refused(reader):
    ctx = reader.open(page_sizes(3))
    with pytest.raises(TypeError):
        panelworks.jump_to_comic_page(ctx, "2")
    with pytest.raises(TypeError, match="cannot be interpreted as an integer"):
        panelworks.jump_to_comic_page(ctx, 1.5)


# --- zoom -------------------------------------------------------------------------

@pytest.mark.parametrize("mode", [0, 1], ids=["single", "webtoon"])
@pytest.mark.parametrize("start,target,changed,zoom", [
    (-1.0, 1.0, False, -1.0),   # fit counts as 1.0
    (4.0, 5.0, False, 4.0),
    (1.0, 0.5, False, 1.0),
    (2.0, 0.5, True, 1.0),
    (1.0, 1.000005, False, 1.0),
    (1.0, 9, True, 4.0),
    (-1.0, 1.08, True, 1.08),
])
def test_zoom_is_clamped_and_small_changes_are_none(reader, mode, start, target, changed, zoom):
    ctx = reader.open(page_sizes(3), mode=mode)
    ctx.comic_zoom_level = start
    ctx.needs_redraw = False
    scroll = ctx.comic_scroll_y
    assert panelworks.adjust_comic_zoom(ctx, target, *VIEW) is changed
    assert ctx.comic_zoom_level == zoom and type(ctx.comic_zoom_level) is float
    assert ctx.needs_redraw is changed
    if not changed:
        assert ctx.comic_scroll_y == scroll


def test_single_page_zoom_keeps_the_centre(reader):
    ctx = reader.open([(1000, 2000)])
    assert (ctx.comic_img_w, ctx.comic_img_h) == (1000, 2000)
    ctx.comic_zoom_level = 1.0
    pans = lambda: (ctx.comic_pan_fx, ctx.comic_pan_fy, ctx.comic_pan_x, ctx.comic_pan_y)  # noqa: E731
    assert panelworks.adjust_comic_zoom(ctx, 2.0, 1000, 800) is True
    assert pans() == (500.0, 400.0, 500, 400)
    ctx.comic_pan_fy, ctx.comic_pan_y = 1000.0, 1000
    assert panelworks.adjust_comic_zoom(ctx, 1.0, 1000, 800) is True
    # No horizontal room at 1.0; the tall page keeps a vertical pan.
    assert pans() == (0.0, 300.0, 0, 300)
    assert panelworks.adjust_comic_zoom(ctx, 2.0, 1000, 800) is True
    assert pans() == (500.0, 1000.0, 500, 1000)
    # Out from the page's bottom: clamped to the overhang at 1.0.
    ctx.comic_pan_fy, ctx.comic_pan_y = 3200.0, 3200
    panelworks.adjust_comic_zoom(ctx, 1.0, 1000, 800)
    assert pans() == (0.0, 1200.0, 0, 1200)
    assert type(ctx.comic_pan_x) is int and type(ctx.comic_pan_fy) is float


def test_single_page_zoom_without_page_size_counts_a_square(reader):
    ctx = reader.open([(1000, 2000)])
    ctx.comic_img_w = 0
    panelworks.adjust_comic_zoom(ctx, 2.0, 1000, 800)
    # square page 2000 x 2000: the vertical pan may go to 1200
    assert ctx.comic_pan_fy == 400.0
    ctx.comic_pan_fy = 5000.0
    panelworks.adjust_comic_zoom(ctx, 2.5, 1000, 800)
    assert ctx.comic_pan_fy == 2500 - 800


@pytest.fixture
def square_strip(reader):
    """Three measured square pages in webtoon mode: the strip 1000 wide is
    [0, 1000, 2000, 3000]."""
    ctx = reader.open([(500, 500)] * 3, mode=1, resident=range(3))
    ctx.comic_zoom_level = 1.0
    assert panelworks.get_comic_cum_heights(ctx, 1000) == [0, 1000, 2000, 3000]
    return ctx


def test_webtoon_zoom_holds_the_point_under_the_centre(square_strip):
    ctx = square_strip
    ctx.comic_scroll_y = ctx.last_comic_scroll_y = 700.0
    ctx.current_page_idx = 0
    assert panelworks.adjust_comic_zoom(ctx, 2.0, 1000, 800) is True
    assert ctx._cached_cum_heights == [0, 2000, 4000, 6000]
    assert ctx.comic_scroll_y == ctx.last_comic_scroll_y == 1800.0
    assert ctx.current_page_idx == 0
    assert (ctx.comic_pan_fx, ctx.comic_pan_x) == (500.0, 500)
    assert (ctx.comic_pan_fy, ctx.comic_pan_y) == (0.0, 0)   # never touched in webtoon mode
    # And back: the same place, the pan snapped to 0.
    assert panelworks.adjust_comic_zoom(ctx, 1.0, 1000, 800) is True
    assert ctx.comic_scroll_y == 700.0 and type(ctx.comic_scroll_y) is float
    assert (ctx.comic_pan_fx, ctx.comic_pan_x) == (0.0, 0)


@pytest.mark.parametrize("start,scroll,zoom,want_scroll,want_page", [
    (1.0, 600.0, 2.0, 1600.0, 0),     # centre on the top of page 1: page 1, 0 % in
    (1.0, 0.0, 1.5, 200.0, 0),        # centre 400 in page 0 -> 600 in a 1500-wide strip
    (1.0, 1500.0, 3.0, 5300.0, 1),    # centre 1900 is 90 % into page 1 -> 3000 + 2700 - 400
    (2.0, 5200.0, 1.0, 2200.0, 2),    # end of the strip: 80 % into page 2, clamped to 3000 - 800
])
def test_webtoon_zoom_anchor_and_clamp(square_strip, start, scroll, zoom, want_scroll, want_page):
    ctx = square_strip
    ctx.comic_zoom_level = start
    ctx.comic_scroll_y = ctx.last_comic_scroll_y = scroll
    panelworks.adjust_comic_zoom(ctx, zoom, 1000, 800)
    assert ctx.comic_scroll_y == ctx.last_comic_scroll_y == want_scroll
    assert ctx.current_page_idx == want_page


def test_webtoon_zoom_without_pages(reader):
    ctx = reader.ctx
    ctx.book_pages = []
    ctx.comic_mode, ctx.comic_zoom_level = 1, 1.0
    ctx.comic_scroll_y, ctx.current_page_idx = 55.0, 2
    assert panelworks.adjust_comic_zoom(ctx, target_zoom=2.0, vw=1000, vh=800) is True
    assert (ctx.comic_zoom_level, ctx.comic_pan_fx, ctx.comic_pan_x) == (2.0, 500.0, 500)
    assert (ctx.comic_scroll_y, ctx.current_page_idx) == (55.0, 2)


def test_zoom_target_must_be_a_number(reader):
    ctx = reader.open(page_sizes(2))
    with pytest.raises(TypeError):
        panelworks.adjust_comic_zoom(ctx, "2.0", *VIEW)
    assert ctx.comic_zoom_level == -1.0


# --- pan and direction ---------------------------------------------------------------

@pytest.fixture
def tall_page(reader):
    """A 1024 x 2048 page in the 1024 x 768 view: 1280 pixels of vertical room at zoom 1.0."""
    ctx = reader.open([(1024, 2048)])
    ctx.comic_zoom_level = 1.0
    return ctx


def test_pan_stops_at_the_page_edges(tall_page):
    ctx = tall_page
    for _ in range(25):
        panelworks.handle_comic_pan(ctx, 1, 1)
    assert (ctx.comic_pan_fx, ctx.comic_pan_x) == (0.0, 0)          # as wide as the view
    assert (ctx.comic_pan_fy, ctx.comic_pan_y) == (1280.0, 1280)
    for _ in range(30):
        panelworks.handle_comic_pan(ctx, 0, -1)
    assert (ctx.comic_pan_fy, ctx.comic_pan_y) == (0.0, 0)


def test_float_steps_add_up_and_round_half_even(tall_page):
    ctx = tall_page
    ctx.comic_zoom_level = 2.0
    seen = []
    for _ in range(4):
        panelworks.handle_comic_pan(ctx, log_dx=1, log_dy=0.5, pan_step=7.5)
        seen.append((ctx.comic_pan_x, ctx.comic_pan_y))
    assert seen == [(8, 4), (15, 8), (22, 11), (30, 15)]   # 22.5 -> 22, 3.75 -> 4, 11.25 -> 11
    assert (ctx.comic_pan_fx, ctx.comic_pan_fy) == (30.0, 15.0)
    assert type(ctx.comic_pan_fx) is float and type(ctx.comic_pan_x) is int


@pytest.mark.parametrize("fx,x,want_fx", [
    (300.0, 0, 60.0),     # another operation reset the integer pan: restart from it
    (11.0, 10, 71.0),     # exactly one pixel apart: no re-sync
    (8.5, 10, 70.0),
])
def test_pan_resyncs_a_stale_accumulator(tall_page, fx, x, want_fx):
    ctx = tall_page
    ctx.comic_zoom_level = 2.0
    ctx.comic_pan_fx, ctx.comic_pan_x = fx, x
    panelworks.handle_comic_pan(ctx, 1, 0)
    assert ctx.comic_pan_fx == want_fx and ctx.comic_pan_x == round(want_fx)


def test_still_pan_clamps_after_the_limits_moved(tall_page):
    ctx = tall_page
    ctx.comic_pan_fx, ctx.comic_pan_x = 1.4, 1      # no horizontal room at zoom 1.0
    ctx.comic_pan_fy, ctx.comic_pan_y = 1500.0, 1500
    ctx.comic_img_w = 0                             # counts as square: 256 of vertical room
    panelworks.handle_comic_pan(ctx, 0, 0)
    assert (ctx.comic_pan_fx, ctx.comic_pan_x, ctx.comic_pan_fy, ctx.comic_pan_y) == (0.0, 0, 256.0, 256)


def test_pan_step_must_be_a_number(tall_page):
    with pytest.raises(ValueError):
        panelworks.handle_comic_pan(tall_page, 1, 0, pan_step="fast")


# A physical press turned into view coordinates: the view is drawn turned clockwise.
TURNS = {
    0: {(1, 0): (1, 0), (0, 1): (0, 1)},
    1: {(1, 0): (0, -1), (0, 1): (1, 0)},
    2: {(1, 0): (-1, 0), (0, 1): (0, -1)},
    3: {(1, 0): (0, 1), (0, 1): (-1, 0)},
}


@pytest.mark.parametrize("rotation", [0, 1, 2, 3])
@pytest.mark.parametrize("press", [(1, 0), (0, 1), (-1, 0)], ids=["right", "down", "left"])
def test_direction_is_turned_by_the_rotation(tall_page, rotation, press):
    ctx = tall_page
    ctx.reader_rotation_idx = rotation
    w, h = ctx.get_reader_view_size()
    assert (w, h) == (VIEW[::-1] if rotation % 2 else VIEW)
    ctx.comic_zoom_level = 2.0                       # room on both axes at every rotation
    ctx.comic_pan_fx = ctx.comic_pan_fy = 100.0
    ctx.comic_pan_x = ctx.comic_pan_y = 100
    sign = -1 if press[0] < 0 else 1
    lx, ly = TURNS[rotation][tuple(abs(c) for c in press)]
    panelworks.handle_comic_direction(ctx, press[0], press[1], pan_step=25.0)
    assert (ctx.comic_pan_x, ctx.comic_pan_y) == (100 + 25 * sign * lx, 100 + 25 * sign * ly)


def test_direction_passes_the_default_step_through(tall_page):
    ctx = tall_page
    panelworks.handle_comic_direction(ctx, dx=0, dy=1)
    assert ctx.comic_pan_y == 60


def test_direction_needs_exactly_two_values(tall_page):
    ctx = tall_page
    ctx.rotate_reader_direction = lambda dx, dy: (dx, dy, 0)
    with pytest.raises(ValueError, match=r"too many values to unpack \(expected 2\)"):
        panelworks.handle_comic_direction(ctx, 1, 0)


# --- rotation ---------------------------------------------------------------------------

@pytest.fixture
def tall_strip(reader):
    """Three measured 1:1.5 pages in webtoon mode: [0, 1536, 3072, 4608] at 1024 wide,
    [0, 1152, 2304, 3456] at 768 wide."""
    ctx = reader.open([(400, 600)] * 3, mode=1, resident=range(3))
    ctx.comic_zoom_level = 1.0
    assert panelworks.get_comic_cum_heights(ctx, 1024) == [0, 1536, 3072, 4608]
    return ctx


def test_rotation_keeps_the_page_and_the_place_in_it(tall_strip, reader):
    ctx = tall_strip
    ctx.comic_scroll_y = ctx.last_comic_scroll_y = 2304.0     # half way down page 1
    ctx.current_page_idx = 1
    ctx.comic_pan_fx, ctx.comic_pan_x = 40.0, 40
    scrolls, toasts = [], []
    for turn in range(1, 5):
        panelworks.rotate_comic_reader(ctx, 1000 + turn)
        scrolls.append(ctx.comic_scroll_y)
        toasts.append((ctx.toast_message, ctx.toast_ticks))
        assert ctx.reader_rotation_idx == turn % 4
        assert storage.load_setting("reader_rotation_idx") == turn % 4
        assert ctx.current_page_idx == 1 and ctx._last_active_p == 1
        assert ctx.last_comic_scroll_y == ctx.comic_scroll_y
        assert ctx.comic_zoom_level == -1.0
        assert (ctx.comic_pan_x, ctx.comic_pan_y, ctx.comic_pan_fx, ctx.comic_pan_fy) == (0, 0, 0.0, 0.0)
        assert ctx._last_preload_key is None
        assert ctx.loaded_comic_texture is reader.tex(1) and ctx.loaded_comic_page_idx == 1
        assert (ctx.comic_img_w, ctx.comic_img_h) == (400, 600)
    assert scrolls == [1728.0, 2304.0, 1728.0, 2304.0]
    assert all(type(s) is float for s in scrolls)
    assert toasts == [("Rotate: 90\u00b0", 1001), ("Rotate: 180\u00b0", 1002),
                      ("Rotate: 270\u00b0", 1003), ("Rotate: 0\u00b0", 1004)]


@pytest.mark.parametrize("scroll,page,after", [
    (3072.0, 2, 2304.0),    # on the top of page 2: that page, 0 % in
    (3840.0, 2, 2432.0),    # end of the strip: half way down page 2, clamped to 3456 - 1024
    (0.0, 0, 0.0),
])
def test_rotation_anchor_in_the_strip(tall_strip, scroll, page, after):
    ctx = tall_strip
    ctx.comic_scroll_y = ctx.last_comic_scroll_y = scroll
    panelworks.rotate_comic_reader(ctx)
    assert ctx.current_page_idx == page
    assert ctx.comic_scroll_y == after
    assert ctx.toast_ticks == 0


def test_rotation_of_a_zoomed_single_page(reader):
    ctx = reader.open(page_sizes(4), at=1)
    ctx.current_page_idx = 7                      # beyond the last page
    ctx.comic_zoom_level = 2.5
    ctx.comic_pan_x, ctx.comic_pan_y, ctx.comic_pan_fx, ctx.comic_pan_fy = 5, 6, 5.0, 6.0
    ctx.reader_rotation_idx = 3
    panelworks.rotate_comic_reader(ctx, current_ticks=77)
    assert ctx.reader_rotation_idx == 0 and ctx.toast_message == "Rotate: 0\u00b0"
    assert ctx.current_page_idx == 3
    assert ctx.loaded_comic_page_idx == 3 and ctx.loaded_comic_texture is reader.tex(3)
    assert (ctx.comic_img_w, ctx.comic_img_h) == (400, 600)
    assert ctx.comic_zoom_level == -1.0
    assert (ctx.comic_pan_x, ctx.comic_pan_y, ctx.comic_pan_fx, ctx.comic_pan_fy) == (0, 0, 0.0, 0.0)
    # The page's top at the new width, taken before the page itself was measured:
    # pages 0 to 2 at the ratio of page 1, the one measured on opening (400 x 640).
    assert ctx.comic_scroll_y == 3 * round(1024 * 1.6)


def test_rotation_without_pages_only_turns(reader):
    ctx = reader.ctx
    ctx.book_pages = []
    ctx.reader_rotation_idx = 1
    ctx.comic_zoom_level, ctx.comic_pan_x, ctx.comic_scroll_y = 2.0, 9, 33.0
    ctx.needs_redraw = False
    panelworks.rotate_comic_reader(ctx, 5)
    assert ctx.reader_rotation_idx == 2 and storage.load_setting("reader_rotation_idx") == 2
    assert (ctx.toast_message, ctx.toast_ticks) == ("Rotate: 180\u00b0", 5)
    assert ctx.needs_redraw is True
    assert (ctx.comic_zoom_level, ctx.comic_pan_x, ctx.comic_scroll_y) == (2.0, 9, 33.0)


# --- the module ---------------------------------------------------------------------------

def test_all_fourteen_operations_in_order():
    names = [n for n, v in vars(panelworks).items() if type(v).__name__ == "builtin_function_or_method"]
    assert names == ["get_comic_cum_heights", "get_page_cum_y", "scroll_comic_webtoon", "jump_to_comic_page",
                     "jump_webtoon_page", "rotate_comic_reader", "handle_comic_pan", "handle_comic_direction",
                     "close_comic", "load_comic_book", "save_comic_progress", "_load_single_page_texture",
                     "ensure_comic_page_texture", "adjust_comic_zoom"]


@pytest.mark.parametrize("fn,args,kwargs", [
    ("jump_to_comic_page", (), {}),
    ("jump_webtoon_page", (None, 1, 2, 3, 4), {}),
    ("rotate_comic_reader", (None,), {"ticks": 1}),
    ("handle_comic_pan", (None, 1), {}),
    ("handle_comic_direction", (None, 1, 2), {"step": 3}),
    ("adjust_comic_zoom", (None, 2.0, 1000), {}),
])
def test_bad_calls_are_type_errors(fn, args, kwargs):
    with pytest.raises(TypeError):
        getattr(panelworks, fn)(*args, **kwargs)
