"""Leak cases of the input module: a frame's events routed on the library and in the
text reader, and the continuous step with and without held directions."""
import sdl2

import constants
import context
import switchyard
from switchyard_util import press, release


def _presses(*buttons):
    return [e for b in buttons for e in (press(b), release(b))]


def _library_ctx():
    ctx = track(context.Context(None))  # noqa: F821 (given by the checker)
    ctx.files = ["b%d.epub" % i for i in range(5)]
    return ctx


@case("switchyard", "route_events", "library moves")  # noqa: F821
def _():
    ctx = _library_ctx()
    events = _presses(sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN, sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP)
    return lambda: switchyard.route_events(ctx, events, 1000)


@case("switchyard", "route_events", "no events")  # noqa: F821
def _():
    ctx = _library_ctx()
    return lambda: switchyard.route_events(ctx, [], 1000)


@case("switchyard", "process_continuous_inputs", "idle")  # noqa: F821
def _():
    ctx = _library_ctx()
    return lambda: switchyard.process_continuous_inputs(ctx, 1000)


@case("switchyard", "process_continuous_inputs", "held direction")  # noqa: F821
def _():
    ctx = _library_ctx()
    ctx.state = constants.STATE_BROWSE
    ticks = [1000]

    def step():
        ticks[0] += 50
        ctx.dpad_down_held = True
        ctx.dpad_timer = ticks[0] - 400
        switchyard.process_continuous_inputs(ctx, ticks[0])
    return step


@case("switchyard", "route_events", "list screens ring and dialogs")  # noqa: F821
def _():
    ctx = _library_ctx()
    ctx.fav_files = ["/b0.epub"]
    ctx.flashcards_list = [{"id": 1, "text": "x", "filepath": "/gone.epub"}]
    ctx.refresh_favourites = lambda: None
    B = sdl2.SDL_CONTROLLER_BUTTON_B
    events = _presses(
        sdl2.SDL_CONTROLLER_BUTTON_X, sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN, sdl2.SDL_CONTROLLER_BUTTON_A,
        sdl2.SDL_CONTROLLER_BUTTON_START, sdl2.SDL_CONTROLLER_BUTTON_START,
        sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        B, sdl2.SDL_CONTROLLER_BUTTON_X, sdl2.SDL_CONTROLLER_BUTTON_A, sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP,
        sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, sdl2.SDL_CONTROLLER_BUTTON_BACK, B)
    return lambda: switchyard.route_events(ctx, events, 1000)


class _Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


def _page_select_indexes(past, run):
    """A step that runs `run(ctx)` on the page select with page_select_temp an __index__
    object, `past` (beyond what the path reads) and a float; the last two raise."""
    ctx = _library_ctx()
    ctx.state = constants.STATE_PAGE_SELECT
    ctx.book_pages = list(range(12))

    def step():
        for value in (_Index(3), past, 1.5):
            ctx.page_select_temp = value
            try:
                run(ctx)
            except (OverflowError, TypeError):
                pass
    return step


@case("switchyard", "route_events", "page select indexes: __index__ and past the press's range")  # noqa: F821
def _():
    events = [press(sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN)]
    return _page_select_indexes(2 ** 62 + 1, lambda ctx: switchyard.route_events(ctx, events, 1000))


@case("switchyard", "process_continuous_inputs", "page select indexes: __index__ and past long long")  # noqa: F821
def _():
    def held_down(ctx):
        ctx.dpad_down_held = True
        ctx.dpad_timer = 20
        switchyard.process_continuous_inputs(ctx, 1000)
    return _page_select_indexes(2 ** 63, held_down)


@case("switchyard", "process_continuous_inputs", "held moves whose results pass long long")  # noqa: F821
def _():
    ctx = _library_ctx()
    ctx.state = constants.STATE_BROWSE
    items = [{"name": "b%d.epub" % i, "is_dir": False} for i in range(10)]
    ctx.get_list_items = lambda: items

    def step():
        # the grid's move and its warm-up page, then a counter stored past the range
        for mode, timer, sel in (("grid", 0, 2 ** 63 - 1), ("list", 2 ** 63 - 1, 3)):
            ctx.library_view_mode, ctx.sel_index, ctx.scroll_y = mode, sel, 0
            ctx.dpad_right_held = mode == "grid"
            ctx.dpad_down_held = mode == "list"
            ctx.dpad_horiz_timer = ctx.dpad_timer = timer
            ctx.last_prewarm_page = -1
            switchyard.process_continuous_inputs(ctx, 1000)
        ctx.dpad_right_held = ctx.dpad_down_held = False
    return step


@case("switchyard", "route_events", "chapter window past long long")  # noqa: F821
def _():
    ctx = _library_ctx()
    ctx.state = constants.STATE_TOC
    ctx.toc_tab = 0
    ctx.chapter_offsets = [("c", i) for i in range(30)]
    events = [press(sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT)]

    def step():
        ctx.toc_sel_index, ctx.toc_scroll_y, ctx.visible_items = 5, 2 ** 62, -2 ** 62  # a page back: 2**63
        switchyard.route_events(ctx, events, 1000)
    return step
