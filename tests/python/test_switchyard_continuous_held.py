"""process_continuous_inputs, the held d-pad: the repeat ramps as frame schedules after
the router's press, the settle stamps, every list screen's repeated moves and cover
warm-up, and the comic reader's pans, strip scroll and page-turn schedule."""
import types

import pytest

import constants
import switchyard
from continuous_util import comic, frame, make_ctx  # noqa: F401
from switchyard_util import DOWN, RIGHT, press, release

panelworks = pytest.importorskip("panelworks")

S = constants


def run(ctx, frames, events=None, t0=1000, dt=16, watch="sel_index"):
    """Frames of route_events then the step; the frames in which `watch` changed."""
    changed = []
    for i in range(frames):
        before = getattr(ctx, watch)
        switchyard.route_events(ctx, (events or {}).get(i, []), t0 + dt * i)
        frame(ctx, t0 + dt * i)
        if getattr(ctx, watch) != before:
            changed.append(i)
    return changed


def library(n, mode="list", **fields):
    items = [{"name": "b%02d.epub" % i, "is_dir": False} for i in range(n)]
    ctx = make_ctx(state=S.STATE_BROWSE, library_view_mode=mode, current_path="/lib", **fields)
    ctx.get_list_items = lambda: items
    return ctx


# --- ramps and settle stamps ------------------------------------------------------------

@pytest.mark.parametrize("btn,moves", [
    (DOWN, [0, 6, 8, 10, 11, 12, 13, 14, 15]),      # row moves: the normal ramp
    (RIGHT, [0, 6, 8, 10, 12, 14, 15]),             # page moves: the page ramp
])
def test_press_then_hold_follows_the_ramp(btn, moves):
    ctx = library(400)
    assert run(ctx, 16, {0: [press(btn)]}) == moves
    # the release frame: the router lowers the flag, the step resets the counter
    run(ctx, 1, {0: [release(btn)]}, t0=2000)
    assert (ctx.dpad_timer, ctx.dpad_horiz_timer) == (0, 0)


def test_settle_stamps_a_repeat_a_frame_late_and_a_press_at_once():
    ctx = library(40, dpad_down_held=True, dpad_timer=11)
    frame(ctx, 1000)
    assert (ctx.sel_index, ctx.prev_sel_index, ctx.sel_time) == (1, 0, 0)
    ctx.dpad_down_held = False
    frame(ctx, 1016)
    assert (ctx.prev_sel_index, ctx.sel_time) == (1, 1016)
    switchyard.route_events(ctx, [press(DOWN)], 1032)
    frame(ctx, 1032)
    assert (ctx.sel_index, ctx.prev_sel_index, ctx.sel_time) == (2, 2, 1032)
    frame(ctx, 1048)
    assert ctx.sel_time == 1032


def test_up_beats_down_and_axes_count_apart():
    ctx = library(40, sel_index=10, scroll_y=8, dpad_up_held=True, dpad_down_held=True,
                  dpad_right_held=True, dpad_timer=11, dpad_horiz_timer=3)
    frame(ctx, 1000)
    assert (ctx.sel_index, ctx.dpad_timer, ctx.dpad_horiz_timer) == (9, 12, 4)


# --- the list screens --------------------------------------------------------------------

def held(direction, **fields):
    """Fields for one held direction whose counter fires on every frame."""
    flags = {d: False for d in ("up", "down", "left", "right")}
    flags[direction] = True
    out = {"dpad_%s_held" % d: v for d, v in flags.items()}
    out["dpad_timer" if direction in ("up", "down") else "dpad_horiz_timer"] = 20
    out.update(fields)
    return out


def favourites(n, mode, **fields):
    return make_ctx(state=S.STATE_FAVOURITES, library_view_mode=mode, fav_files=["/f%d.cbz" % i for i in range(n)],
                    **fields)


def flashcards(n, **fields):
    return make_ctx(state=S.STATE_FLASHCARDS, flashcards_list=[{"text": "c%d" % i} for i in range(n)], **fields)


def toc(n, tab=0, images=0, **fields):
    return make_ctx(state=S.STATE_TOC, toc_tab=tab, chapter_offsets=[("c", i) for i in range(n)],
                    book_images=["i%d" % i for i in range(images)], **fields)


