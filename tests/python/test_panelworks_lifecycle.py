"""Opening, closing and saving a comic through the stand-in host."""
import pytest

import comics
import storage
import ui_views
from comicfixtures import comic_env_fixture

comic_env = pytest.fixture(comic_env_fixture)

FIVE = [(100, 150), (100, 200), (100, 100), (100, 300), (100, 120)]


# A saved page of another kind than a whole number is no save.
@pytest.mark.parametrize("saved,page", [(None, 0), (2, 2), (4, 4), (99, 4), (-3, 0),
                                        ("2", 0), (2.5, 0), (True, 0)])
def test_opens_at_the_saved_page_clamped_into_the_comic(comic_env, saved, page):
    env = comic_env
    env.ctx.comic_zoom_level, env.ctx.comic_pan_x, env.ctx.comic_pan_fy = 2.0, 30, 4.5
    path, ok = env.open(FIVE, saved=saved)
    ctx = env.ctx
    assert ok is True
    assert ctx.book_pages == ["p001.png", "p002.png", "p003.png", "p004.png", "p005.png"]
    assert ctx.current_page_idx == page and ctx.current_filepath == path
    assert list(ctx.comic_page_textures) == [page]
    assert ctx.loaded_comic_texture is ctx.comic_page_textures[page]["tex"]
    assert ctx.loaded_comic_page_idx == page
    assert (ctx.comic_zoom_level, ctx.comic_pan_x, ctx.comic_pan_y) == (-1.0, 0, 0)
    assert (ctx.comic_pan_fx, ctx.comic_pan_fy) == (0.0, 0.0)
    # The strip position is set up in single-page mode too: page tops from the first
    # measured page's ratio.
    top = round(1024 * FIVE[page][1] / FIVE[page][0]) * page
    assert ctx.comic_scroll_y == float(top) and type(ctx.comic_scroll_y) is float
    assert ctx.last_comic_scroll_y == ctx.comic_scroll_y and ctx.comic_scroll_dir == 1
    assert ctx._last_preload_key is None and ctx._needs_preloader_refresh is False
    assert comics.debug_lines[-1] == "load_comic_book '%s': found 5 pages" % path


@pytest.mark.parametrize("count,saved,wanted", [(1, 0, None), (2, 0, [1]), (5, 4, None),
                                                (5, 3, [4]), (9, 2, [3, 4, 5])])
def test_opening_asks_for_the_next_three_pages(comic_env, count, saved, wanted):
    env = comic_env
    path, _ = env.open([(20, 20)] * count, saved=saved)
    if wanted is None:
        assert env.preloader.requests == []
    else:
        assert env.preloader.requests == [(path, [env.ctx.book_pages[i] for i in wanted])]


def test_reopening_releases_the_first_comic_once(comic_env):
    env = comic_env
    env.ctx.comic_mode = 0
    env.open(FIVE, name="a.cbz")
    for _ in range(4):
        env.frame()
    assert env.resident() == [0, 1, 2, 3]
    env.ctx.comic_mode = 1
    hud = ui_views.comic_hud_resets
    path, ok = env.open([(200, 100), (200, 100)], name="b.cbz")
    assert ok
    assert env.ledger.destroyed_textures == 4 and not env.ledger.errors
    assert len(env.ledger.textures) == 1   # only the new comic's first page
    assert env.ctx.comic_page_aspects == {0: 0.5}
    assert env.ctx.comic_page_heights == {0: 512, 1: 512}   # none of the old comic
    assert env.ctx.comic_mode == 1 and ui_views.comic_hud_resets == hud + 1
    assert env.ctx.comic_thumb_manager.calls == ["clear", "clear"]


def test_one_texture_under_two_pages_is_destroyed_once(comic_env, monkeypatch):
    env = comic_env
    env.open(FIVE)
    env.ctx.comic_page_textures[3] = env.ctx.comic_page_textures[0]
    env.ctx.comic_page_textures[4] = None
    env.ctx.comic_page_textures[2] = {"tex": None, "w": 1, "h": 1}
    env.pw.close_comic(env.ctx)
    assert env.ledger.destroyed_textures == 1 and not env.ledger.errors
    assert env.ctx.comic_page_textures == {} and env.ctx.comic_page_heights == {}


def test_destroy_errors_do_not_stop_the_teardown(comic_env, monkeypatch):
    env = comic_env
    env.open(FIVE)
    env.frame()
    real = env.ledger.SDL_DestroyTexture

    def destroy_then_fail(tex):
        real(tex)
        raise RuntimeError("driver complained")

    monkeypatch.setattr(env.ledger, "SDL_DestroyTexture", destroy_then_fail, raising=False)
    env.pw.close_comic(env.ctx)
    assert env.ledger.destroyed_textures == 2 and env.ctx.comic_page_textures == {}


