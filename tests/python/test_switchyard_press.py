"""The order in which a button press is tested: a pending flashcard deletion, START,
the quit confirmation, the format filter and the about screen take the press whole;
then the d-pad step; then the screen. The guards' own buttons, and the d-pad step on
every screen."""
import pytest

import constants
import storage
import switchyard
from switchyard_util import (A, ALL_STATES, B, BACK, DOWN, DPAD, LEFT, LS, RIGHT, RS, START, UP, X, Y, Calls,
                             leave_book_calls, make_ctx, press, release, route)

S = constants
FLAGS = {UP: "dpad_up_held", DOWN: "dpad_down_held", LEFT: "dpad_left_held", RIGHT: "dpad_right_held"}


@pytest.fixture
def calls(monkeypatch):
    return leave_book_calls(monkeypatch)


def changed(before, ctx):
    after = vars(ctx)
    return {k for k in after if k not in before or after[k] != before[k]}


# --- the guards ----------------------------------------------------------------------

@pytest.mark.parametrize("btn", [X, Y, LS, RS, BACK, *DPAD])
def test_a_pending_deletion_swallows_every_other_button(btn):
    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcard_delete_confirm={},
                   flashcards_list=[{"id": 1}, {"id": 2}])
    before = dict(vars(ctx))
    route(ctx, press(btn))
    assert changed(before, ctx) == set()


def test_a_pending_deletion_confirmed_cancelled_or_left_for_the_quit_dialog():
    # The real store, in the scratch root.
    ids = [storage.save_flashcard("t%d" % i, "Book", "", "Ch", 1, "/b.epub", i) for i in range(5)]
    cards = storage.load_flashcards()[-5:]
    try:
        ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcards_list=cards, flashcards_sel_idx=4,
                       flashcards_scroll_y=3, flashcard_modal_card=cards[1],
                       flashcard_modal_scroll=2, flashcard_delete_confirm=cards[4])
        route(ctx, press(B), ticks=77)
        assert ids[4] not in [c["id"] for c in storage.load_flashcards()]
        assert ctx.flashcards_list == storage.load_flashcards()
        assert ctx.flashcards_sel_idx == len(ctx.flashcards_list) - 1
        assert ctx.flashcards_scroll_y == 3
        assert ctx.flashcard_modal_card == cards[1] and ctx.flashcard_modal_scroll == 2
        assert ctx.flashcard_delete_confirm is None and ctx.needs_redraw
        assert (ctx.toast_message, ctx.toast_ticks) == ("Flashcard Deleted", 77)
        # The card the modal shows: the modal closes.
        ctx.flashcard_delete_confirm = ctx.flashcard_modal_card
        route(ctx, press(B))
        assert ctx.flashcard_modal_card is None and ctx.flashcard_modal_scroll == 0
        # Cancel keeps the card; START drops the deletion and asks about quitting.
        ctx.flashcard_delete_confirm = cards[0]
        ctx.needs_redraw = False
        route(ctx, press(A))
        assert ctx.flashcard_delete_confirm is None and ctx.needs_redraw
        assert cards[0]["id"] in [c["id"] for c in storage.load_flashcards()]
        ctx.flashcard_delete_confirm = cards[0]
        route(ctx, press(START))
        assert ctx.flashcard_delete_confirm is None
        assert (ctx.state, ctx.state_before_quit) == (S.STATE_QUIT_CONFIRM, S.STATE_FLASHCARDS)
        route(ctx, press(A))
        assert ctx.state == S.STATE_FLASHCARDS and ctx.flashcard_delete_confirm is None
    finally:
        for i in ids:
            storage.delete_flashcard(i)


def test_deleting_a_card_without_id_deletes_nothing_and_the_only_card_leaves_0(monkeypatch):
    c = Calls(monkeypatch)
    deleted = c.replace("delete_flashcard")
    c.replace("load_flashcards", [])
    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcards_list=[{"text": "x"}], flashcards_sel_idx=0,
                   flashcard_delete_confirm={"text": "x"})
    route(ctx, press(B))
    assert deleted.calls == [] and c.log == ["load_flashcards"]
    assert ctx.flashcards_list == [] and ctx.flashcards_sel_idx == 0


