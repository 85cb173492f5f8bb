"""Helpers of the continuous-input tests: SDL virtual game controllers whose axes are
set exactly, and a frame driver that updates the controller state before each step."""
import types

import pytest
import sdl2

import constants
import storage
import switchyard
import switchyard_util
from switchyard_pad import attach_virtual


class Pads:
    """Virtual game controllers, opened as the router opens a plugged-in one."""

    def __init__(self):
        self.handles = []
        self._joys = []

    def add(self, count=1):
        for _ in range(count):
            handle = sdl2.SDL_GameControllerOpen(attach_virtual())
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
    """The router tests' context, with the controllers of `pads` plugged in."""
    if pads is not None:
        fields.setdefault("controllers", list(pads.handles))
    return switchyard_util.make_ctx(**fields)


@pytest.fixture
def comic(sdl_renderer, tmp_path):
    """comic(pages, mode=0, zoom=None, at=0, pads=None): a real comic of `pages`
    ((w, h) each, or a count of 400 x 600 pages) opened on a software renderer and
    shown in the comic reader; closed after the test."""
    import comics
    import panelworks
    from comicfixtures import make_cbz
    opened = []

    def open_comic(pages, mode=0, zoom=None, at=0, pads=None):
        if isinstance(pages, int):
            pages = [(400, 600)] * pages
        path = make_cbz(tmp_path / ("c%d-%d.cbz" % (len(pages), len(opened))), pages)
        storage.write_save(path, at, 28, reader_mode="comic")
        ctx = make_ctx(pads)
        ctx.renderer = types.SimpleNamespace(sdlrenderer=sdl_renderer)
        ctx.comic_mode = mode
        assert panelworks.load_comic_book(ctx, path) is True
        ctx.state = constants.STATE_COMIC_READER
        if zoom:
            panelworks.adjust_comic_zoom(ctx, zoom, *ctx.get_reader_view_size())
        opened.append(ctx)
        return ctx
    yield open_comic
    for ctx in opened:
        panelworks.close_comic(ctx)
    comics.ComicPreloader.wait_idle()
    comics.ComicPreloader.clear()
    comics.ComicArchive.close_active()
