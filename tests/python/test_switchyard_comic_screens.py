"""The comic reader and the page select through real controller events, on real CBZ
comics opened by the comic reader engine; and the switch of a Kindle-format book
between text and comic reading, both ways."""
import pytest
import sdl2

import constants
import epub
import pagewright
import storage
import switchyard
from comicfixtures import comic_env_fixture, page_png
from pagewright_book_util import make_epub, paragraphs
from switchyard_pad import Pad
from switchyard_util import A, B, BACK, DOWN, LEFT, LS, RIGHT, RS, UP, X, Y, reader_host

comic_env = pytest.fixture(comic_env_fixture)

L2 = sdl2.SDL_CONTROLLER_AXIS_TRIGGERLEFT
R2 = sdl2.SDL_CONTROLLER_AXIS_TRIGGERRIGHT
COMIC, PAGE_SELECT = constants.STATE_COMIC_READER, constants.STATE_PAGE_SELECT
TALL = [(400, 600)] * 6


@pytest.fixture
def reader(comic_env):
    """The comic reader on a six-page comic, with a controller plugged in."""
    env = comic_env
    env.path, ok = env.open(TALL)
    assert ok
    env.ctx.state = COMIC
    env.ctx.needs_redraw = False
    env.pad = Pad(env.ctx)
    yield env
    env.pad.close()


def test_single_page_turns_stop_at_both_ends(reader):
    ctx, p = reader.ctx, reader.pad
    p.tap(ctx, LS)
    assert (ctx.current_page_idx, ctx.needs_redraw) == (0, False)
    ctx.comic_pan_x, ctx.comic_pan_y, ctx.comic_pan_fy = 40, 90, 3.5
    p.tap(ctx, RS)
    assert (ctx.current_page_idx, ctx.comic_pan_x, ctx.comic_pan_y, ctx.comic_pan_fy) == (1, 40, 0, 0.0)
    assert ctx.needs_redraw is True
    for _ in range(8):
        p.tap(ctx, RS)
    assert ctx.current_page_idx == 5
    ctx.needs_redraw = False
    p.tap(ctx, RS)
    assert (ctx.current_page_idx, ctx.needs_redraw) == (5, False)
    p.tap(ctx, LS)
    assert ctx.current_page_idx == 4
    # Pages turned by the shoulders leave the held page-turn's clock alone.
    assert getattr(ctx, "last_comic_page_turn", 0) == 0


@pytest.mark.parametrize("zoom,pans", [(-1.0, False), (1.0, False), (1.005, False), (1.006, True), (2.0, True)])
def test_the_dpad_turns_a_page_that_fits_and_pans_a_wider_one(reader, zoom, pans):
    ctx, p = reader.ctx, reader.pad
    ctx.current_page_idx = 2
    ctx.comic_zoom_level = zoom
    p.down(ctx, RIGHT, ticks=5000)
    assert ctx.dpad_right_held is True and ctx.dpad_horiz_timer == 1
    if pans:
        assert ctx.current_page_idx == 2 and ctx.comic_pan_x != 0
        assert getattr(ctx, "last_comic_page_turn", 0) == 0
    else:
        assert ctx.current_page_idx == 3 and ctx.last_comic_page_turn == 5000
    assert ctx.needs_redraw is True
    p.up(ctx, RIGHT)
    p.down(ctx, LEFT, ticks=6000)
    assert ctx.current_page_idx == 2 if not pans else ctx.comic_pan_x == 0


def test_the_dpad_follows_the_view_rotation(reader):
    ctx, p = reader.ctx, reader.pad
    p.tap(ctx, UP, DOWN)  # vertical on screen: nothing on the press
    assert (ctx.current_page_idx, ctx.needs_redraw) == (0, False)
    assert ctx.dpad_timer == 1
    ctx.reader_rotation_idx = 1  # a quarter turn: down points to the next page
    p.tap(ctx, DOWN)
    assert ctx.current_page_idx == 1
    p.tap(ctx, UP)
    assert ctx.current_page_idx == 0
    ctx.needs_redraw = False
    p.tap(ctx, LEFT, RIGHT)
    assert (ctx.current_page_idx, ctx.needs_redraw) == (0, False)


def test_zoom_buttons_start_a_held_zoom_with_one_step(reader):
    ctx, p = reader.ctx, reader.pad
    p.down(ctx, X, ticks=700)
    assert (ctx.comic_zoom_in_held, ctx.comic_zoom_in_start, ctx.last_btn_zoom_ticks) == (True, 700, 700)
    assert ctx.comic_zoom_level == pytest.approx(1.08)
    p.up(ctx, X)
    assert ctx.comic_zoom_in_held is False
    p.tap(ctx, X)
    assert ctx.comic_zoom_level == pytest.approx(1.08 * 1.08)
    p.down(ctx, A, ticks=900)
    assert (ctx.comic_zoom_out_held, ctx.comic_zoom_out_start, ctx.last_btn_zoom_ticks) == (True, 900, 900)
    assert ctx.comic_zoom_level == pytest.approx(1.08)
    p.up(ctx, A)
    p.tap(ctx, A)  # 1.08 / 1.08 lands within 0.001 of 1.0: exactly 1.0
    assert ctx.comic_zoom_level == 1.0
    ctx.comic_zoom_level = 1.081
    p.tap(ctx, A)
    assert ctx.comic_zoom_level == 1.0


