"""route_events: its entry, the dispatch by event type, quit and Escape with the
book left saved, controller hot-plug with SDL's virtual joysticks, and releases."""
import types

import pytest
import sdl2

import constants
import switchyard
from switchyard_pad import pending_events
from switchyard_util import (A, B, BACK, DOWN, LEFT, RIGHT, START, UP, X, Y, key, leave_book_calls, make_ctx,
                             press, quit_event, release, route)


@pytest.fixture
def calls(monkeypatch):
    return leave_book_calls(monkeypatch)


# --- the entry -----------------------------------------------------------------

def test_entry_takes_its_three_arguments_by_position_or_name():
    for call in (lambda c: switchyard.route_events(c, [quit_event()], 5),
                 lambda c: switchyard.route_events(c, events=[quit_event()], current_ticks=5),
                 lambda c: switchyard.route_events(current_ticks=5, events=[quit_event()], ctx=c)):
        ctx = make_ctx()
        assert call(ctx) is None
        assert ctx.running is False


@pytest.mark.parametrize("args, kw", [
    ((), {}),
    ((1, [quit_event()]), {}),
    ((1, [quit_event()], 0, 0), {}),
    ((1, [quit_event()]), {"ticks": 0}),
    ((1, [quit_event()], 0), {"events": []}),
])
def test_entry_rejects_another_argument_list_before_any_event(args, kw):
    ctx = make_ctx()
    args = tuple(ctx if a == 1 else a for a in args)
    with pytest.raises(TypeError):
        switchyard.route_events(*args, **kw)
    assert ctx.running is True


def test_events_may_be_any_iterable_and_an_empty_one_changes_nothing():
    ctx = make_ctx()
    before = dict(vars(ctx))
    switchyard.route_events(ctx, [], 0)
    switchyard.route_events(ctx, (), 0)
    assert vars(ctx) == before
    switchyard.route_events(ctx, (e for e in [press(DOWN), quit_event()]), 0)
    assert ctx.running is False and ctx.dpad_down_held is True


def test_other_keys_and_unknown_event_types_are_ignored():
    ctx = make_ctx()
    motion = sdl2.SDL_Event()
    motion.type = sdl2.SDL_MOUSEMOTION
    window = sdl2.SDL_Event()
    window.type = sdl2.SDL_WINDOWEVENT
    before = dict(vars(ctx))
    route(ctx, key(sdl2.SDLK_a), motion, window, key(sdl2.SDLK_RETURN))
    assert vars(ctx) == before


# --- quit, Escape and the leave-book procedure ------------------------------------

LEAVE = [
    (constants.STATE_READER, ["save_current_reader_state"]),
    (constants.STATE_TOC, ["save_current_reader_state"]),
    (constants.STATE_IMAGE_VIEW, ["save_current_reader_state"]),
    (constants.STATE_COMIC_READER, ["save_comic_progress", "close_comic"]),
    (constants.STATE_PAGE_SELECT, ["save_comic_progress", "close_comic"]),
    (constants.STATE_BROWSE, []),
    (constants.STATE_FAVOURITES, []),
    (constants.STATE_FLASHCARDS, []),
    (constants.STATE_FORMAT_FILTER, []),
    (constants.STATE_ABOUT, []),
]


@pytest.mark.parametrize("state, saved", LEAVE)
@pytest.mark.parametrize("how", ["quit", "escape", "confirmed"])
def test_leaving_saves_the_book_of_the_screen(calls, state, saved, how):
    if how == "confirmed":
        ctx = make_ctx(state=state)
        route(ctx, press(START))
        assert ctx.state == constants.STATE_QUIT_CONFIRM and calls.log == []
        ctx.needs_redraw = False
        route(ctx, press(B), press(DOWN))
        # The rest of the frame is still handled, under the quit confirmation.
        assert ctx.state == constants.STATE_QUIT_CONFIRM
    else:
        ctx = make_ctx(state=state)
        route(ctx, quit_event() if how == "quit" else key(sdl2.SDLK_ESCAPE), press(DOWN))
        assert ctx.state == state
        assert ctx.dpad_down_held is False  # nothing after the quit event is handled
    assert calls.log == saved
    assert ctx.running is False
    assert ctx.needs_redraw is False


@pytest.mark.parametrize("state, saved", LEAVE)
def test_quitting_over_the_quit_confirmation_saves_the_screen_beneath(calls, state, saved):
    ctx = make_ctx(state=state)
    route(ctx, press(START), quit_event())
    assert calls.log == saved and ctx.running is False


