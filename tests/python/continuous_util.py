"""Helpers of the continuous-input tests: SDL virtual game controllers whose axes are
set exactly, and a frame driver that updates the controller state before each step."""
import pytest
import sdl2

import context
import switchyard


class Pads:
    """Virtual game controllers, opened as the router opens a plugged-in one."""

    def __init__(self):
        self.handles = []
        self._joys = []

    def add(self, count=1):
        for _ in range(count):
            index = sdl2.SDL_JoystickAttachVirtual(sdl2.SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0)
            assert index >= 0, sdl2.SDL_GetError()
            handle = sdl2.SDL_GameControllerOpen(index)
            assert handle, sdl2.SDL_GetError()
            self.handles.append(handle)
            self._joys.append(sdl2.SDL_GameControllerGetJoystick(handle))
        return self.handles

    def set(self, i, lx=0, ly=0, rx=0, ry=0):
        for axis, value in enumerate((lx, ly, rx, ry)):
            assert sdl2.SDL_JoystickSetVirtualAxis(self._joys[i], axis, value) == 0, sdl2.SDL_GetError()

    def close(self):
        for handle in self.handles:
            sdl2.SDL_GameControllerClose(handle)
        for i in reversed(range(len(self.handles))):
            sdl2.SDL_JoystickDetachVirtual(i)
        self.handles, self._joys = [], []


@pytest.fixture
def pads(sdl_video):
    # the hidden test window never has focus; SDL drops joystick input without it
    sdl2.SDL_SetHint(sdl2.SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, b"1")
    assert sdl2.SDL_InitSubSystem(sdl2.SDL_INIT_GAMECONTROLLER) == 0, sdl2.SDL_GetError()
    p = Pads()
    yield p
    p.close()
    sdl2.SDL_QuitSubSystem(sdl2.SDL_INIT_GAMECONTROLLER)


def frame(ctx, ticks):
    """One frame's continuous-input step, on the controllers' state of this moment."""
    sdl2.SDL_GameControllerUpdate()
    switchyard.process_continuous_inputs(ctx, ticks)


def make_ctx(pads=None, **fields):
    ctx = context.Context(None)
    ctx.needs_redraw = False
    if pads is not None:
        ctx.controllers = list(pads.handles)
    for k, v in fields.items():
        setattr(ctx, k, v)
    return ctx