@pytest.mark.parametrize("state", [s for s in ALL_STATES if s != S.STATE_QUIT_CONFIRM])
def test_start_opens_and_closes_the_quit_confirmation_from_every_screen(state):
    ctx = make_ctx(state=state)
    route(ctx, press(START))
    assert (ctx.state, ctx.state_before_quit, ctx.needs_redraw) == (S.STATE_QUIT_CONFIRM, state, True)
    route(ctx, press(START))
    assert ctx.state == state
    route(ctx, press(START), press(BACK))
    assert ctx.state == state


@pytest.mark.parametrize("state", [S.STATE_QUIT_CONFIRM, S.STATE_ABOUT, S.STATE_FORMAT_FILTER])
def test_the_dialogs_take_every_press_and_set_no_held_flag_they_do_not_use(state, calls):
    for btn in (LEFT, RIGHT, X, Y, LS, RS) + ((UP, DOWN) if state != S.STATE_FORMAT_FILTER else ()):
        ctx = make_ctx(state=state, state_before_quit=S.STATE_READER)
        before = dict(vars(ctx))
        route(ctx, press(btn))
        assert changed(before, ctx) == set(), btn
    assert calls.log == []


def test_quit_confirmation_buttons(calls):
    ctx = make_ctx(state=S.STATE_QUIT_CONFIRM, state_before_quit=S.STATE_PAGE_SELECT)
    route(ctx, press(A))
    assert ctx.state == S.STATE_PAGE_SELECT and ctx.needs_redraw and calls.log == []
    ctx = make_ctx(state=S.STATE_QUIT_CONFIRM, state_before_quit=S.STATE_PAGE_SELECT)
    route(ctx, press(B))
    assert calls.log == ["save_comic_progress", "close_comic"]
    assert ctx.running is False and ctx.state == S.STATE_QUIT_CONFIRM and ctx.needs_redraw is False


def test_about_returns_to_the_library_and_start_passes_over_it():
    for btn in (A, B, BACK):
        ctx = make_ctx(state=S.STATE_ABOUT)
        route(ctx, press(btn))
        assert ctx.state == S.STATE_BROWSE and ctx.needs_redraw
    ctx = make_ctx(state=S.STATE_ABOUT)
    route(ctx, press(START), press(START))
    assert ctx.state == S.STATE_ABOUT


# --- the format filter ------------------------------------------------------------------

def test_format_filter_rows_wrap_and_set_the_held_flag(monkeypatch):
    monkeypatch.setattr(switchyard, "FORMAT_CATEGORIES", [{"id": "all"}] + [{"id": i} for i in "abcde"])
    ctx = make_ctx(state=S.STATE_FORMAT_FILTER, format_filter_sel_index=0, dpad_timer=9)
    route(ctx, press(UP))
    assert (ctx.format_filter_sel_index, ctx.dpad_up_held, ctx.dpad_timer) == (5, True, 1)
    route(ctx, release(UP), press(DOWN))
    assert (ctx.format_filter_sel_index, ctx.dpad_up_held, ctx.dpad_down_held) == (0, False, True)


def test_format_filter_toggles_rows_and_the_all_row(monkeypatch):
    c = Calls(monkeypatch)
    written = c.replace("write_format_filters")
    ids = list(constants.ALL_FORMAT_IDS)
    ctx = make_ctx(state=S.STATE_FORMAT_FILTER, active_format_filters=set(ids), format_filter_sel_index=0)
    route(ctx, press(B))
    assert ctx.active_format_filters == set()
    route(ctx, press(B))
    assert ctx.active_format_filters == set(ids)
    row = next(i for i, cat in enumerate(constants.FORMAT_CATEGORIES) if cat["id"] == "epub")
    ctx.format_filter_sel_index = row
    kept = ctx.active_format_filters
    route(ctx, press(B))
    assert ctx.active_format_filters is kept and "epub" not in kept
    route(ctx, press(B))
    assert "epub" in kept
    # The "all" row compares sizes only: a full-size set of other ids counts as all.
    ctx.active_format_filters = {"x%d" % i for i in range(len(ids))}
    ctx.format_filter_sel_index = 0
    route(ctx, press(B))
    assert ctx.active_format_filters == set()
    assert [a[0] for a, _ in written.calls] == [set(), set(ids), kept, kept, set()]