def test_a_failing_save_ends_the_frame_and_keeps_running(monkeypatch):
    def boom(ctx):
        raise OSError("disk full")
    monkeypatch.setattr(switchyard, "save_current_reader_state", boom)
    ctx = make_ctx(state=constants.STATE_READER)
    with pytest.raises(OSError, match="disk full"):
        route(ctx, quit_event())
    assert ctx.running is True


# --- releases ------------------------------------------------------------------------

def test_a_release_clears_only_the_flag_it_names():
    flags = {UP: "dpad_up_held", DOWN: "dpad_down_held", LEFT: "dpad_left_held",
             RIGHT: "dpad_right_held", X: "comic_zoom_in_held", A: "comic_zoom_out_held"}
    for btn, flag in list(flags.items()) + [(B, None), (Y, None), (BACK, None)]:
        ctx = make_ctx(state=constants.STATE_COMIC_READER, dpad_timer=4, dpad_horiz_timer=6)
        for f in flags.values():
            setattr(ctx, f, True)
        before = dict(vars(ctx))
        route(ctx, release(btn))
        changed = {k for k in vars(ctx) if vars(ctx)[k] != before[k]}
        assert changed == ({flag} if flag else set()), btn
        assert ctx.dpad_timer == 4 and ctx.dpad_horiz_timer == 6


# --- controller hot-plug ----------------------------------------------------------------

@pytest.fixture
def joysticks():
    assert sdl2.SDL_InitSubSystem(sdl2.SDL_INIT_GAMECONTROLLER | sdl2.SDL_INIT_JOYSTICK) == 0
    attached = []

    def attach(controller=True):
        kind = sdl2.SDL_JOYSTICK_TYPE_GAMECONTROLLER if controller else sdl2.SDL_JOYSTICK_TYPE_UNKNOWN
        index = sdl2.SDL_JoystickAttachVirtual(kind, 6, 15, 0)
        assert index >= 0, sdl2.SDL_GetError()
        attached.append(index)
        return index
    yield attach
    for index in reversed(range(sdl2.SDL_NumJoysticks())):
        if sdl2.SDL_JoystickIsVirtual(index):
            sdl2.SDL_JoystickDetachVirtual(index)
    sdl2.SDL_QuitSubSystem(sdl2.SDL_INIT_GAMECONTROLLER | sdl2.SDL_INIT_JOYSTICK)


def device_event(kind, which):
    e = sdl2.SDL_Event()
    e.type = kind
    e.cdevice.which = which
    return e


def test_hot_plug_opens_game_controllers_and_closes_them_on_removal(joysticks):
    ctx = make_ctx()
    pad = joysticks(True)
    stick = joysticks(False)
    # The real events SDL sends for the game controller, then one for the plain joystick.
    events = pending_events() + [device_event(sdl2.SDL_CONTROLLERDEVICEADDED, stick)]
    assert any(e.type == sdl2.SDL_CONTROLLERDEVICEADDED for e in events)
    switchyard.route_events(ctx, events, 0)
    assert len(ctx.controllers) == 1
    handle = ctx.controllers[0]
    joy = sdl2.SDL_GameControllerGetJoystick(handle)
    iid = sdl2.SDL_JoystickInstanceID(joy)
    # A second handle of the same device: one removal closes and removes both.
    route(ctx, device_event(sdl2.SDL_CONTROLLERDEVICEADDED, pad))
    assert len(ctx.controllers) == 2
    assert ctx.needs_redraw is False
    route(ctx, device_event(sdl2.SDL_CONTROLLERDEVICEREMOVED, iid + 100))
    assert len(ctx.controllers) == 2
    sdl2.SDL_JoystickDetachVirtual(pad)
    removed = [e for e in pending_events() if e.type == sdl2.SDL_CONTROLLERDEVICEREMOVED]
    assert [e.cdevice.which for e in removed] == [iid]
    switchyard.route_events(ctx, removed, 0)
    assert ctx.controllers == []
    assert ctx.needs_redraw is False


class FakeSDL:
    """The binding with the controller calls recorded; handles are plain objects."""

    def __init__(self, joysticks):
        self.joysticks = joysticks  # handle -> instance id, or None for no joystick
        self.closed = []

    def __getattr__(self, name):
        return getattr(sdl2, name)

    def SDL_GameControllerGetJoystick(self, handle):
        return None if self.joysticks[handle] is None else ("joy", handle)

    def SDL_JoystickInstanceID(self, joy):
        return self.joysticks[joy[1]]

    def SDL_GameControllerClose(self, handle):
        self.closed.append(handle)

    def SDL_IsGameController(self, index):
        return index != 9

    def SDL_GameControllerOpen(self, index):
        return None if index == 8 else "pad%d" % index