def test_hud_rotation_and_the_way_back_to_the_library(reader):
    ctx, p = reader.ctx, reader.pad
    p.tap(ctx, B)
    assert ctx.show_comic_hud is False and ctx.needs_redraw is True
    p.tap(ctx, Y, ticks=4321)
    assert ctx.reader_rotation_idx == 1 and ctx.toast_ticks == 4321
    p.tap(ctx, RS, RS)
    p.tap(ctx, BACK)
    assert ctx.state == constants.STATE_BROWSE
    assert ctx.comic_page_textures == {} and not reader.ledger.textures and not reader.ledger.errors
    assert storage.load_save(reader.path)["scroll_y"] == 2


def test_webtoon_mode_scrolls_jumps_and_pans(reader):
    ctx, p = reader.ctx, reader.pad
    ctx.current_page_idx = 1
    p.trigger(ctx, R2, 20000)
    assert (ctx.comic_mode, ctx.comic_zoom_level, ctx.toasts[-1]) == (1, 1.0, "Mode: Webtoon Scroll")
    vw, vh = ctx.get_reader_view_size()
    top = float(reader.pw.get_page_cum_y(ctx, 1, vw))
    assert ctx.comic_scroll_y == top == ctx.last_comic_scroll_y and type(ctx.comic_scroll_y) is float
    p.tap(ctx, RS)
    assert ctx.comic_scroll_y == top + (vh - 60)
    p.tap(ctx, LS)
    assert ctx.comic_scroll_y == top
    p.down(ctx, RIGHT, ticks=8000)
    assert ctx.current_page_idx == 2 and ctx.last_comic_page_turn == 8000
    assert ctx.comic_scroll_y == float(reader.pw.get_page_cum_y(ctx, 2, vw))
    p.up(ctx, RIGHT)
    ctx.comic_zoom_level = 1.5
    p.tap(ctx, RIGHT, ticks=9000)
    assert ctx.current_page_idx == 2 and ctx.comic_pan_x != 0 and ctx.last_comic_page_turn == 8000
    scroll = ctx.comic_scroll_y
    p.trigger(ctx, R2, 0)
    p.trigger(ctx, R2, 30000)
    assert (ctx.comic_mode, ctx.comic_zoom_level, ctx.comic_pan_x, ctx.toasts[-1]) == \
        (0, -1.0, 0, "Mode: Single Page")
    assert ctx.comic_scroll_y == scroll


def test_one_dpad_tap_turns_one_page_with_the_held_step_after_it(reader):
    """The press counts as the held rule's first firing: the held step of the same
    frame, which sees the counter at 1, must not turn a second page."""
    ctx, p = reader.ctx, reader.pad
    p.down(ctx, RIGHT, ticks=10000)
    assert ctx.current_page_idx == 1
    assert ctx.last_comic_page_turn == 10000 and ctx.dpad_horiz_timer == 1
    step = getattr(switchyard, "process_continuous_inputs", None)
    if step is not None:
        step(ctx, 10000)
        assert ctx.current_page_idx == 1


def test_page_select_opens_and_closes_on_the_triggers(reader):
    ctx, p = reader.ctx, reader.pad
    ctx.current_page_idx = 3
    p.down(ctx, DOWN)
    p.trigger(ctx, L2, 20000)
    assert (ctx.state, ctx.page_select_temp, ctx.dpad_timer, ctx.dpad_horiz_timer) == (PAGE_SELECT, 3, 0, 0)
    assert (ctx.dpad_down_held, ctx.l2_pressed) == (False, True)
    p.trigger(ctx, L2, 25000)  # held: nothing
    assert ctx.state == PAGE_SELECT
    p.trigger(ctx, L2, 7999)
    assert (ctx.l2_pressed, ctx.r2_pressed) == (False, False)
    p.trigger(ctx, L2, 16001)
    assert (ctx.state, ctx.l2_pressed, ctx.r2_pressed) == (COMIC, True, True)
    assert ctx.comic_thumb_manager.calls[-1] == "cancel_pending"
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, L2, 20000)
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, R2, 20000)  # R2 goes back too
    assert ctx.state == COMIC and ctx.current_page_idx == 3