def test_closing_twice_is_harmless_and_keeps_the_position(comic_env):
    env = comic_env
    path, _ = env.open(FIVE, saved=3)
    env.ctx.comic_zoom_in_held = env.ctx.comic_zoom_out_held = True
    env.ctx.comic_page_heights[9] = 1
    env.pw.close_comic(env.ctx)
    ctx = env.ctx
    assert ctx.loaded_comic_texture is None and ctx.loaded_comic_page_idx == -1
    assert ctx._cached_cum_key is None and ctx._cached_cum_heights is None
    assert ctx.comic_default_aspect == 0.0 and ctx.comic_page_aspects == {}
    assert not ctx.comic_zoom_in_held and not ctx.comic_zoom_out_held
    assert comics.ComicArchive.active_filepath() is None
    assert env.pw.close_comic(ctx) is None
    assert ctx.comic_thumb_manager.calls[-4:] == ["clear", "cleanup_cache", "clear", "cleanup_cache"]
    assert (ctx.current_page_idx, ctx.current_filepath, len(ctx.book_pages)) == (3, path, 5)
    env.pw.save_comic_progress(ctx)
    assert storage.load_save(path)["scroll_y"] == 3


def test_archive_without_images_does_not_open(comic_env):
    env = comic_env
    path = env.cbz([], name="empty.cbz", extra={"readme.txt": b"hello", "art/": b""})
    assert env.pw.load_comic_book(env.ctx, path) is False
    assert env.ctx.book_pages == [] and env.ctx.current_filepath == path
    assert comics.debug_lines[-1] == "load_comic_book '%s': found 0 pages" % path
    assert env.ledger.created_textures == 0


def test_pages_of_none_count_as_none(comic_env, monkeypatch):
    env = comic_env
    path = env.cbz([(10, 10)])
    monkeypatch.setattr(comics.ComicArchive, "get_pages", classmethod(lambda cls, p: None))
    assert env.pw.load_comic_book(env.ctx, path) is False
    assert comics.debug_lines[-1].endswith("': found 0 pages")


def test_error_while_setting_up_the_view_is_logged(comic_env, monkeypatch):
    env = comic_env
    path = env.cbz(FIVE)

    def no_view():
        raise RuntimeError("no view")

    monkeypatch.setattr(env.ctx, "get_reader_view_size", no_view)
    assert env.pw.load_comic_book(env.ctx, path) is False
    assert comics.debug_lines[-1] == "load_comic_book exception: no view"
    assert len(env.ctx.book_pages) == 5   # set before the failing step


def test_a_file_that_is_not_an_archive_does_not_open(comic_env, tmp_path):
    bad = tmp_path / "bad.cbz"
    bad.write_bytes(b"this is no zip")
    assert comic_env.pw.load_comic_book(comic_env.ctx, str(bad)) is False
    assert comics.debug_lines[-1].startswith("load_comic_book exception: ")


def test_storage_errors_reach_the_caller(comic_env, monkeypatch):
    def broken(path):
        raise OSError("disk gone")

    monkeypatch.setitem(vars(comic_env.pw), "load_save", broken)
    with pytest.raises(OSError, match="disk gone"):
        comic_env.pw.load_comic_book(comic_env.ctx, comic_env.cbz(FIVE))


def test_progress_is_saved_as_a_comic_record(comic_env):
    env = comic_env
    path, _ = env.open(FIVE, saved=1)
    env.ctx.current_page_idx, env.ctx.current_font_size = 4, 31
    env.pw.save_comic_progress(ctx=env.ctx)
    rec = storage.load_save(path)
    assert (rec["scroll_y"], rec["font_size"], rec["reader_mode"]) == (4, 31, "comic")


@pytest.mark.parametrize("filepath", ["", None])
def test_nothing_is_saved_without_a_file(comic_env, monkeypatch, filepath):
    calls = []
    monkeypatch.setitem(vars(comic_env.pw), "write_save", lambda *a, **k: calls.append(a))
    comic_env.ctx.current_filepath = filepath
    comic_env.pw.save_comic_progress(comic_env.ctx)
    assert calls == []


@pytest.mark.parametrize("fn,args", [("load_comic_book", ()), ("load_comic_book", ("a", "b")),
                                     ("close_comic", ("x",)), ("save_comic_progress", ("x",))])
def test_argument_counts_are_exact(comic_env, fn, args):
    with pytest.raises(TypeError):
        getattr(comic_env.pw, fn)(comic_env.ctx, *args)