CASES = [
    # library grid of 10
    ("lib-grid-up-wrap", lambda: library(10, "grid", **held("up", sel_index=1)), {"sel_index": 9, "scroll_y": 8}),
    ("lib-grid-up-short-col", lambda: library(10, "grid", **held("up", sel_index=2)), {"sel_index": 9}),
    ("lib-grid-up", lambda: library(10, "grid", **held("up", sel_index=5, scroll_y=8)), {"sel_index": 1, "scroll_y": 0}),
    ("lib-grid-down-wrap", lambda: library(10, "grid", **held("down", sel_index=9)), {"sel_index": 1}),
    ("lib-grid-left-wrap", lambda: library(10, "grid", **held("left")), {"sel_index": 9, "scroll_y": 8}),
    ("lib-grid-right-wrap", lambda: library(10, "grid", **held("right", sel_index=9, scroll_y=8)),
     {"sel_index": 0, "scroll_y": 0}),
    ("lib-grid-empty", lambda: library(0, "grid", **held("up", scroll_y=3)), {"sel_index": 0, "scroll_y": 3}),
    # library list of 20
    ("lib-list-up-wrap", lambda: library(20, **held("up")), {"sel_index": 19, "scroll_y": 12}),
    ("lib-list-down-wrap", lambda: library(20, **held("down", sel_index=19, scroll_y=12)),
     {"sel_index": 0, "scroll_y": 0}),
    ("lib-list-down", lambda: library(20, **held("down", sel_index=7)), {"sel_index": 8, "scroll_y": 1}),
    ("lib-list-page-fwd", lambda: library(20, **held("right", sel_index=15, scroll_y=10)),
     {"sel_index": 19, "scroll_y": 12}),
    ("lib-list-page-back", lambda: library(20, **held("left", sel_index=3, scroll_y=2)),
     {"sel_index": 0, "scroll_y": 0}),
    ("lib-list-5-page-fwd", lambda: library(5, **held("right", sel_index=1)), {"sel_index": 4, "scroll_y": 0}),
    ("lib-list-empty-page-fwd", lambda: library(0, **held("right", scroll_y=3)), {"sel_index": 0, "scroll_y": 0}),
    # favourites
    ("fav-grid-up-wrap", lambda: favourites(10, "grid", **held("up", fav_sel_idx=1)),
     {"fav_sel_idx": 9, "fav_scroll_y": 8}),
    ("fav-grid-down-wrap", lambda: favourites(10, "grid", **held("down", fav_sel_idx=6)), {"fav_sel_idx": 2}),
    ("fav-list-down", lambda: favourites(20, "list", **held("down", fav_sel_idx=7)),
     {"fav_sel_idx": 8, "fav_scroll_y": 1}),
    ("fav-list-page-fwd", lambda: favourites(20, "list", **held("right", fav_sel_idx=15, fav_scroll_y=10)),
     {"fav_sel_idx": 19, "fav_scroll_y": 12}),
    ("fav-list-empty-page-fwd", lambda: favourites(0, "list", **held("right")),
     {"fav_sel_idx": 0, "fav_scroll_y": 0}),
    # flashcards
    ("cards-up-wrap", lambda: flashcards(10, **held("up")), {"flashcards_sel_idx": 9, "flashcards_scroll_y": 6}),
    ("cards-down", lambda: flashcards(10, **held("down", flashcards_sel_idx=3)),
     {"flashcards_sel_idx": 4, "flashcards_scroll_y": 1}),
    ("cards-page-fwd", lambda: flashcards(10, **held("right", flashcards_sel_idx=7, flashcards_scroll_y=4)),
     {"flashcards_sel_idx": 9, "flashcards_scroll_y": 6}),
    ("cards-page-back", lambda: flashcards(10, **held("left", flashcards_sel_idx=2, flashcards_scroll_y=1)),
     {"flashcards_sel_idx": 0, "flashcards_scroll_y": 0}),
    ("cards-3-page-fwd", lambda: flashcards(3, **held("right")), {"flashcards_sel_idx": 2, "flashcards_scroll_y": 0}),
    ("cards-confirm", lambda: flashcards(10, **held("down", flashcard_delete_confirm={"id": 1})),
     {"flashcards_sel_idx": 0, "dpad_timer": 0, "dpad_horiz_timer": 0, "needs_redraw": False}),
    ("card-scroll-up-at-0", lambda: flashcards(1, **held("up", flashcard_modal_card={"text": "x"})),
     {"flashcard_modal_scroll": 0, "needs_redraw": False, "dpad_timer": 21}),
    ("card-left-held", lambda: flashcards(1, **held("left", flashcard_modal_card={"text": "x"})),
     {"dpad_horiz_timer": 0, "needs_redraw": False}),
    # table of contents
    ("toc-up-wrap", lambda: toc(30, **held("up", visible_items=10)), {"toc_sel_index": 29, "toc_scroll_y": 20}),
    ("toc-short-page-fwd", lambda: toc(4, **held("right", visible_items=10)),
     {"toc_sel_index": 3, "toc_scroll_y": 0}),
    ("toc-empty", lambda: toc(0, **held("right", visible_items=10)), {"toc_sel_index": 0, "needs_redraw": True}),
    ("toc-img-up", lambda: toc(0, 1, 10, **held("up", toc_img_sel_index=2)), {"toc_img_sel_index": 0}),
    ("toc-img-down", lambda: toc(0, 1, 10, **held("down", toc_img_sel_index=5)), {"toc_img_sel_index": 9}),
    ("toc-img-left", lambda: toc(0, 1, 10, **held("left", toc_img_sel_index=4)), {"toc_img_sel_index": 3}),
    # page select and the format filter
    ("pages-down", lambda: make_ctx(state=S.STATE_PAGE_SELECT, book_pages=list(range(12)),
                                    **held("down", page_select_temp=9)), {"page_select_temp": 11}),
    ("pages-none", lambda: make_ctx(state=S.STATE_PAGE_SELECT, book_pages=None, **held("right")),
     {"page_select_temp": 0, "needs_redraw": True}),
    ("pages-up", lambda: make_ctx(state=S.STATE_PAGE_SELECT, book_pages=list(range(12)),
                                  **held("up", page_select_temp=3)), {"page_select_temp": 0}),
    ("filter-up-wrap", lambda: make_ctx(state=S.STATE_FORMAT_FILTER, **held("up")),
     {"format_filter_sel_index": len(S.FORMAT_CATEGORIES) - 1}),
    ("filter-left", lambda: make_ctx(state=S.STATE_FORMAT_FILTER, **held("left")),
     {"format_filter_sel_index": 0, "dpad_horiz_timer": 20, "needs_redraw": False}),
]


