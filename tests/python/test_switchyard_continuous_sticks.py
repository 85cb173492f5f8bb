"""process_continuous_inputs, the sticks: the sample over every controller, the
direction latch, the text reader's timed steps and word cursor, the typography popup,
the image view, and the comic reader's smooth zoom, pan and strip scroll. Driven frame
by frame with explicit ticks on SDL virtual controllers; the real engines do the work."""

import pytest

import constants
import storage
import switchyard
from continuous_util import comic, frame, make_ctx, pads  # noqa: F401
from switchyard_util import reader_host
from pagewright_book_util import make_epub

pagewright = pytest.importorskip("pagewright")
panelworks = pytest.importorskip("panelworks")

FULL = 32767


class Recorded:
    """A context whose rotation hook records what the step hands it."""

    def __init__(self, ctx):
        self.calls = []
        real = ctx.rotate_reader_direction

        def rotate(dx, dy):
            self.calls.append((dx, dy))
            return real(dx, dy)
        ctx.rotate_reader_direction = rotate


# --- the stick sample -------------------------------------------------------------

@pytest.mark.parametrize("axes,left,right,lheld,rheld", [
    ([(-12000, 0, 0, 0), (12000, 0, 0, 0)], (-12000, 0), None, True, False),     # the first wins a tie
    ([(5000, 0, 0, 0), (-20000, 0, 0, 0)], (-20000, 0), None, True, False),
    ([(20000, 0, 0, 0), (0, -15000, 0, 0)], (20000, -15000), None, True, False),  # axes from two pads
    ([(0, -32768, 0, 0)], (0, -32768), None, True, False),
    ([(9999, -9999, 0, 0)], (9999, -9999), None, False, False),
    ([(0, 0, 0, 10000)], (0, 0), (0, 10000), False, True),
    ([(0, 0, 0, 0), (0, 0, -3000, 0), (0, 0, 2000, -12000)], (0, 0), (-3000, -12000), False, True),
    ([], (0, 0), None, False, False),
])
def test_sample_takes_each_axis_of_largest_magnitude(pads, axes, left, right, lheld, rheld):
    pads.add(len(axes))
    for i, a in enumerate(axes):
        pads.set(i, *a)
    ctx = make_ctx(pads, state=constants.STATE_COMIC_READER, last_zoom_ticks=5)
    rec = Recorded(ctx)
    frame(ctx, 1000)
    # in the comic reader the right stick (outside its dead zone) and the left stick go
    # through the rotation as sampled, then the held d-pad
    assert rec.calls == ([right] if right else []) + [left, (0, 0)]
    assert (ctx.left_axis_held, ctx.right_axis_held) == (lheld, rheld)
    if not right:
        assert ctx.last_zoom_ticks == 0


# --- the latch ----------------------------------------------------------------------

def library(pads, n=20, **fields):
    items = [{"name": "b%02d.epub" % i, "is_dir": False} for i in range(n)]
    ctx = make_ctx(pads, state=constants.STATE_BROWSE, **fields)
    ctx.get_list_items = lambda: items
    return ctx


def test_latch_engages_holds_and_releases_over_frames(pads):
    pads.add()
    ctx = library(pads, n=40)
    # stick positions frame by frame: below the engage radius, engaged down, held in
    # the hysteresis band, flicked up (no release between), then released
    script = [(0, 6000), (0, 8000), (0, 5000), (3000, 4100), (0, 20000), (0, -20000), (0, -4400), (0, -9000)]
    seen = []
    for t, (x, y) in enumerate(script):
        pads.set(0, lx=x, ly=y)
        frame(ctx, 1000 + 16 * t)
        seen.append((ctx.axis_dir_latch, ctx.sel_index))
    assert seen == [(None, 0), ("down", 1), ("down", 1), ("down", 1), ("down", 1), ("down", 1),
                    (None, 1), ("up", 0)]


def test_latched_stick_repeats_on_a_list_screen_from_counter_zero(pads):
    pads.add()
    ctx = library(pads, n=40)
    pads.set(0, ly=30000)
    moves = []
    for t in range(13):
        before = ctx.sel_index
        frame(ctx, 1000 + 16 * t)
        if ctx.sel_index != before:
            moves.append(t)
    assert moves == [0, 7, 9, 11, 12]
    pads.set(0)
    frame(ctx, 2000)
    assert (ctx.axis_dir_latch, ctx.dpad_timer) == (None, 0)


