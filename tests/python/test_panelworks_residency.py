"""Per-frame residency of page textures: preload requests, uploads, eviction, and the
background decoder handing pages over while frames are drawn."""
import time

import pytest

import comics
from comicfixtures import comic_env_fixture

comic_env = pytest.fixture(comic_env_fixture)

# 512 x 512 pages fill 1024 x 1024 strip pixels in the 1024 x 768 view.
SQUARE = (512, 512)


def last_request(env):
    path, names = env.preloader.requests[-1]
    return [env.ctx.book_pages.index(n) for n in names]


@pytest.mark.parametrize("count,cur,direction,wanted", [
    (10, 0, 1, [1, 2, 3, 4]),
    (10, 9, -1, [8, 7, 6, 5]),
    (3, 1, -1, [0, 2]),
    (20, 5, 1, [6, 7, 8, 9, 4, 3]),
    (20, 5, -1, [4, 3, 2, 1, 6, 7]),
    (1, 0, 1, []),   # sent even when empty
])
def test_preload_order_follows_the_reading_direction(comic_env, count, cur, direction, wanted):
    env = comic_env
    env.open([(16, 16)] * count, saved=cur)
    env.ctx.comic_scroll_dir = direction
    before = len(env.preloader.requests)
    env.frame()
    assert len(env.preloader.requests) == before + 1 and last_request(env) == wanted
    assert env.ctx._last_preload_key == (env.ctx.current_filepath, cur, direction)
    env.frame()
    assert len(env.preloader.requests) == before + 1   # nothing changed: no new request


def test_scroll_direction_needs_more_than_half_a_pixel(comic_env):
    env = comic_env
    env.open([(16, 16)] * 10, saved=5)
    env.frame()
    requests = len(env.preloader.requests)
    env.ctx.comic_scroll_y -= 0.4
    env.frame()
    assert env.ctx.comic_scroll_dir == 1 and len(env.preloader.requests) == requests
    assert env.ctx.last_comic_scroll_y == env.ctx.comic_scroll_y
    env.ctx.comic_scroll_y -= 0.6
    env.frame()
    assert env.ctx.comic_scroll_dir == -1 and last_request(env) == [4, 3, 2, 1, 6, 7]
    env.ctx.comic_scroll_y += 0.6
    env.frame()
    assert env.ctx.comic_scroll_dir == 1


@pytest.mark.parametrize("pages,cur", [(0, 0), (3, 3), (3, -1)])
def test_nothing_happens_without_a_valid_current_page(comic_env, pages, cur):
    env = comic_env
    env.ctx.book_pages = ["p%d" % i for i in range(pages)]
    env.ctx.current_page_idx = cur
    env.ctx.comic_scroll_y, env.ctx.last_comic_scroll_y = 50.0, 0.0
    del env.ctx._last_preload_key
    env.pw.ensure_comic_page_texture(env.ctx)
    assert env.ctx.last_comic_scroll_y == 0.0 and env.preloader.requests == []
    assert not hasattr(env.ctx, "_last_preload_key")


def test_single_page_uploads_one_neighbour_per_frame(comic_env):
    env = comic_env
    env.open([(64, 96)] * 10)
    made = []
    for _ in range(5):
        before = env.ledger.created_textures
        env.frame()
        made.append(env.ledger.created_textures - before)
    assert made == [1, 1, 1, 0, 0]     # pages 1, 2, 3 (the upload order), then nothing
    assert env.resident() == [0, 1, 2, 3]
    assert env.ctx.loaded_comic_page_idx == 0


def test_single_page_current_page_is_decoded_at_once(comic_env):
    env = comic_env
    env.open([(64, 96)] * 20)
    env.ctx.current_page_idx = 15      # a page turn the decoder knows nothing of
    env.frame(wait=False)
    rec = env.ctx.comic_page_textures[15]
    assert env.ctx.loaded_comic_texture is rec["tex"] and env.ctx.loaded_comic_page_idx == 15
    assert (env.ctx.comic_img_w, env.ctx.comic_img_h) == (64, 96)
    assert 0 not in env.ctx.comic_page_textures     # evicted: more than four pages away