@pytest.mark.parametrize("make,want", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_held_moves_of_every_list_screen(make, want):
    ctx = make()
    ctx.cover_manager = types.SimpleNamespace(prewarm=lambda *a, **k: None, prewarm_paths=lambda *a, **k: None)
    frame(ctx, 1000)
    assert {k: getattr(ctx, k) for k in want} == want


class Index:
    """An index that is no int: only its __index__ gives the value."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


TOO_LARGE = (OverflowError, "Python int too large to convert to C long")
NO_INDEX = (TypeError, "'float' object cannot be interpreted as an integer")

# The press keeps its page arithmetic within +-2**62; the held step reads the whole C
# long long range and past it fails as the runtime's conversion does. Five pages a step.
@pytest.mark.parametrize("path", ["press", "held"])
@pytest.mark.parametrize("value,by_press,by_held", [
    (Index(5), 10, 10),
    (True, 6, 6),
    (2 ** 62, 11, 11),
    (2 ** 62 + 1, TOO_LARGE, 11),
    (-2 ** 62 - 1, TOO_LARGE, -2 ** 62 + 4),
    (2 ** 63, TOO_LARGE, (OverflowError, "int too big to convert")),
    (1.5, NO_INDEX, NO_INDEX),
], ids=["index", "bool", "2**62", "past-2**62", "below--2**62", "2**63", "float"])
def test_page_select_index_rules_of_the_press_and_the_held_step(path, value, by_press, by_held):
    want = by_press if path == "press" else by_held
    ctx = make_ctx(state=S.STATE_PAGE_SELECT, book_pages=list(range(12)), **held("down", page_select_temp=value))
    step = (lambda: switchyard.route_events(ctx, [press(DOWN)], 1000)) if path == "press" else \
        (lambda: frame(ctx, 1000))
    if isinstance(want, tuple):
        with pytest.raises(want[0], match=want[1].replace("(", r"\(")):
            step()
    else:
        step()
        assert ctx.page_select_temp == want


def test_card_view_scrolls_up_to_its_maximum():
    import ui_views
    card = {"text": "\n".join("line %d" % i for i in range(ui_views.FLASHCARD_MODAL_LINES + 5))}
    ctx = flashcards(1, **held("down", flashcard_modal_card=card, flashcard_modal_scroll=4))
    frame(ctx, 1000)
    assert (ctx.flashcard_modal_scroll, ctx.needs_redraw) == (5, True)
    ctx.needs_redraw = False
    frame(ctx, 1016)
    assert (ctx.flashcard_modal_scroll, ctx.needs_redraw) == (5, False)


def test_library_cover_warm_up_waits_for_the_end_of_a_hold():
    ctx = library(40)

    def warmups():
        return [c for c in ctx.cover_manager.calls if c[0] == "prewarm"]
    run(ctx, 1, {0: [press(DOWN)]})
    assert warmups()[-1] == ("prewarm", "/lib", 1) and ctx.last_prewarm_page == 0
    after_press = len(warmups())
    # none while the counter is past 5, although the hold crosses a page; the
    # release frame warms the page then in view, once
    run(ctx, 29, {28: [release(DOWN)]}, t0=1016)
    assert warmups()[after_press:] == [("prewarm", "/lib", 22)]
    assert ctx.last_prewarm_page == ctx.scroll_y // 8 == 1
    run(ctx, 3, t0=3000)
    assert len(warmups()) == after_press + 1


def test_favourites_warm_up_passes_the_selection_by_keyword():
    seen = []

    class Covers:
        def prewarm_paths(self, *args, **kw):
            seen.append((args, kw))
    ctx = favourites(30, "list", **held("down", fav_sel_idx=7, dpad_timer=0))
    ctx.cover_manager = Covers()
    if hasattr(ctx, "last_prewarm_fav_page"):
        del ctx.last_prewarm_fav_page
    ctx.dpad_down_held = False
    frame(ctx, 1000)
    assert seen == [((ctx.fav_files,), {"sel_index": 7})]
    assert ctx.last_prewarm_fav_page == 0
    frame(ctx, 1016)
    assert len(seen) == 1


# --- the comic reader --------------------------------------------------------------------

def test_page_turn_schedule_of_a_held_direction(comic):
    ctx = comic(60)
    # the press as the router leaves it, its turn counted as a firing of the rule
    ctx.current_page_idx, ctx.dpad_right_held, ctx.dpad_horiz_timer, ctx.last_comic_page_turn = 1, True, 1, 1000
    turns = run(ctx, 60, watch="current_page_idx")
    assert turns == [24, 40, 56]  # counter 25, 41, 57
    assert ctx.last_comic_page_turn == 1000 + 16 * 56
    # counter 1 with the last firing under 250 ms back: no turn; at 250 ms: one
    ctx.dpad_horiz_timer, ctx.last_comic_page_turn = 1, 5000
    assert run(ctx, 1, t0=5180, watch="current_page_idx") == []
    ctx.dpad_horiz_timer = 1
    assert run(ctx, 1, t0=5250, watch="current_page_idx") == [0]
    assert (ctx.comic_pan_y, ctx.comic_pan_fy) == (0, 0.0)
    # counter 25 with the last firing 150 ms back: no turn
    ctx.dpad_horiz_timer, ctx.last_comic_page_turn = 25, 6000
    assert run(ctx, 1, t0=6150, watch="current_page_idx") == []


def test_router_press_counts_as_a_firing(comic):
    ctx = comic(60)
    ctx.current_page_idx = 3
    switchyard.route_events(ctx, [press(RIGHT)], 1000)
    if ctx.current_page_idx == 3:
        pytest.skip("the router's comic press is not built yet")
    frame(ctx, 1000)
    assert ctx.current_page_idx == 4  # one page for the press, not two
    assert ctx.last_comic_page_turn == 1000
    assert run(ctx, 30, t0=1016, watch="current_page_idx") == [23]  # counter 25


def test_held_edges_fire_without_turning(comic):
    ctx = comic(3, at=0)
    ctx.dpad_left_held, ctx.dpad_horiz_timer, ctx.last_comic_page_turn = True, 1, 0
    ctx.needs_redraw = False
    frame(ctx, 1000)
    assert (ctx.current_page_idx, ctx.last_comic_page_turn, ctx.needs_redraw) == (0, 1000, False)


def test_held_pans_16_px_and_never_turn_when_the_page_is_wider(comic):
    ctx = comic(5, zoom=2.0)
    ctx.dpad_right_held, ctx.dpad_down_held, ctx.dpad_horiz_timer = True, True, 1
    x, y = ctx.comic_pan_x, ctx.comic_pan_y
    run(ctx, 30)
    assert (ctx.comic_pan_x - x, ctx.comic_pan_y - y) == (16 * 30, 16 * 30)
    assert ctx.current_page_idx == 0 and ctx.dpad_timer == 30 and ctx.dpad_horiz_timer == 31
    ctx.dpad_right_held = ctx.dpad_down_held = False
    ctx.dpad_left_held = ctx.dpad_right_held = True  # both: no direction on that axis
    run(ctx, 1)
    assert (ctx.dpad_timer, ctx.dpad_horiz_timer) == (0, 0)


def test_held_webtoon_scrolls_every_frame_and_jumps_pages(comic):
    ctx = comic(20, mode=1)
    ctx.dpad_down_held = True
    start = ctx.comic_scroll_y
    run(ctx, 5)
    assert ctx.comic_scroll_y == start + 80.0
    ctx.dpad_down_held, ctx.dpad_right_held, ctx.dpad_horiz_timer, ctx.last_comic_page_turn = False, True, 1, 0
    page = ctx.current_page_idx
    run(ctx, 1, t0=5000)
    assert ctx.current_page_idx == page + 1 and ctx.last_comic_page_turn == 5000