def test_comic_reader_clears_the_latch_and_takes_no_stick_step(pads):
    pads.add()
    pads.set(0, lx=0, ly=-30000)
    ctx = make_ctx(pads, state=constants.STATE_COMIC_READER, axis_dir_latch="up", reader_axis_step_count=3,
                   last_axis_scroll=7)
    frame(ctx, 1000)
    assert (ctx.axis_dir_latch, ctx.reader_axis_step_count, ctx.last_axis_scroll) == (None, 0, 7)


def test_about_screen_latches_but_takes_no_step(pads):
    pads.add()
    pads.set(0, lx=20000)
    ctx = make_ctx(pads, state=constants.STATE_ABOUT, reader_axis_step_count=2, last_axis_scroll=0)
    frame(ctx, 5000)
    assert (ctx.axis_dir_latch, ctx.reader_axis_step_count, ctx.last_axis_scroll) == ("right", 2, 0)


# --- the entry and its errors -------------------------------------------------------

def test_call_forms(pads):
    ctx = make_ctx(pads)
    assert switchyard.process_continuous_inputs(ctx=ctx, current_ticks=5) is None
    assert switchyard.process_continuous_inputs(ctx, current_ticks=6) is None
    before = dict(vars(ctx))
    for args, kw in [((ctx,), {}), ((ctx, 1, 2), {}), ((ctx, 1), {"x": 1}), ((ctx, 1), {"ctx": ctx}), ((), {})]:
        with pytest.raises(TypeError):
            switchyard.process_continuous_inputs(*args, **kw)
    assert vars(ctx) == before


def test_a_missing_field_ends_the_frame_where_it_is_read(pads):
    pads.add()
    ctx = make_ctx(pads, left_axis_held=False)
    del ctx.axis_dir_latch
    frame(ctx, 1000)  # at rest the latch is written before it is ever read
    assert ctx.axis_dir_latch is None
    del ctx.axis_dir_latch
    pads.set(0, lx=-20000)
    with pytest.raises(AttributeError, match="axis_dir_latch"):
        frame(ctx, 1016)
    assert ctx.left_axis_held is True  # written before the latch

    ctx = make_ctx(pads, sel_index=3, prev_sel_index=2, sel_time=0)
    del ctx.prev_fav_sel_idx
    with pytest.raises(AttributeError, match="prev_fav_sel_idx"):
        frame(ctx, 1032)
    assert (ctx.prev_sel_index, ctx.sel_time) == (3, 1032)


# --- the text reader ------------------------------------------------------------------

@pytest.fixture
def book(tmp_path, monkeypatch, ttf):
    """A real book opened in the text reader: 20 pt at 1.5 gives 30 px lines."""
    reader_host(tmp_path, monkeypatch)
    path = make_epub(tmp_path / "b.epub", [
        ("One", "<p>%s</p>" % "<br/>".join("line%d" % k for k in range(120))), ("Two", "<p>two</p>")])

    def open_book(**fields):
        ctx = make_ctx(None)
        assert pagewright.load_book(ctx, path) is True
        ctx.state = constants.STATE_READER
        for k, v in fields.items():
            setattr(ctx, k, v)
        return ctx
    return open_book


def hold(pads, ctx, ticks, **axes):
    """Holds the stick over frames at the given ticks; the ticks at which it stepped."""
    pads.set(0, **axes)
    steps = []
    for t in ticks:
        before = ctx.last_axis_scroll
        frame(ctx, t)
        if ctx.last_axis_scroll != before:
            steps.append(t)
    return steps


TICKS = list(range(1000, 3000, 50))


def test_reader_scroll_intervals(pads, book):
    pads.add()
    ctx = book(last_axis_scroll=0)
    ctx.controllers = list(pads.handles)
    steps = hold(pads, ctx, TICKS, ly=20000)
    # first at once, the second more than 550 ms later, then every 450 ms and a frame
    assert steps == [1000, 1600, 2100, 2600]
    assert ctx.reader_scroll_y == 4 and ctx.reader_axis_step_count == 4
    pads.set(0)
    frame(ctx, 3016)  # released
    assert ctx.reader_axis_step_count == 0
    # the next deflection waits 450 ms from the last step, strictly
    ctx.last_axis_scroll = 4000
    assert hold(pads, ctx, [4450, 4451, 4500], ly=-20000) == [4451]
    assert ctx.reader_scroll_y == 3


def test_popup_steps_at_its_own_intervals(pads, book):
    pads.add()
    ctx = book(last_axis_scroll=0, show_typography_popup=True, typography_sel_idx=0)
    ctx.controllers = list(pads.handles)
    steps = hold(pads, ctx, range(1000, 1800, 20), ly=-20000)
    assert steps == [1000, 1200, 1400, 1600]  # more than 240 ms once, then 180 ms
    assert ctx.typography_sel_idx == 3  # 0 -> 6 -> 5 -> 4 -> 3
    assert hold(pads, ctx, [1800], ly=20000) == []  # a switch of the latch needs a rest
    pads.set(0)
    frame(ctx, 1820)
    assert hold(pads, ctx, [1840, 1841], ly=20000) == [1841]  # 240 ms again after a rest
    assert ctx.typography_sel_idx == 4