def test_page_select_by_ones_and_tens_then_jump_cancel_and_leave(comic_env):
    env = comic_env
    env.path, _ = env.open([(60, 90)] * 25)
    ctx = env.ctx
    ctx.state = COMIC
    p = Pad(ctx)
    try:
        p.trigger(ctx, L2, 20000)
        p.tap(ctx, RIGHT, RIGHT)
        assert ctx.page_select_temp == 2
        p.tap(ctx, DOWN)
        assert ctx.page_select_temp == 7
        ctx.page_select_temp = 18
        p.tap(ctx, RS)
        assert ctx.page_select_temp == 24
        p.tap(ctx, LS)
        assert ctx.page_select_temp == 14
        ctx.page_select_temp = 4
        p.tap(ctx, LS)
        assert ctx.page_select_temp == 0
        p.tap(ctx, RS, RS)
        p.tap(ctx, X)  # back to the page shown
        assert ctx.page_select_temp == 0 and ctx.state == PAGE_SELECT
        p.tap(ctx, RS)
        p.tap(ctx, A)  # back without the jump
        assert (ctx.state, ctx.current_page_idx, ctx.page_select_temp) == (COMIC, 0, 10)
        p.trigger(ctx, L2, 0)
        p.trigger(ctx, L2, 20000)
        p.tap(ctx, RS, RIGHT, B)
        assert (ctx.state, ctx.current_page_idx) == (COMIC, 11)
        assert 11 in ctx.comic_page_textures  # decoded at once
        p.trigger(ctx, L2, 0)
        p.trigger(ctx, L2, 20000)
        ctx.needs_redraw = False
        p.tap(ctx, Y)  # a CBZ does not switch to text
        assert ctx.needs_redraw is False and ctx.state == PAGE_SELECT
        p.tap(ctx, BACK)
        assert ctx.state == constants.STATE_BROWSE and ctx.comic_page_textures == {}
        assert storage.load_save(env.path)["scroll_y"] == 11
        # With no pages the upper bound is page 0.
        ctx.state, ctx.page_select_temp, ctx.book_pages = PAGE_SELECT, 3, []
        p.tap(ctx, RS)
        assert ctx.page_select_temp == 0
    finally:
        p.close()


# --- a Kindle-format book, read as text or as a comic ---------------------------------

@pytest.fixture
def kindle(comic_env, monkeypatch, tmp_path, ttf):
    """Book.AZW3, read as text by the host's parser (here its EPUB reader) and as a
    comic from its pictures."""
    reader_host(tmp_path, monkeypatch)
    images = {"p%d.png" % i: page_png(300, 450, i) for i in range(4)}
    path = make_epub(tmp_path / "Book.AZW3", [("One", paragraphs(30, 40)), ("Two", paragraphs(30, 5))],
                     images=images)
    env = comic_env
    env.kindle = path
    env.read_as_text = lambda: monkeypatch.setattr(pagewright, "get_parser", lambda p: epub.EpubParser())
    return env


def test_a_kindle_book_goes_from_text_to_comic_and_back(kindle):
    env = kindle
    ctx = env.ctx
    env.read_as_text()
    assert pagewright.load_book(ctx, env.kindle) is True
    ctx.state = constants.STATE_READER
    p = Pad(ctx)
    try:
        p.tap(ctx, DOWN)
        p.trigger(ctx, L2, 20000)
        p.tap(ctx, Y)
        assert (ctx.state, ctx.toasts[-1]) == (COMIC, "Switched to Comic Mode")
        # The comic opens at the saved position, which the text reader has just
        # written as its line: line 1 is page 1.
        assert len(ctx.book_pages) == 4 and ctx.current_page_idx == 1
        rec = storage.load_save(env.kindle)
        assert (rec["reader_mode"], rec["scroll_y"]) == ("comic", 1)
        p.tap(ctx, RS)
        p.trigger(ctx, L2, 0)
        p.trigger(ctx, L2, 20000)
        p.tap(ctx, Y)
        assert (ctx.state, ctx.toasts[-1]) == (constants.STATE_READER, "Switched to Text Mode")
        assert ctx.comic_page_textures == {} and not env.ledger.textures
        assert ctx.comic_thumb_manager.calls[-1] == "cancel_pending"
        rec = storage.load_save(env.kindle)
        assert (rec["reader_mode"], rec["scroll_y"], rec["font_size"]) == \
            ("text", ctx.reader_scroll_y, ctx.current_font_size)
        assert ctx.reader_lines and ctx.current_filepath == env.kindle
    finally:
        p.close()


def test_a_kindle_book_that_cannot_switch_stays_where_it_was(kindle, tmp_path):
    env = kindle
    ctx = env.ctx
    # No text parser for it: back to the comic, at its page.
    assert env.pw.load_comic_book(ctx, env.kindle)
    ctx.state = COMIC
    p = Pad(ctx)
    try:
        p.tap(ctx, RS)
        p.trigger(ctx, L2, 20000)
        p.tap(ctx, Y)
        assert (ctx.state, ctx.toasts[-1]) == (COMIC, "Cannot read as text")
        assert len(ctx.book_pages) == 4 and ctx.current_page_idx == 1
        # A Kindle text without pictures stays on the table of contents.
        env.read_as_text()
        plain = make_epub(tmp_path / "plain.mobi", [("One", "<p>words only</p>")])
        assert pagewright.load_book(ctx, plain) is True
        ctx.state = constants.STATE_TOC
        p.tap(ctx, Y)
        assert (ctx.state, ctx.toasts[-1]) == (constants.STATE_TOC, "No comic pages found")
        assert ctx.current_filepath == plain
    finally:
        p.close()