def test_removal_walks_every_handle_and_keeps_those_without_joystick(monkeypatch):
    fake = FakeSDL({"a": 3, "b": None, "c": 4, "d": 3})
    monkeypatch.setattr(switchyard, "sdl2", fake)
    ctx = make_ctx(controllers=["a", "b", "c", "d"])
    route(ctx, device_event(sdl2.SDL_CONTROLLERDEVICEREMOVED, 3))
    assert fake.closed == ["a", "d"]
    assert ctx.controllers == ["b", "c"]


def test_devices_that_are_no_controller_or_do_not_open_are_not_added(monkeypatch):
    monkeypatch.setattr(switchyard, "sdl2", FakeSDL({}))
    ctx = make_ctx()
    route(ctx, *(device_event(sdl2.SDL_CONTROLLERDEVICEADDED, i) for i in (9, 8, 2)))
    assert ctx.controllers == ["pad2"]


# --- the binding's events and constants --------------------------------------------------------

def mirror(event):
    """The same event as a plain object with the members the router reads."""
    ns = types.SimpleNamespace
    return ns(type=event.type, key=ns(keysym=ns(sym=event.key.keysym.sym)),
              cdevice=ns(which=event.cdevice.which), cbutton=ns(button=event.cbutton.button))


@pytest.mark.parametrize("make", [lambda: press(DOWN), lambda: release(DOWN), lambda: press(START),
                                  lambda: key(sdl2.SDLK_ESCAPE), lambda: key(sdl2.SDLK_q), quit_event])
def test_sdl_events_and_plain_objects_with_the_same_members_route_alike(calls, make):
    real, plain = make_ctx(state=constants.STATE_READER), make_ctx(state=constants.STATE_READER)
    for ctx, event in ((real, make()), (plain, mirror(make()))):
        try:
            switchyard.route_events(ctx, [event, release(UP)], 3)
        except AttributeError:  # the reader's own buttons need a book
            pass
    def fields(ctx):
        return {k: v for k, v in vars(ctx).items()
                if isinstance(v, (int, float, str, list, tuple, set, dict, type(None)))}
    assert fields(real) == fields(plain)


def test_a_rebound_binding_constant_counts_from_the_next_event(monkeypatch):
    ctx = make_ctx()
    route(ctx, quit_event())
    assert ctx.running is False
    real_quit = quit_event()
    monkeypatch.setattr(sdl2, "SDL_QUIT", 0x7777)
    ctx = make_ctx()
    route(ctx, real_quit)
    assert ctx.running is True
    odd = sdl2.SDL_Event()
    odd.type = 0x7777
    route(ctx, odd)
    assert ctx.running is False
    escape = key(sdl2.SDLK_ESCAPE)
    monkeypatch.setattr(sdl2, "SDLK_ESCAPE", sdl2.SDLK_q)
    ctx = make_ctx()
    route(ctx, escape)
    assert ctx.running is True
    route(ctx, key(sdl2.SDLK_q))
    assert ctx.running is False


@pytest.mark.parametrize("value", [99, 2 ** 70, "reader", 1.5])
def test_a_screen_is_found_by_the_value_its_constant_holds_now(monkeypatch, value):
    ctx = make_ctx(state=value, show_hud=True)
    route(ctx, press(B))
    assert ctx.show_hud is True
    monkeypatch.setattr(switchyard, "STATE_READER", value)
    route(ctx, press(B))
    assert ctx.show_hud is False


def test_a_screen_constant_rebound_during_a_press_counts_for_the_tests_after_it(calls, monkeypatch):
    # The d-pad step runs the host's get_list_items on the library; what it rebinds
    # decides which screen the rest of the chain finds.
    rec = calls.replace("handle_reader_direction")

    def rebind():
        monkeypatch.setattr(switchyard, "STATE_BROWSE", -1)
        monkeypatch.setattr(switchyard, "STATE_READER", constants.STATE_BROWSE)
        return []
    ctx = make_ctx(state=constants.STATE_BROWSE, get_list_items=rebind)
    route(ctx, press(DOWN))
    assert calls.log == ["handle_reader_direction"] and rec.calls[0][0][1:] == (0, 1)


def test_a_list_growing_while_its_events_are_handled_is_walked_to_its_end(monkeypatch):
    events = [press(DOWN)]
    seen = []

    def grow(ctx):
        seen.append(len(events))
        if len(events) == 1:
            events.append(press(BACK))
        return []
    ctx = make_ctx(state=constants.STATE_BROWSE)
    ctx.get_list_items = lambda: grow(ctx)
    switchyard.route_events(ctx, events, 0)
    assert ctx.state == constants.STATE_ABOUT and seen == [1, 2, 2]