@pytest.mark.parametrize("row,field,start,delta,want", [
    (0, "current_font_size", 59, 1, 60),
    (0, "current_font_size", 18, -1, 18),
    (1, "line_spacing_mult", 1.15, 1, 1.2),
    (1, "line_spacing_mult", 2.2, 1, 2.2),
    (1, "line_spacing_mult", 1.0, -1, 1.0),
    (2, "paragraph_spacing_mult", None, 1, 1.5),
    (3, "word_spacing_mult", 0.8, -1, 0.8),
    (3, "word_spacing_mult", 2.4, 1, 2.5),
    (4, "margin_side", 60, 1, 60),
    (4, "margin_side", 10, -1, 10),
    (5, "text_justify", None, -1, False),
])
def test_popup_rows_by_stick(pads, book, monkeypatch, row, field, start, delta, want):
    pads.add()
    ctx = book(last_axis_scroll=0, show_typography_popup=True, typography_sel_idx=row)
    ctx.controllers = list(pads.handles)
    if start is None:
        if hasattr(ctx, field):
            delattr(ctx, field)
    else:
        setattr(ctx, field, start)
    layouts = []
    real = pagewright.recalculate_layout

    def recalc(c, *a, **kw):
        layouts.append((a, kw))
        return real(c, *a, **kw)
    monkeypatch.setattr(switchyard, "recalculate_layout", recalc)
    assert hold(pads, ctx, [1000], lx=delta * 20000) == [1000]
    value = getattr(ctx, field)
    assert value == want and type(value) is type(want)
    if row <= 4:
        assert layouts == [((), {"only_metrics": row in (1, 2)})]
        assert ctx.line_height == max(16, int(ctx.current_font_size * ctx.line_spacing_mult))
    else:
        assert layouts == []
    assert ctx.needs_redraw is True


def test_popup_theme_row_wraps_and_is_stored(pads, book):
    pads.add()
    ctx = book(last_axis_scroll=0, show_typography_popup=True, typography_sel_idx=6, theme_idx=0)
    ctx.controllers = list(pads.handles)
    hold(pads, ctx, [1000], lx=-20000)
    assert ctx.theme_idx == len(constants.THEMES) - 1
    assert storage.load_setting("theme_idx") == ctx.theme_idx


@pytest.mark.parametrize("start,ly,want", [(0.0, -20000, 6.0), (6.0, 20000, 0.0), (True, -20000, 0)])
def test_popup_row_step_keeps_the_index_type(pads, start, ly, want):
    # (typography_sel_idx -+ 1) % 7 as the same line of Python: a float row stays a float
    pads.add()
    ctx = make_ctx(pads, state=constants.STATE_READER, show_typography_popup=True, reader_cursor_mode=False,
                   last_axis_scroll=0, typography_sel_idx=start)
    assert hold(pads, ctx, [1000], ly=ly) == [1000]
    assert ctx.typography_sel_idx == want and type(ctx.typography_sel_idx) is type(want)


LINES = ["a b c d e f g h", "", "", "x y z", "p q r s t u v w x y", "one"]


def cursor_ctx(pads, line, word, scroll=0, lines=LINES, drawn=12, per_page=14):
    ctx = make_ctx(pads, state=constants.STATE_READER, reader_cursor_mode=True, show_typography_popup=True,
                   last_axis_scroll=0, reader_lines=list(lines), cursor_line=line, cursor_word_idx=word,
                   reader_scroll_y=scroll, page_items_drawn=drawn, lines_per_page=per_page)
    ctx.get_line_words = lambda i: ctx.reader_lines[i].split()
    return ctx


@pytest.mark.parametrize("start,axes,want", [
    ((0, 6), {"ly": 20000}, (3, 2)),        # down over two blank lines onto 3 words
    ((3, 2), {"ly": 20000}, (4, 2)),
    ((4, 8), {"ly": 20000}, (5, 0)),
    ((4, 8), {"ly": -20000}, (3, 2)),
    ((3, 1), {"ly": -20000}, (0, 1)),
    ((0, 3), {"ly": -20000}, (0, 3)),       # first line: nothing moves
    ((3, 0), {"lx": -20000}, (0, 7)),       # left at word 0: last word of the line above
    ((3, 2), {"lx": -20000}, (3, 1)),
    ((0, 7), {"lx": 20000}, (3, 0)),        # right at the last word: word 0 below
    ((5, 0), {"lx": 20000}, (5, 0)),        # last line, last word
])
def test_word_cursor_moves(pads, start, axes, want):
    pads.add()
    ctx = cursor_ctx(pads, *start)
    pads.set(0, **axes)
    frame(ctx, 1000)
    assert (ctx.cursor_line, ctx.cursor_word_idx) == want
    assert ctx.needs_redraw is True and ctx.last_axis_scroll == 1000