def test_single_page_keeps_only_nine_pages_around_the_current_one(comic_env):
    env = comic_env
    env.open([(32, 32)] * 20)
    for p in (1, 9, 10, 12):
        env.pw._load_single_page_texture(env.ctx, p, 1024, True)
    env.ctx.current_page_idx = 5
    destroyed = env.ledger.destroyed_textures
    env.frame()
    assert set(env.resident()) <= set(range(1, 10)) and {1, 5, 9} <= set(env.resident())
    assert env.ledger.destroyed_textures - destroyed == 3   # pages 0, 10 and 12
    assert len(env.ledger.textures) == len(env.resident())


def test_backward_reading_uploads_the_page_before_first(comic_env):
    env = comic_env
    env.open([(32, 32)] * 10, saved=5)
    env.ctx.comic_scroll_dir = -1
    env.frame()     # page 6, decoded by the opening request, is the first finished neighbour
    assert env.resident() == [5, 6]
    env.frame()     # then the backward order: page 4 before page 3
    assert env.resident() == [4, 5, 6]


def test_evicting_the_drawn_page_clears_the_drawn_texture(comic_env):
    env = comic_env
    env.ctx.comic_mode = 1
    env.open([SQUARE] * 20)
    env.frame()
    assert env.ctx.loaded_comic_page_idx == 0
    # A long scroll with the d-pad held to pages the decoder has not reached.
    env.ctx.dpad_down_held = True
    env.pw.scroll_comic_webtoon(env.ctx, 15 * 1024, 1024, 768)
    env.pw.ensure_comic_page_texture(env.ctx)
    assert 0 not in env.ctx.comic_page_textures
    assert env.ctx.loaded_comic_texture is None and env.ctx.loaded_comic_page_idx == -1


def test_webtoon_makes_at_most_one_texture_per_frame(comic_env):
    env = comic_env
    env.ctx.comic_mode = 1
    env.open([SQUARE] * 12)
    made = []
    for _ in range(6):
        before = env.ledger.created_textures
        env.frame()
        made.append(env.ledger.created_textures - before)
    # First frame: the active page is new, so nothing ahead; then pages 1, 2, 3.
    assert made == [0, 1, 1, 1, 0, 0]
    assert env.resident() == [0, 1, 2, 3]


def test_webtoon_visible_page_comes_before_pages_ahead(comic_env):
    env = comic_env
    env.ctx.comic_mode = 1
    env.open([SQUARE] * 12)
    env.frame()
    env.pw.scroll_comic_webtoon(env.ctx, 1024 * 4 + 600, 1024, 768)   # pages 4 and 5 show
    env.frame()
    assert env.ctx.current_page_idx == 4 and env.resident() == [0, 4]
    env.frame()
    assert env.resident() == [0, 4, 5]   # the second visible page on the next frame
    assert env.ctx.loaded_comic_page_idx == 4
    env.frame()
    assert env.resident() == [0, 4, 5, 6]  # then one ahead


def test_webtoon_decodes_the_first_page_even_while_scrolling(comic_env, monkeypatch):
    env = comic_env
    env.ctx.comic_mode = 1
    real = env.pw._load_single_page_texture
    monkeypatch.setattr(env.pw, "_load_single_page_texture", lambda *a, **k: None)
    env.open([SQUARE] * 6)
    monkeypatch.setattr(env.pw, "_load_single_page_texture", real)
    assert env.ctx.comic_page_textures == {}
    env.ctx.dpad_timer = 3
    env.frame(wait=False)
    assert env.resident() == [0]
    # With a texture resident, a visible page is not decoded while scrolling...
    env.pw.scroll_comic_webtoon(env.ctx, 5 * 1024 - 768 + 10, 1024, 768)
    env.wait_decoder()
    assert not comics.ComicArchive.has_decoded(env.ctx.current_filepath, env.ctx.book_pages[5])
    env.frame()
    assert 5 not in env.ctx.comic_page_textures
    # ...but is once the user lets go.
    env.ctx.dpad_timer = 0
    env.frame()
    assert 5 in env.ctx.comic_page_textures


