"""Page textures made from decoded pages on a real software renderer."""
import ctypes

import pytest
import sdl2

import comics
from comicfixtures import comic_env_fixture

comic_env = pytest.fixture(comic_env_fixture)


def tex_size(tex):
    w, h = ctypes.c_int(), ctypes.c_int()
    assert sdl2.SDL_QueryTexture(tex, None, None, ctypes.byref(w), ctypes.byref(h)) == 0
    return w.value, h.value


@pytest.mark.parametrize("page,size,scaled", [
    ((500, 700), (500, 700), False),
    ((2048, 300), (2048, 300), False),   # exactly at the cap keeps its size
    ((2049, 3000), (2048, 2999), True),  # 2998.54 -> 2999
    ((3000, 1), (2048, 1), True),        # never below one pixel
])
def test_page_width_is_capped_at_2048(comic_env, page, size, scaled):
    env = comic_env
    path, ok = env.open([page])
    assert ok
    rec = env.ctx.comic_page_textures[0]
    assert list(rec) == ["tex", "w", "h"]
    assert (rec["w"], rec["h"]) == size == tex_size(rec["tex"])
    assert env.ctx.comic_page_aspects[0] == size[1] / size[0]
    assert (env.ctx.comic_img_w, env.ctx.comic_img_h) == size
    assert env.ctx.loaded_comic_texture is rec["tex"] and env.ctx.loaded_comic_page_idx == 0
    # The decoded surface, and the scaled one when there is one, are both freed.
    assert env.ledger.created_surfaces == env.ledger.freed_surfaces == (2 if scaled else 1)
    assert env.ledger.created_textures == 1


def test_resident_page_returns_its_record_and_changes_nothing(comic_env):
    env = comic_env
    env.open([(100, 150), (100, 200)])
    rec = env.ctx.comic_page_textures[0]
    env.ctx.comic_page_aspects[0] = 9.0
    env.ctx.loaded_comic_texture = None
    assert env.pw._load_single_page_texture(env.ctx, 0, 1024, True) is rec
    assert env.ctx.comic_page_aspects[0] == 9.0 and env.ctx.loaded_comic_texture is None
    assert env.ledger.created_textures == 1


def test_undecoded_page_waits_for_the_background_decoder(comic_env):
    env = comic_env
    path, _ = env.open([(100, 150), (100, 200), (100, 300), (100, 100), (100, 100)])
    env.wait_decoder()
    page4 = env.ctx.book_pages[4]   # not among the three preloaded on opening
    assert not comics.ComicArchive.has_decoded(path, page4)
    assert env.pw._load_single_page_texture(env.ctx, 4, 1024) is None
    assert 4 not in env.ctx.comic_page_textures
    # Pages the decoder finished are taken over without decoding here.
    assert comics.ComicArchive.has_decoded(path, env.ctx.book_pages[1])
    rec = env.pw._load_single_page_texture(ctx=env.ctx, p_idx=1, reader_w=1024, allow_sync_decode=False)
    assert (rec["w"], rec["h"]) == (100, 200)
    assert not comics.ComicArchive.has_decoded(path, env.ctx.book_pages[1])  # handed over once
    assert env.ctx.loaded_comic_page_idx == 0   # not the current page: fields untouched


def test_first_measured_page_sets_the_assumed_ratio(comic_env):
    env = comic_env
    env.open([(100, 150), (100, 300)])
    assert env.ctx.comic_default_aspect == 1.5
    env.pw._load_single_page_texture(env.ctx, 1, 1024, True)
    assert env.ctx.comic_default_aspect == 1.5
    assert env.ctx.comic_page_aspects == {0: 1.5, 1: 3.0}
    assert env.ctx.comic_page_heights == {0: 1536, 1: 3072}


@pytest.mark.parametrize("aspects", ["absent", None])
def test_missing_aspect_table_is_created(comic_env, aspects):
    env = comic_env
    env.open([(100, 150), (100, 200)])
    if aspects == "absent":
        del env.ctx.comic_page_aspects
    else:
        env.ctx.comic_page_aspects = None
    env.pw._load_single_page_texture(env.ctx, 1, 1024, True)
    assert env.ctx.comic_page_aspects == {1: 2.0}


# Pages 512 wide at ratio 1.0 fill 1024 strip pixels; page 3 is 100 strip pixels taller.
PAGES = [(512, 512)] * 3 + [(512, 562)] + [(512, 512)] * 6