# --- the d-pad step on every screen -------------------------------------------------------

@pytest.mark.parametrize("state", [S.STATE_READER, S.STATE_COMIC_READER, S.STATE_IMAGE_VIEW])
@pytest.mark.parametrize("btn", DPAD)
def test_on_the_reading_screens_the_hold_is_recorded_before_the_screen_acts(state, btn):
    ctx = make_ctx(state=state, dpad_timer=7, dpad_horiz_timer=7, dpad_up_held=True)
    try:
        route(ctx, press(btn))
    except Exception:  # a bare context has no book for the screen to move in
        pass
    timer = "dpad_timer" if btn in (UP, DOWN) else "dpad_horiz_timer"
    assert getattr(ctx, FLAGS[btn]) is True and getattr(ctx, timer) == 1
    assert ctx.dpad_up_held is True  # the other flags stay as they were


def test_library_moves_use_the_list_items_and_the_view_mode():
    ctx = make_ctx(state=S.STATE_BROWSE, folders=[], files=["f%02d" % i for i in range(10)])
    ctx.current_path = ctx.library_root
    ctx.library_view_mode = "grid"
    ctx.sel_index = 1
    route(ctx, press(UP))
    assert (ctx.sel_index, ctx.scroll_y, ctx.needs_redraw) == (9, 8, True)
    ctx.library_view_mode = "list"
    route(ctx, press(RIGHT))
    assert (ctx.sel_index, ctx.scroll_y) == (9, 2)
    ctx.files = []
    ctx.invalidate_list_items()
    ctx.library_view_mode = "grid"
    ctx.needs_redraw = False
    route(ctx, press(DOWN))
    assert (ctx.sel_index, ctx.scroll_y, ctx.needs_redraw) == (9, 2, True)


def test_favourites_move_on_their_own_fields():
    ctx = make_ctx(state=S.STATE_FAVOURITES, fav_files=["/b%d.epub" % i for i in range(20)],
                   library_view_mode="list", sel_index=3, scroll_y=1)
    route(ctx, press(UP))
    assert (ctx.fav_sel_idx, ctx.fav_scroll_y, ctx.sel_index, ctx.scroll_y) == (19, 12, 3, 1)


def test_flashcards_list_and_modal(monkeypatch):
    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcards_list=[{"id": i} for i in range(6)])
    route(ctx, press(UP))
    assert (ctx.flashcards_sel_idx, ctx.flashcards_scroll_y) == (5, 2)
    empty = make_ctx(state=S.STATE_FLASHCARDS)
    before = dict(vars(empty))
    route(empty, press(DOWN))
    assert changed(before, empty) == {"dpad_down_held", "dpad_timer"}

    c = Calls(monkeypatch)
    c.replace("get_flashcard_modal_max_scroll", 3)
    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcard_modal_card={"id": 1}, flashcard_modal_scroll=0)
    route(ctx, press(UP))
    assert ctx.flashcard_modal_scroll == 0 and ctx.needs_redraw is False
    ctx.flashcard_modal_scroll = 2
    route(ctx, press(DOWN))
    assert ctx.flashcard_modal_scroll == 3 and ctx.needs_redraw
    ctx.needs_redraw = False
    route(ctx, press(DOWN), press(LEFT), press(RIGHT))
    assert ctx.flashcard_modal_scroll == 3 and ctx.needs_redraw is False
    assert ctx.flashcards_sel_idx == 0 and ctx.dpad_horiz_timer == 1
    assert c.log == ["get_flashcard_modal_max_scroll"] * 2