def test_webtoon_page_change_makes_no_page_ahead(comic_env):
    env = comic_env
    env.ctx.comic_mode = 1
    env.open([SQUARE] * 10)
    for _ in range(4):
        env.frame()
    assert env.resident() == [0, 1, 2, 3]
    env.pw.scroll_comic_webtoon(env.ctx, 1024, 1024, 768)   # page 1 on top, 2 visible below
    before = env.ledger.created_textures
    env.frame()
    assert env.ctx.current_page_idx == 1 and env.ledger.created_textures == before
    env.frame()
    assert env.ledger.created_textures == before + 1 and 4 in env.ctx.comic_page_textures


def test_frames_collect_pages_from_the_decoder_thread(comic_env):
    """Scrolls a tall strip with the d-pad held, one step a frame, never waiting for the
    decoder: every page becomes the drawn page, at most nine stay resident. The last page
    is not in any preload order once it is the current page, so it may only come when the
    user lets go at the end of the strip."""
    env = comic_env
    env.ctx.comic_mode = 1
    env.open([(300, 1400)] * 6 + [(2400, 4000)] + [(300, 1400)] * 6)
    env.ctx.dpad_down_held = True
    drawn = set()
    wide_page_w = None
    deadline = time.monotonic() + 30
    step = 0
    while env.ctx.loaded_comic_page_idx != 12 or len(drawn) < 13:
        assert time.monotonic() < deadline, "frames never caught up: %r" % sorted(drawn)
        if env.ctx.current_page_idx in env.ctx.comic_page_textures or step % 40 == 39:
            env.pw.scroll_comic_webtoon(env.ctx, 400, 1024, 768)
        if env.ctx.current_page_idx == 12:
            env.ctx.dpad_down_held = False
        env.pw.ensure_comic_page_texture(env.ctx)
        assert len(env.ctx.comic_page_textures) <= 9
        if env.ctx.loaded_comic_page_idx >= 0:
            assert env.ledger.alive_texture(env.ctx.loaded_comic_texture)
            drawn.add(env.ctx.loaded_comic_page_idx)
        if 6 in env.ctx.comic_page_textures:
            wide_page_w = env.ctx.comic_page_textures[6]["w"]
        step += 1
        time.sleep(0.001)
    assert wide_page_w == 2048     # the 2400 pixel page, scaled to fit a texture
    assert not env.ledger.errors


def test_single_page_turns_while_the_decoder_works(comic_env):
    env = comic_env
    env.open([(800, 1200)] * 15)
    for page in range(15):
        env.ctx.current_page_idx = page
        for _ in range(3):
            env.pw.ensure_comic_page_texture(env.ctx)
        assert env.ctx.loaded_comic_page_idx == page
        assert len(env.ctx.comic_page_textures) <= 9
    assert not env.ledger.errors


class CountingTable(dict):
    """A texture table that records every membership test and record read."""

    def __init__(self, *a):
        super().__init__(*a)
        self.asked, self.read = [], []

    def __contains__(self, key):
        self.asked.append(key)
        return super().__contains__(key)

    def __getitem__(self, key):
        self.read.append(key)
        return super().__getitem__(key)


@pytest.mark.parametrize("mode,asked,read", [
    # the current page's load and its record, then the three neighbours
    (0, [5, 5, 6, 7, 8], [5, 5]),
    # the one visible page (the view starts at its top), its record, the three ahead
    (1, [5, 5, 6, 7, 8], [5]),
])
def test_a_steady_frame_asks_a_custom_table_what_python_would(comic_env, mode, asked, read):
    env = comic_env
    env.ctx.comic_mode = mode
    env.open([SQUARE] * 12, saved=5)
    for _ in range(6):
        env.frame()
    assert env.resident() == [5, 6, 7, 8] and env.ctx.current_page_idx == 5
    table = env.ctx.comic_page_textures = CountingTable(env.ctx.comic_page_textures)
    env.frame()
    assert (table.asked, table.read) == (asked, read)
    assert env.resident() == [5, 6, 7, 8]
