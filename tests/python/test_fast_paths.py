"""The per-frame and per-turn entry points on the fast glue: bad calls raise the
dispatcher's own TypeError text, and the module's operations, SDL's tick counter and
the page walks they call through module globals are the ones bound there now."""
import types

import pytest

import comicfixtures
import pagewright
import panelworks
from pagewright_book_util import Recorder


comic_env = pytest.fixture(comicfixtures.comic_env_fixture)


SIGNATURES = [
    (panelworks.ensure_comic_page_texture, "(ctx: object) -> object"),
    (panelworks._load_single_page_texture,
     "(ctx: object, p_idx: object, reader_w: object, allow_sync_decode: object = False) -> object"),
    (panelworks.get_comic_cum_heights, "(ctx: object, reader_w: object) -> object"),
    (pagewright.compute_page_forward, "(ctx: object, start_idx: object) -> object"),
    (pagewright.compute_page_backward, "(ctx: object, current_start_idx: object) -> object"),
    (pagewright.handle_reader_direction, "(ctx: object, dx: object, dy: object) -> object"),
]


@pytest.mark.parametrize("fn,sig", SIGNATURES)
def test_bad_calls_raise_the_dispatchers_text(fn, sig):
    head = "%s(): incompatible function arguments. The following argument types are supported:\n    1. %s\n\n" % (
        fn.__name__, sig)
    for args, kw, invoked in [((), {}, "Invoked with: "),
                              ((1, 2, 3, 4, 5), {}, "Invoked with: 1, 2, 3, 4, 5"),
                              ((1,), {"ctx": 2, "zz": "q"}, "Invoked with: 1; kwargs: ctx=2, zz='q'")]:
        with pytest.raises(TypeError) as e:
            fn(*args, **kw)
        assert str(e.value) == head + invoked


def test_the_frame_calls_the_operations_its_globals_hold_now(comic_env, monkeypatch):
    env = comic_env
    env.open([(60, 90)] * 8)
    env.frame()
    seen = Recorder(None)
    with pytest.MonkeyPatch.context() as mp:  # the fixture's own replacements stay
        mp.setattr(panelworks, "_load_single_page_texture", seen)
        env.ctx.current_page_idx = 6  # pages 7 and on are not resident
        env.pw.ensure_comic_page_texture(env.ctx)
    assert seen.calls[0] == ((env.ctx, 6, 1024), {"allow_sync_decode": True})
    assert all(kw == {"allow_sync_decode": False} for _, kw in seen.calls[1:])

    env.ctx.comic_mode = 1
    tops = Recorder(lambda ctx, w: [0, 100, 200, 300, 400, 500, 600, 700, 800])
    monkeypatch.setattr(panelworks, "get_comic_cum_heights", tops)
    env.ctx.comic_scroll_y = 250.0
    env.frame()
    assert tops.calls == [((env.ctx, 1024), {})]
    assert env.ctx.current_page_idx == 2


class _Lines:
    def __init__(self, n):
        self.reader_lines = ["line %d" % i for i in range(n)]
        self.reader_scroll_y = 5
        self.current_ch_idx = 0
        self.raw_chapters = [("Only", "")]
        self.line_height = 30
        self.toasts = []

    def rotate_reader_direction(self, dx, dy):
        return dx, dy

    def get_reader_view_size(self):
        return (600, 768)

    def set_toast(self, text, ticks):
        self.toasts.append((text, ticks))


def test_page_turns_call_the_page_walks_their_globals_hold_now(monkeypatch):
    ctx = _Lines(100)
    fwd, back = Recorder(lambda c, s: s + 7), Recorder(lambda c, s: s - 3)
    monkeypatch.setattr(pagewright, "compute_page_forward", fwd)
    monkeypatch.setattr(pagewright, "compute_page_backward", back)
    pagewright.handle_reader_direction(ctx, 1, 0)
    assert (fwd.calls, ctx.reader_scroll_y) == ([((ctx, 5), {})], 12)
    pagewright.handle_reader_direction(ctx, -1, 0)
    assert (back.calls, ctx.reader_scroll_y) == ([((ctx, 12), {})], 9)
    monkeypatch.undo()
    pagewright.handle_reader_direction(ctx, 1, 0)
    assert ctx.reader_scroll_y == 9 + 22  # the module's own walk: 22 lines of 30 px fit 663 px


@pytest.mark.parametrize("binding", ["replaced", "absent", "none"])
def test_the_toast_takes_the_tick_count_of_whatever_sdl2_holds(monkeypatch, binding):
    ctx = _Lines(3)
    ctx.raw_chapters = [("One", ""), ("Two", "")]
    ctx.reader_scroll_y = 2
    calls = []
    fake = types.SimpleNamespace()
    if binding == "replaced":
        fake.SDL_GetTicks = lambda: calls.append(1) or 4242
    elif binding == "none":
        fake.SDL_GetTicks = None
    monkeypatch.setattr(pagewright, "sdl2", fake)
    monkeypatch.setattr(pagewright, "load_chapter_layout", lambda c, i, start_at_end=False: None)
    pagewright.handle_reader_direction(ctx, 0, 1)
    want = 4242 if binding == "replaced" else 0
    assert ctx.toasts == [("Chương 2: Two", want)] and len(calls) == (binding == "replaced")


class _PropertyLines(_Lines):
    """The same fields behind properties: every read and write is Python code."""

    def __init__(self, n):
        self._lines = None
        self._scroll = 0
        super().__init__(n)

    reader_lines = property(lambda self: self._lines, lambda self, v: setattr(self, "_lines", v))
    reader_scroll_y = property(lambda self: self._scroll, lambda self, v: setattr(self, "_scroll", v))


LINE_STEPS = [  # (blank lines, start, dy, where the step ends)
    ({6, 7}, 5, 1, 8),          # past blank lines
    ({6, 7, 8, 9}, 5, 1, 9),    # never beyond the last item, blank or not
    ({3, 4}, 5, -1, 2),
    ({0, 1, 2, 3, 4}, 5, -1, 0),
    (set(), 9, 1, 9),           # the last line: the chapter would end (one chapter only)
    (set(), 0, -1, 0),
    (set(), 4, 2, 5),           # any size of step is one line
    (set(), 4, -7, 3),
]


@pytest.mark.parametrize("make", [_Lines, _PropertyLines], ids=["plain fields", "properties"])
@pytest.mark.parametrize("as_tuple", [False, True], ids=["list", "tuple"])
@pytest.mark.parametrize("blanks,start,dy,end", LINE_STEPS)
def test_a_line_step_ends_alike_on_any_form_of_context(make, as_tuple, blanks, start, dy, end):
    ctx = make(10)
    lines = ["" if i in blanks else "line %d" % i for i in range(10)]
    ctx.reader_lines = tuple(lines) if as_tuple else lines
    ctx.reader_scroll_y = start
    pagewright.handle_reader_direction(ctx, 0, dy)
    assert ctx.reader_scroll_y == end and ctx.toasts == []


def test_a_replaced_tick_counter_runs_on_every_line_step_before_the_position_is_read(monkeypatch):
    ctx = _Lines(40)
    calls = []

    def ticks():  # a host's counter that moves the reader as it runs
        calls.append(ctx.reader_scroll_y)
        ctx.reader_scroll_y = 20
        return 7
    monkeypatch.setattr(pagewright, "sdl2", types.SimpleNamespace(SDL_GetTicks=ticks))
    pagewright.handle_reader_direction(ctx, 0, 1)
    pagewright.handle_reader_direction(ctx, 0, -1)
    assert calls == [5, 21] and ctx.reader_scroll_y == 19