def test_table_of_contents_tabs_and_page_select():
    ctx = make_ctx(state=S.STATE_TOC, chapter_offsets=[("c", i) for i in range(25)], visible_items=10,
                   toc_sel_index=20, toc_scroll_y=15)
    route(ctx, press(RIGHT))
    assert (ctx.toc_sel_index, ctx.toc_scroll_y) == (24, 15)
    ctx.toc_tab = 1
    ctx.book_images = ["i%d" % i for i in range(10)]
    ctx.toc_img_sel_index = 7
    route(ctx, press(DOWN))
    assert (ctx.toc_img_sel_index, ctx.toc_sel_index) == (9, 24)
    ctx.book_images = []
    ctx.needs_redraw = False
    route(ctx, press(UP))
    assert ctx.toc_img_sel_index == 9 and ctx.needs_redraw
    for pages in ([], None):
        ps = make_ctx(state=S.STATE_PAGE_SELECT, book_pages=pages, page_select_temp=0)
        route(ps, press(DOWN), press(RIGHT))
        assert ps.page_select_temp == 0
    ps = make_ctx(state=S.STATE_PAGE_SELECT, book_pages=list(range(12)), page_select_temp=9)
    route(ps, press(DOWN))
    assert ps.page_select_temp == 11


def test_a_field_the_host_did_not_create_ends_the_frame():
    ctx = make_ctx(state=S.STATE_TOC)
    del ctx.toc_tab
    with pytest.raises(AttributeError):
        route(ctx, press(DOWN), press(START))
    assert ctx.dpad_down_held is True and ctx.state == S.STATE_TOC


# --- index fields of another number type keep the runtime's arithmetic ----------------

def test_float_selections_keep_their_type_as_the_same_python_lines_give_it(monkeypatch):
    c = Calls(monkeypatch)
    c.replace("write_library_view")
    c.replace("write_format_filters")
    c.replace("delete_flashcard")
    c.replace("load_flashcards", [{"id": i} for i in range(5)])
    monkeypatch.setattr(switchyard, "FORMAT_CATEGORIES", [{"id": i} for i in "abcdef"])

    def same(value, want):
        return value == want and type(value) is type(want)

    ctx = make_ctx(state=S.STATE_BROWSE, library_view_mode="list", sel_index=13.0)
    route(ctx, press(A))
    assert same(ctx.scroll_y, 8.0)  # (13.0 // 8) * 8
    route(ctx, press(A))
    assert same(ctx.scroll_y, 9.0)  # max(0, 13.0 - 4)

    ctx = make_ctx(state=S.STATE_FAVOURITES, library_view_mode="list", fav_sel_idx=13.0, fav_scroll_y=0)
    route(ctx, press(X))
    assert same(ctx.fav_scroll_y, 8.0)
    ctx.fav_scroll_y = 0
    route(ctx, press(X))
    assert same(ctx.fav_scroll_y, 6.0)  # max(0, 13.0 - 7)

    ctx = make_ctx(state=S.STATE_FORMAT_FILTER, format_filter_sel_index=0.0)
    route(ctx, press(UP))
    assert same(ctx.format_filter_sel_index, 5.0)  # (0.0 - 1) % 6

    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcard_delete_confirm={"id": 9}, flashcards_sel_idx=2.0)
    route(ctx, press(B))
    assert same(ctx.flashcards_sel_idx, 2.0)  # max(0, min(2.0, 4))
    ctx.flashcard_delete_confirm, ctx.flashcards_sel_idx = {"id": 9}, 7.0
    route(ctx, press(B))
    assert same(ctx.flashcards_sel_idx, 4)


def test_format_filter_with_no_rows_fails_as_the_modulo_does(monkeypatch):
    monkeypatch.setattr(switchyard, "FORMAT_CATEGORIES", [])
    ctx = make_ctx(state=S.STATE_FORMAT_FILTER, format_filter_sel_index=0)
    with pytest.raises(ZeroDivisionError) as want:
        (ctx.format_filter_sel_index + 1) % len(switchyard.FORMAT_CATEGORIES)
    with pytest.raises(ZeroDivisionError) as got:
        route(ctx, press(DOWN))
    assert str(got.value) == str(want.value)
    assert ctx.dpad_down_held is True and ctx.dpad_timer == 1


def test_an_empty_list_reads_no_selection(monkeypatch):
    # `len(items) > 0 and sel < len(items)`: the selection is not read for an empty list
    c = Calls(monkeypatch)
    toggled = c.replace("toggle_favourite")
    ctx = make_ctx(state=S.STATE_FAVOURITES, fav_files=[])
    del ctx.fav_sel_idx
    route(ctx, press(B), press(Y))
    assert toggled.calls == [] and not ctx.needs_redraw
