"""A virtual game controller for the event router's tests: presses and trigger pulls
become the SDL events SDL itself makes for them, which the tests hand to
route_events."""
import ctypes

import sdl2

import switchyard


def pending_events():
    sdl2.SDL_PumpEvents()
    out = []
    while True:
        e = sdl2.SDL_Event()
        if not sdl2.SDL_PollEvent(ctypes.byref(e)):
            return out
        out.append(e)


def attach_virtual():
    """Plugs in one SDL virtual game controller (6 axes, 15 buttons); its device index."""
    index = sdl2.SDL_JoystickAttachVirtual(sdl2.SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0)
    assert index >= 0, sdl2.SDL_GetError()
    return index


class VirtualPad:
    """One virtual controller that may be plugged in and out; once the router has
    opened it, `joy` is its joystick, whose buttons and axes SDL turns into events."""

    def __init__(self):
        # The test window never has the focus; the host's window would.
        sdl2.SDL_SetHint(sdl2.SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, b"1")
        assert sdl2.SDL_InitSubSystem(sdl2.SDL_INIT_GAMECONTROLLER | sdl2.SDL_INIT_JOYSTICK) == 0
        pending_events()
        self.index = None
        self.joy = None

    def plug(self):
        self.index = attach_virtual()
        self.joy = None

    def bind(self, ctx):
        if self.joy is None and ctx.controllers:
            self.joy = sdl2.SDL_GameControllerGetJoystick(ctx.controllers[-1])

    def unplug(self):
        if self.index is not None:
            sdl2.SDL_JoystickDetachVirtual(self.index)
        self.index = self.joy = None

    def close(self):
        self.unplug()
        pending_events()
        sdl2.SDL_QuitSubSystem(sdl2.SDL_INIT_GAMECONTROLLER | sdl2.SDL_INIT_JOYSTICK)


class Pad(VirtualPad):
    """One virtual controller, opened through the router's own hot-plug handling.
    Buttons and axes carry SDL's game-controller numbering (the virtual device maps
    them one to one)."""

    def __init__(self, ctx):
        super().__init__()
        self.plug()
        self.route(ctx, pending_events())
        assert ctx.controllers, "the router did not open the virtual controller"
        self.bind(ctx)

    @staticmethod
    def route(ctx, events, ticks=1000):
        switchyard.route_events(ctx, events, ticks)

    def _button(self, btn, down):
        assert sdl2.SDL_JoystickSetVirtualButton(self.joy, btn, 1 if down else 0) == 0
        kind = sdl2.SDL_CONTROLLERBUTTONDOWN if down else sdl2.SDL_CONTROLLERBUTTONUP
        events = pending_events()
        assert any(e.type == kind and e.cbutton.button == btn for e in events)
        return events

    def down(self, ctx, btn, ticks=1000):
        self.route(ctx, self._button(btn, True), ticks)

    def up(self, ctx, btn, ticks=1000):
        self.route(ctx, self._button(btn, False), ticks)

    def tap(self, ctx, *buttons, ticks=1000):
        for btn in buttons:
            self.down(ctx, btn, ticks)
            self.up(ctx, btn, ticks)

    def trigger(self, ctx, axis, value, ticks=1000):
        """Moves a trigger so that the controller reports `value` (0 to 32767)."""
        raw = min(32767, 2 * value - 32766) if value else -32768
        assert sdl2.SDL_JoystickSetVirtualAxis(self.joy, axis, raw) == 0
        events = pending_events()
        got = [e.caxis.value for e in events
               if e.type == sdl2.SDL_CONTROLLERAXISMOTION and e.caxis.axis == axis]
        assert got == [value], got
        self.route(ctx, events, ticks)
