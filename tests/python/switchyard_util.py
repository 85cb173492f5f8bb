"""Helpers of the event router's tests: real SDL events, a context on a scratch
library, and recorders put in place of the module's engine operations."""
import sdl2

import constants
import context
import switchyard
from conftest import DEJAVU_SANS
from pagewright_book_util import Recorder, scratch_root

B = sdl2.SDL_CONTROLLER_BUTTON_B
A = sdl2.SDL_CONTROLLER_BUTTON_A
X = sdl2.SDL_CONTROLLER_BUTTON_X
Y = sdl2.SDL_CONTROLLER_BUTTON_Y
BACK = sdl2.SDL_CONTROLLER_BUTTON_BACK
START = sdl2.SDL_CONTROLLER_BUTTON_START
LS = sdl2.SDL_CONTROLLER_BUTTON_LEFTSHOULDER
RS = sdl2.SDL_CONTROLLER_BUTTON_RIGHTSHOULDER
UP = sdl2.SDL_CONTROLLER_BUTTON_DPAD_UP
DOWN = sdl2.SDL_CONTROLLER_BUTTON_DPAD_DOWN
LEFT = sdl2.SDL_CONTROLLER_BUTTON_DPAD_LEFT
RIGHT = sdl2.SDL_CONTROLLER_BUTTON_DPAD_RIGHT
DPAD = (UP, DOWN, LEFT, RIGHT)

ALL_STATES = [getattr(constants, n) for n in dir(constants) if n.startswith("STATE_")]


def _button(kind, btn):
    e = sdl2.SDL_Event()
    e.type = kind
    e.cbutton.button = btn
    return e


def press(btn):
    return _button(sdl2.SDL_CONTROLLERBUTTONDOWN, btn)


def release(btn):
    return _button(sdl2.SDL_CONTROLLERBUTTONUP, btn)


def trigger(axis, value):
    e = sdl2.SDL_Event()
    e.type = sdl2.SDL_CONTROLLERAXISMOTION
    e.caxis.axis = axis
    e.caxis.value = value
    return e


def key(sym):
    e = sdl2.SDL_Event()
    e.type = sdl2.SDL_KEYDOWN
    e.key.keysym.sym = sym
    return e


def quit_event():
    e = sdl2.SDL_Event()
    e.type = sdl2.SDL_QUIT
    return e


def route(ctx, *events, ticks=1000):
    switchyard.route_events(ctx, list(events), ticks)


class Calls:
    """Recorders in place of module globals, with one log of the calls in order."""

    def __init__(self, monkeypatch):
        self.log = []
        self._mp = monkeypatch

    def replace(self, name, result=None):
        rec = Recorder(result)

        def call(*args, **kw):
            self.log.append(name)
            return rec(*args, **kw)
        self._mp.setattr(switchyard, name, call)
        return rec


def leave_book_calls(monkeypatch):
    """Recorders in place of the saves and the comic close that leaving a book makes."""
    c = Calls(monkeypatch)
    for name in ("save_current_reader_state", "save_comic_progress", "close_comic"):
        c.replace(name)
    return c


def make_ctx(**fields):
    ctx = context.Context(None)
    ctx.needs_redraw = False
    for k, v in fields.items():
        setattr(ctx, k, v)
    return ctx


def reader_host(tmp_path, monkeypatch, paragraph_spacing=1.0):
    """A scratch host root whose font catalogue holds DejaVu Sans, with the text
    reader's stored typography at 20 pt and 1.5 line spacing (30 px lines)."""
    return scratch_root(tmp_path, monkeypatch, (DEJAVU_SANS,), paragraph_spacing)
