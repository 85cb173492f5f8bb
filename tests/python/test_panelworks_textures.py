"""Page textures made from decoded pages on a real software renderer."""
import ctypes
import json
import os
import subprocess
import sys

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


# An interrupt raised by SDL_FreeSurface while the engine releases a page's surfaces. Each
# case runs in a child process, where a release that throws out of the unwinding ends
# the process in std::terminate: here that is a failed case, not a crashed run.
RELEASE_CHILD = r'''
import builtins, json, pathlib, sys, tempfile
import pytest
import sdl2
import comics
from comicfixtures import comic_env_fixture

case = json.loads(sys.argv[1])
assert sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO) == 0
win = sdl2.SDL_CreateWindow(b"release", 0, 0, 64, 64, sdl2.SDL_WINDOW_HIDDEN)
ren = sdl2.SDL_CreateRenderer(win, -1, sdl2.SDL_RENDERER_SOFTWARE)
fixture_patch, patch = pytest.MonkeyPatch(), pytest.MonkeyPatch()
fixture = comic_env_fixture(None, fixture_patch, ren, pathlib.Path(tempfile.mkdtemp()))
env = next(fixture)
ledger = env.ledger
env.open([(10, 10), tuple(case["page"])])
env.wait_decoder()
freed = ledger.freed_surfaces

free, raises = ledger.SDL_FreeSurface, list(case["free_raises"])
def free_then_raise(surf):
    free(surf)  # the surface is gone; only the call reports an error
    error = raises.pop(0) if raises else None
    if error:
        raise getattr(builtins, error)("from SDL_FreeSurface")
patch.setattr(ledger, "SDL_FreeSurface", free_then_raise, raising=False)
if case["fail"]:
    def fail(*args):
        raise RuntimeError("sdl failed")
    patch.setattr(ledger, case["fail"], fail, raising=False)
unraisable = []
sys.unraisablehook = lambda u: unraisable.append(type(u.exc_value).__name__)
log = len(comics.debug_lines)
try:
    env.pw._load_single_page_texture(env.ctx, 1, 1024, True)
    out = {"raised": None, "context": None}
except BaseException as e:
    out = {"raised": type(e).__name__, "context": type(e.__context__).__name__ if e.__context__ else None}
out["left_handled"] = repr(sys.exc_info()[1]) if sys.exc_info()[1] else None
patch.undo()
out.update(freed=ledger.freed_surfaces - freed,
           alive=len(ledger.surfaces), errors=ledger.errors, unraisable=unraisable,
           log=comics.debug_lines[log:], stored=1 in env.ctx.comic_page_textures)
next(fixture, None)  # closes the comic: every texture and surface released once
sdl2.SDL_DestroyRenderer(ren)
sdl2.SDL_DestroyWindow(win)
print(json.dumps(out))
'''

WIDE, NARROW = (3000, 100), (100, 100)  # a wide page holds two surfaces when scaled
INTERRUPT = "KeyboardInterrupt"
FAILED = ["Error loading page texture 1: sdl failed"]


@pytest.mark.parametrize("page,fail,free_raises,raised,context,unraisable,log", [
    # Another error unwinds; the first interrupt of a free replaces it once both are freed,
    # chained as a `finally` chains; a second one goes to the unraisable hook.
    (WIDE, "SDL_BlitScaled", [INTERRUPT], INTERRUPT, "RuntimeError", [], []),
    (WIDE, "SDL_BlitScaled", [None, INTERRUPT], INTERRUPT, "RuntimeError", [], []),
    (WIDE, "SDL_BlitScaled", [INTERRUPT, INTERRUPT], INTERRUPT, "RuntimeError", [INTERRUPT], []),
    (WIDE, "SDL_BlitScaled", ["SystemExit"], "SystemExit", "RuntimeError", [], []),
    (NARROW, "SDL_CreateTextureFromSurface", [INTERRUPT], INTERRUPT, "RuntimeError", [], []),
    # The interrupt of the free made in line unwinds; the scaled surface is freed after it.
    (WIDE, None, [INTERRUPT], INTERRUPT, None, [], []),
    (WIDE, None, [INTERRUPT, INTERRUPT], INTERRUPT, INTERRUPT, [], []),
    # An Exception of a free while another error unwinds is dropped, as before.
    (WIDE, "SDL_BlitScaled", ["ValueError", "ValueError"], None, None, [], FAILED),
    # An Exception of the free made in line is the load's error.
    (WIDE, None, ["ValueError"], None, None, [], ["Error loading page texture 1: from SDL_FreeSurface"]),
])
def test_an_error_freeing_a_surface_frees_the_rest_and_reaches_the_caller(
        page, fail, free_raises, raised, context, unraisable, log):
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.environ.get("QB_BUILD_DIR", os.path.join(here, "..", "..", "build"))
    path = [here, os.path.join(here, "..", "..", "standin"), os.path.join(build, "modules")]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(path))
    case = json.dumps({"page": page, "fail": fail, "free_raises": free_raises})
    r = subprocess.run([sys.executable, "-c", RELEASE_CHILD, case], env=env, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    out = json.loads(r.stdout.strip().splitlines()[-1])
    assert (out["raised"], out["context"]) == (raised, context)
    assert out["unraisable"] == unraisable and out["log"] == log
    assert out["left_handled"] is None  # the release leaves no error marked as handled
    # Each surface taken is freed exactly once, whatever the frees reported.
    assert out["freed"] == (2 if page == WIDE else 1)
    assert out["alive"] == 0 and out["errors"] == [] and not out["stored"]