@pytest.mark.parametrize("line,scroll,drawn,per_page,axes,want_line,want_scroll", [
    (51, 40, 12, 14, {"ly": 20000}, 52, 41),
    (53, 40, 0, 14, {"ly": 20000}, 54, 41),
    (40, 40, 12, 14, {"ly": -20000}, 39, 39),
    (40, 40, 12, 14, {"lx": -20000}, 39, 39),
    (51, 40, 12, 14, {"lx": 20000}, 52, 41),
])
def test_word_cursor_keeps_the_page_on_the_cursor(pads, line, scroll, drawn, per_page, axes, want_line,
                                                  want_scroll):
    pads.add()
    ctx = cursor_ctx(pads, line, 0, scroll, lines=["w"] * 80, drawn=drawn, per_page=per_page)
    pads.set(0, **axes)
    frame(ctx, 1000)
    assert (ctx.cursor_line, ctx.reader_scroll_y) == (want_line, want_scroll)


def test_reader_scroll_directions_reach_the_engine(pads, monkeypatch):
    pads.add()
    calls = []
    monkeypatch.setattr(switchyard, "handle_reader_direction", lambda *a: calls.append(a[1:]))
    ctx = make_ctx(pads, state=constants.STATE_READER, last_axis_scroll=0)
    for i, axes in enumerate([{"ly": -20000}, {"ly": 20000}, {"lx": -20000}, {"lx": 20000}]):
        pads.set(0)
        frame(ctx, 10000 * i + 1000)
        pads.set(0, **axes)
        frame(ctx, 10000 * i + 1001)
    assert calls == [(0, -1), (0, 1), (-1, 0), (1, 0)]


# --- the image view ---------------------------------------------------------------------

def test_image_pan_by_stick(pads):
    pads.add()
    ctx = make_ctx(pads, state=constants.STATE_IMAGE_VIEW, image_zoom=1.5, image_pan_y=0, last_axis_scroll=0)
    assert hold(pads, ctx, range(1000, 1700, 100), ly=-20000) == [1000, 1400]  # more than 300 ms
    frame(ctx, 1800)
    assert ctx.image_pan_y == -45
    ctx.image_zoom = -1.0
    assert hold(pads, ctx, [3000], lx=20000) == []
    assert ctx.image_pan_x == 0


# --- the comic reader ---------------------------------------------------------------------

def test_stick_zoom_time_steps(pads, comic):
    pads.add()
    ctx = comic([(400, 600)] * 3, pads=pads)
    want = 1.0
    pads.set(0, ry=-FULL - 1)
    for t, dt in [(1000, 0.016), (1020, 0.02), (1170, 0.016), (1170, 0.016), (1260, 0.09)]:
        frame(ctx, t)
        want = want * (1.0 + 0.65 * dt)
        assert ctx.comic_zoom_level == want and ctx.last_zoom_ticks == t
    pads.set(0, ry=12000)  # at the threshold: no speed, yet stamped
    frame(ctx, 1280)
    assert ctx.comic_zoom_level == want and ctx.last_zoom_ticks == 1280
    pads.set(0, rx=20000, ry=20000)  # a diagonal does not zoom
    frame(ctx, 1300)
    assert ctx.last_zoom_ticks == 0
    pads.set(0, rx=4000, ry=-8000)  # dead zone, in any state
    ctx.state, ctx.last_zoom_ticks = constants.STATE_BROWSE, 5
    ctx.get_list_items = lambda: []
    frame(ctx, 1320)
    assert ctx.last_zoom_ticks == 0


def test_stick_zoom_out_snaps_to_fit(pads, comic):
    pads.add()
    ctx = comic([(400, 600)], pads=pads)
    panelworks.adjust_comic_zoom(ctx, 1.002, *ctx.get_reader_view_size())
    pads.set(0, ry=FULL)
    frame(ctx, 1000)
    assert ctx.comic_zoom_level == 1.0


