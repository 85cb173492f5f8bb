"""A soak of the two per-frame entry points: thousands of frames of random controller
events and stick values from an SDL virtual controller through route_events and
process_continuous_inputs, with the real engines on a real book and a real comic, the
host's per-frame texture upkeep of the comic reader, hot-plugs, quits and Escape.
Nothing may raise, and at the end every texture, surface and font the modules made is
released exactly once.

QB_SOAK_FRAMES=<n> runs n frames (default 5000); QB_SOAK_SEED=<n> picks the stream."""
import os
import random
import shutil

import pytest
import sdl2

switchyard = pytest.importorskip("switchyard")

import comics  # noqa: E402
import constants  # noqa: E402
import context  # noqa: E402
import pagewright  # noqa: E402
import panelworks  # noqa: E402
from comicfixtures import Renderer, address, install_ledger, make_cbz, page_png  # noqa: E402
from pagewright_book_util import make_epub, paragraphs  # noqa: E402
from switchyard_pad import VirtualPad, pending_events  # noqa: E402
from switchyard_util import key, quit_event, reader_host  # noqa: E402

FRAMES = int(os.environ.get("QB_SOAK_FRAMES", "0") or 0) or 5000
SEED = int(os.environ.get("QB_SOAK_SEED", "0") or 0) or 15
LIVE_MANUAL = "/usr/share/doc/live-manual/epub/live-manual.en.epub"
FULL = 32767


class FontLedger:
    """Stands in for `sdlttf` in the text reader's globals: counts fonts opened and
    closed, everything else passes through."""

    def __init__(self, real):
        self._real = real
        self.alive = {}
        self.opened = 0
        self.errors = []

    def __getattr__(self, name):
        return getattr(self._real, name)

    def _made(self, font):
        if font:
            self.alive[address(font)] = font
            self.opened += 1
        return font

    def TTF_OpenFont(self, *a):
        return self._made(self._real.TTF_OpenFont(*a))

    def TTF_OpenFontRW(self, *a):
        return self._made(self._real.TTF_OpenFontRW(*a))

    def TTF_CloseFont(self, font):
        if self.alive.pop(address(font), None) is None:
            self.errors.append("close of font not open: %#x" % address(font))
        return self._real.TTF_CloseFont(font)


@pytest.fixture
def world(tmp_path, monkeypatch, sdl_renderer, ttf):
    reader_host(tmp_path, monkeypatch)
    books = tmp_path / "books"
    books.mkdir()
    if os.path.exists(LIVE_MANUAL):
        shutil.copyfile(LIVE_MANUAL, books / "live-manual.epub")
    make_epub(books / "Short.epub", [("One", paragraphs(30, 20) + '<img src="../Images/a.png"/>'),
                                     ("Two", paragraphs(30, 20, 3))], images={"a.png": page_png(40, 60)})
    make_cbz(books / "Comic.cbz", [(600, 900), (600, 900), (800, 6000), (600, 900), (1200, 900), (600, 900)])
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()
    ledger = install_ledger(monkeypatch, pagewright, panelworks, switchyard, comics)
    fonts_ledger = FontLedger(pagewright.sdlttf)
    monkeypatch.setattr(pagewright, "sdlttf", fonts_ledger)
    ctx = context.Context(Renderer(sdl_renderer))
    ctx.needs_redraw = False
    ctx.library_root = str(books)
    ctx.open_folder(str(books))
    pad = VirtualPad()
    yield ctx, ledger, fonts_ledger, pad
    pad.close()
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()


BUTTONS = list(range(15))
# The buttons a reader uses most get pressed most; the rest (Start's quit dialog among
# them) still come up.
WEIGHTS = [3, 6, 3, 3, 2, 1, 1, 1, 1, 3, 3, 5, 5, 5, 5]


def test_random_frames_through_router_and_continuous_step(world):
    ctx, ledger, fonts_ledger, pad = world
    rnd = random.Random(SEED)
    continuous = getattr(switchyard, "process_continuous_inputs", None)
    pad.plug()
    ticks = 1000
    held = set()
    axes = [0] * 6
    visited = {}
    quits = 0
    for frame in range(FRAMES):
        ticks += rnd.choice((16, 16, 16, 17, 33, 250))
        pad.bind(ctx)
        extra = []
        r = rnd.random()
        if pad.joy is not None:
            # Buttons: press a new one now and then, release held ones after a while.
            if r < 0.35:
                btn = rnd.choices(BUTTONS, WEIGHTS)[0]
                if btn not in held:
                    held.add(btn)
                    sdl2.SDL_JoystickSetVirtualButton(pad.joy, btn, 1)
            for btn in list(held):
                if rnd.random() < 0.3:
                    held.discard(btn)
                    sdl2.SDL_JoystickSetVirtualButton(pad.joy, btn, 0)
            # Sticks and triggers: moved, held or let go.
            if rnd.random() < 0.15:
                a = rnd.randrange(6)
                axes[a] = rnd.choice((0, 0, FULL, -FULL - 1, rnd.randint(-FULL, FULL), 6000, -9000))
                if a >= 4:
                    axes[a] = rnd.choice((-FULL - 1, FULL, rnd.randint(-FULL, FULL)))
                sdl2.SDL_JoystickSetVirtualAxis(pad.joy, a, axes[a])
            elif rnd.random() < 0.05:
                axes = [0, 0, 0, 0, -FULL - 1, -FULL - 1]
                for a, v in enumerate(axes):
                    sdl2.SDL_JoystickSetVirtualAxis(pad.joy, a, v)
        # Now and then: Escape, a quit from the window, a controller unplugged and back.
        if r > 0.997:
            extra.append(quit_event())
        elif r > 0.99:
            extra.append(key(sdl2.SDLK_ESCAPE))
        elif r > 0.988:
            held.clear()
            pad.unplug()
        if pad.index is None and rnd.random() < 0.1:
            pad.plug()
        events = pending_events() + extra
        switchyard.route_events(ctx, events, ticks)
        if continuous is not None:
            sdl2.SDL_GameControllerUpdate()
            continuous(ctx, ticks)
        # The host's drawing keeps the visible comic pages loaded.
        if ctx.state in (constants.STATE_COMIC_READER, constants.STATE_PAGE_SELECT) and ctx.book_pages:
            panelworks.ensure_comic_page_texture(ctx)
        visited[ctx.state] = visited.get(ctx.state, 0) + 1
        if not ctx.running:
            # The host would exit here; the soak starts it again on the same context.
            quits += 1
            ctx.running = True
        ctx.needs_redraw = False
        assert not ledger.errors and not fonts_ledger.errors, (frame, ledger.errors, fonts_ledger.errors)

    names = {getattr(constants, n): n for n in dir(constants) if n.startswith("STATE_")}
    print("soak: %d frames, %d quits, screens %s, textures %d made, surfaces %d made, fonts %d opened"
          % (FRAMES, quits, {names[s]: n for s, n in sorted(visited.items())}, ledger.created_textures,
             ledger.created_surfaces, fonts_ledger.opened))

    # Leaving: the comic is closed as the router closes it; the book fonts belong to the
    # font cache until the host closes them.
    panelworks.close_comic(ctx)
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()
    held_fonts = {address(entry[0]) for entry in ctx.font_cache.values() if entry and entry[0]}
    assert set(fonts_ledger.alive) <= held_fonts | {address(ctx.font_medium)}
    for a in list(fonts_ledger.alive):
        fonts_ledger.TTF_CloseFont(fonts_ledger.alive[a])
    assert not fonts_ledger.errors and not fonts_ledger.alive
    ledger.assert_clean()
    assert len(visited) >= 9, visited