@pytest.mark.parametrize("mode,page,moved", [(1, 3, 100.0), (1, 7, 0.0), (0, 3, 0.0)])
def test_page_above_the_view_corrects_the_strip_position(comic_env, mode, page, moved):
    env = comic_env
    env.ctx.comic_mode = mode
    env.open(PAGES, saved=5)
    assert env.ctx.comic_scroll_y == 5 * 1024.0
    env.pw.get_comic_cum_heights(env.ctx, 1024)
    env.pw._load_single_page_texture(env.ctx, page, 1024, True)
    assert env.ctx.comic_scroll_y == 5 * 1024.0 + moved
    assert env.ctx.last_comic_scroll_y == env.ctx.comic_scroll_y
    assert (env.ctx._cached_cum_key is None) == bool(moved)
    assert env.ctx.current_page_idx == 5


@pytest.mark.parametrize("args", [(0,), (0, 1024, True, "x")])
def test_takes_three_or_four_arguments(comic_env, args):
    with pytest.raises(TypeError):
        comic_env.pw._load_single_page_texture(comic_env.ctx, *args)


@pytest.mark.parametrize("idx", [-1, 2, 50])
def test_out_of_range_page_is_none(comic_env, idx):
    env = comic_env
    env.open([(10, 10), (10, 10)])
    assert env.pw._load_single_page_texture(env.ctx, idx, 1024, True) is None
    assert comics.debug_lines[-1].startswith("load_comic_book")  # nothing logged


def test_archive_error_is_logged_with_the_page(comic_env, monkeypatch):
    env = comic_env
    env.open([(10, 10)] * 13)

    def broken(filepath, page):
        raise RuntimeError("archive gone")

    monkeypatch.setattr(comics.ComicArchive, "get_decoded_surface", broken)
    assert env.pw._load_single_page_texture(env.ctx, 12, 1024, True) is None
    assert comics.debug_lines[-1] == "Error loading page texture 12: archive gone"


def _raise(*a):
    raise RuntimeError("sdl failed")


@pytest.mark.parametrize("page,where", [
    ((100, 100), "renderer"), ((3000, 100), "renderer"),
    ((3000, 100), "SDL_BlitScaled"), ((100, 100), "SDL_CreateTextureFromSurface"),
])
def test_surfaces_are_freed_when_an_error_interrupts(comic_env, monkeypatch, page, where):
    env = comic_env
    env.open([(10, 10), page])
    env.wait_decoder()
    if where == "renderer":
        env.ctx.renderer = object()
    else:
        monkeypatch.setattr(env.ledger, where, _raise, raising=False)
    assert env.pw._load_single_page_texture(env.ctx, 1, 1024, True) is None
    assert comics.debug_lines[-1].startswith("Error loading page texture 1: ")
    assert 1 not in env.ctx.comic_page_textures
    assert not env.ledger.surfaces and env.ledger.created_textures == 1


def test_texture_that_cannot_be_made_frees_its_surface(comic_env, monkeypatch):
    env = comic_env
    env.open([(10, 10), (20, 20)])
    env.wait_decoder()
    monkeypatch.setattr(env.ledger, "SDL_CreateTextureFromSurface", lambda r, s: None, raising=False)
    assert env.pw._load_single_page_texture(env.ctx, 1, 1024, True) is None
    assert not env.ledger.surfaces and env.ledger.freed_surfaces == 2


def test_wide_page_stays_full_width_when_no_scaled_surface_can_be_made(comic_env, monkeypatch):
    env = comic_env
    env.open([(10, 10), (2500, 100)])
    monkeypatch.setattr(env.ledger, "SDL_CreateRGBSurfaceWithFormat", lambda *a: None, raising=False)
    rec = env.pw._load_single_page_texture(env.ctx, 1, 1024, True)
    assert (rec["w"], rec["h"]) == (2500, 100) == tex_size(rec["tex"])


def test_scale_mode_failure_leaves_the_texture_in_use(comic_env, monkeypatch):
    env = comic_env
    env.open([(10, 10), (20, 30)])
    monkeypatch.setattr(env.ledger, "SDL_SetTextureScaleMode", _raise, raising=False)
    rec = env.pw._load_single_page_texture(env.ctx, 1, 1024, True)
    assert rec is env.ctx.comic_page_textures[1] and env.ledger.alive_texture(rec["tex"])


def test_undecodable_page_gives_none_quietly(comic_env):
    env = comic_env
    path = env.cbz([(10, 10)], extra={"p002.png": b"not an image at all"})
    assert env.pw.load_comic_book(env.ctx, path)
    lines = len(comics.debug_lines)
    assert env.pw._load_single_page_texture(env.ctx, 1, 1024, True) is None
    assert len(comics.debug_lines) == lines