def test_held_zoom_button_waits_180_ms_then_steps_with_the_frame_time(pads, comic):
    pads.add()
    ctx = comic([(400, 600)], pads=pads)
    # the router's press: flag, start and stamp, one step of its own
    ctx.comic_zoom_in_held, ctx.comic_zoom_in_start, ctx.last_btn_zoom_ticks = True, 2000, 2000
    start_zoom = ctx.comic_zoom_level
    for t in (2016, 2150, 2179):
        frame(ctx, t)
        assert ctx.comic_zoom_level == start_zoom and ctx.last_btn_zoom_ticks == t
    frame(ctx, 2180)
    want = 1.0 * (1.0 + 0.65 * 0.001)
    assert ctx.comic_zoom_level == want
    # both buttons: in wins, timed from its press
    ctx.comic_zoom_out_held, ctx.comic_zoom_out_start = True, 100
    frame(ctx, 2200)
    want *= 1.0 + 0.65 * 0.02
    assert ctx.comic_zoom_level == want
    # stick and button in one frame: two steps, the button's from the stick's result
    pads.set(0, ry=-FULL)
    frame(ctx, 2216)
    stick = want * (1.0 + 0.65 * 0.016)
    assert ctx.comic_zoom_level == stick * (1.0 + 0.65 * 0.016)
    ctx.comic_zoom_in_held = ctx.comic_zoom_out_held = False
    pads.set(0)
    frame(ctx, 2232)
    assert ctx.last_btn_zoom_ticks == 0
    # leaving the reader with a flag still up changes nothing
    ctx.comic_zoom_in_held, ctx.last_btn_zoom_ticks = True, 77
    ctx.state = constants.STATE_ABOUT
    frame(ctx, 2248)
    assert ctx.last_btn_zoom_ticks == 77


def test_single_page_pan_speeds_and_cap(pads, comic):
    pads.add()
    ctx = comic([(400, 600)] * 2, pads=pads)
    panelworks.adjust_comic_zoom(ctx, 2.0, *ctx.get_reader_view_size())
    steps = []
    pads.set(0, lx=FULL)
    for t in (1000, 1050, 1090, 1190):
        before = ctx.comic_pan_fx
        frame(ctx, t)
        steps.append(round(ctx.comic_pan_fx - before, 6))
    assert steps == [10.4, 25.0, 25.0, 10.4]
    assert ctx.needs_redraw is True and ctx.last_pan_ticks == 1190
    pads.set(0, lx=12000)
    before = ctx.comic_pan_fx
    frame(ctx, 1206)
    assert round(ctx.comic_pan_fx - before, 6) == 1.6
    pads.set(0, lx=11999)  # outside the dead zone, below the motion threshold
    before = ctx.comic_pan_fx
    frame(ctx, 1222)
    assert ctx.comic_pan_fx == before and ctx.last_pan_ticks == 1222 and ctx.left_axis_held is True
    pads.set(0, lx=9999, ly=-9999)
    ctx.needs_redraw = False
    frame(ctx, 1238)
    assert (ctx.last_pan_ticks, ctx.left_axis_held, ctx.needs_redraw) == (0, False, False)


def test_pan_swallowed_by_the_clamp_asks_no_redraw(pads, comic):
    pads.add()
    ctx = comic([(400, 600)], pads=pads)
    panelworks.adjust_comic_zoom(ctx, 2.0, *ctx.get_reader_view_size())
    pads.set(0, lx=-FULL)
    for t in range(1000, 3000, 16):
        frame(ctx, t)
    assert ctx.comic_pan_x == 0
    ctx.needs_redraw = False
    frame(ctx, 3000)
    assert ctx.needs_redraw is False


def test_webtoon_strip_scroll_and_sideways_pan(pads, comic):
    pads.add()
    ctx = comic([(400, 600)] * 12, mode=1, pads=pads)
    pads.set(0, ly=FULL)
    deltas = []
    for t in (1000, 1030, 1046):
        before = ctx.comic_scroll_y
        frame(ctx, t)
        deltas.append(round(ctx.comic_scroll_y - before, 6))
    assert deltas == [15.36, 25.0, 15.36]
    # at zoom 1.0 no sideways pan; at 1.5 both move in one frame with one dt
    pads.set(0, lx=FULL)
    before = ctx.comic_pan_fx
    frame(ctx, 1062)
    assert ctx.comic_pan_fx == before
    panelworks.adjust_comic_zoom(ctx, 1.5, *ctx.get_reader_view_size())
    pads.set(0, lx=FULL, ly=FULL)
    fx, sy = ctx.comic_pan_fx, ctx.comic_scroll_y
    frame(ctx, 1078)
    assert round(ctx.comic_pan_fx - fx, 6) == 10.4 and round(ctx.comic_scroll_y - sy, 6) == 15.36
