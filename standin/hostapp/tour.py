"""Scripted tours: real key events pushed into SDL's queue, turned into the virtual
controller's buttons by the host's keyboard mapping, and routed like any other
controller input; a PNG screenshot of every step.

A tour is a generator over one Tour object: each `yield` lets one frame run. The
host runs a tour on a clock of the tour's own, one frame's worth of milliseconds
a frame, which stands still while the tour waits for the machine (a page being
decoded, a page still to draw): a tour takes the same steps at the same ticks on
every run, however fast the machine is."""
import os

import sdl2

import comics
import constants
from hostapp import sample

SETTLE_MS = 10000   # real time a step waits for the machine at most
START_TICKS = 10000
FRAME_TICKS = 16
CHAPTER = 4   # the manual's chapter "About this manual"
# Tours that go on from the state the last tour left; the others begin on state of
# their own made fresh.
CONTINUED = frozenset({"reopen"})


def push_key(name, down):
    """Puts a key press or release into SDL's event queue, as the keyboard sends it."""
    ev = sdl2.SDL_Event()
    ev.type = sdl2.SDL_KEYDOWN if down else sdl2.SDL_KEYUP
    ev.key.type = ev.type
    ev.key.state = sdl2.SDL_PRESSED if down else sdl2.SDL_RELEASED
    ev.key.repeat = 0
    ev.key.keysym.sym = sdl2.SDL_GetKeyFromName(name.encode())
    ev.key.keysym.scancode = sdl2.SDL_GetScancodeFromName(name.encode())
    if sdl2.SDL_PushEvent(ev) != 1:
        raise RuntimeError("SDL_PushEvent: %s" % sdl2.SDL_GetError().decode())


class Tour:
    def __init__(self, app, shots_dir, name="demo"):
        self.app = app
        self.shots_dir = shots_dir
        self.name = name
        self.steps = []       # what each screenshot showed
        self.error = None
        self._gen = TOURS[name](self)
        self.done = False
        self.ticks = START_TICKS
        self._still = False   # the clock stands still while the tour waits for the machine
        app.clock = self.now

    def now(self):
        return self.ticks

    # --- driving the host -------------------------------------------------------------
    def __call__(self, app):
        """Runs before each frame of the host's loop."""
        if self.done:
            return
        if not self._still:
            self.ticks += FRAME_TICKS
        try:
            next(self._gen)
        except StopIteration:
            self.done = True
            app.ctx.running = False
        except Exception as e:  # reported by the caller after the host has shut down
            self.error = e
            self.done = True
            app.ctx.running = False

    def frames(self, n=1):
        for _ in range(n):
            yield

    def wait(self, ms):
        end = self.ticks + ms
        while self.ticks < end:
            yield

    def press(self, key, hold_ms=0):
        """A key pressed and let go: the press is routed on the next frame, the
        release `hold_ms` of the tour's clock later; then the machine settles."""
        push_key(key, True)
        yield from self.frames(2)
        if hold_ms:
            yield from self.wait(hold_ms)
        push_key(key, False)
        yield from self.frames(2)
        yield from self.settle()

    def settle(self):
        """Frames, with the clock standing still, until nothing is left to do: no
        redraw asked, no page decoding or waiting for its texture, and the comic's
        page textures the same for a few frames."""
        app = self.app
        end = sdl2.SDL_GetTicks() + SETTLE_MS
        calm, last = 0, None
        self._still = True
        try:
            while sdl2.SDL_GetTicks() < end and calm < 3:
                yield
                ctx = app.ctx
                resident = sorted(ctx.comic_page_textures) if ctx.state in (
                    constants.STATE_COMIC_READER, constants.STATE_PAGE_SELECT) else None
                busy = (ctx.needs_redraw or not comics.ComicPreloader.idle()
                        or (ctx.state == constants.STATE_COMIC_READER and app.comic.missing))
                calm = 0 if busy or resident != last else calm + 1
                last = resident
        finally:
            self._still = False

    def shot(self, name):
        yield from self.settle()
        path = os.path.join(self.shots_dir, "%02d-%s.png" % (len(self.steps) + 1, name))
        self.app.screenshot(path)
        yield
        self.steps.append(dict(self.position(), shot=path, name=name))

    def position(self):
        ctx = self.app.ctx
        info = {"state": ctx.state, "file": os.path.basename(ctx.current_filepath or "")}
        if ctx.state in (constants.STATE_READER, constants.STATE_TOC) and ctx.reader_lines:
            line = ctx.reader_lines[min(ctx.reader_scroll_y, len(ctx.reader_lines) - 1)]
            info.update(chapter=ctx.current_ch_idx, line=ctx.reader_scroll_y,
                        first_text=line if isinstance(line, str) else repr(line),
                        font_size=ctx.current_font_size, popup=bool(ctx.show_typography_popup))
        if ctx.state == constants.STATE_COMIC_READER:
            info.update(page=ctx.current_page_idx, mode=ctx.comic_mode, zoom=ctx.comic_zoom_level,
                        scroll_y=ctx.comic_scroll_y)
        return info

    def select(self, name):
        """Moves the library's selection onto the entry called `name`."""
        ctx = self.app.ctx
        names = [it["name"] for it in ctx.get_list_items()]
        if name not in names:
            raise RuntimeError("%r is not in the library (%s)" % (name, ", ".join(names)))
        yield from self.move_to(lambda: ctx.sel_index, names.index(name), len(names))

    def move_to(self, current, target, limit):
        """Presses up or down until current() is `target`."""
        for _ in range(limit + 1):
            now = current()
            if now == target:
                return
            yield from self.press("Down" if now < target else "Up")
        raise RuntimeError("the selection stopped at %r, not %r" % (current(), target))


# --- the tours -------------------------------------------------------------------------

def demo(t):
    """The reader at work: a book, its typography and contents, a comic, the strip."""
    yield from t.frames(3)
    yield from t.shot("library")
    yield from t.select(sample.BOOK_NAME)
    yield from t.press("Return")              # B: open the book
    yield from t.shot("book-opened")
    yield from t.press("E")                   # R1: next page
    yield from t.shot("page-forward")
    yield from t.press("Q")                   # L1: previous page
    yield from t.shot("page-back")
    yield from t.press("1")                   # L2: table of contents
    yield from t.shot("table-of-contents")
    yield from t.move_to(lambda: t.app.ctx.toc_sel_index, CHAPTER, len(t.app.ctx.chapter_offsets))
    yield from t.press("Return")              # A: read that chapter
    yield from t.shot("chapter")
    yield from t.press("E")
    yield from t.shot("chapter-page-two")
    yield from t.press("3")                   # R2: typography popup
    yield from t.shot("typography-popup")
    yield from t.press("Right")               # text size up two steps
    yield from t.press("Right")
    yield from t.shot("font-size-changed")
    yield from t.press("3")                   # R2: saved for all books
    yield from t.shot("typography-saved")
    yield from t.press("Tab")                 # SELECT: back to the library, position saved
    yield from t.select(sample.COMIC_NAME)
    yield from t.press("Return")              # B: open the comic
    yield from t.shot("comic-opened")
    yield from t.press("X", hold_ms=700)      # X held: zoom in
    yield from t.shot("comic-zoomed")
    yield from t.press("3")                   # R2: webtoon strip
    yield from t.shot("webtoon")
    for _ in range(4):                        # R1: screens down, into the long strip page
        yield from t.press("E")
    yield from t.shot("webtoon-scrolled")
    yield from t.press("P")                   # START: quit confirmation
    yield from t.shot("quit-confirmation")
    yield from t.press("Return")              # B: quit, the comic's page saved


def reopen(t):
    """Opens the book again, where the last run left it."""
    yield from t.frames(3)
    yield from t.select(sample.BOOK_NAME)
    yield from t.press("Return")
    yield from t.shot("book-reopened")
    yield from t.press("P")
    yield from t.press("Return")


def window(t):
    """A few frames in a real window: the library, then the book."""
    yield from t.frames(3)
    yield from t.shot("library")
    yield from t.select(sample.BOOK_NAME)
    yield from t.press("Return")
    yield from t.shot("book-opened")
    yield from t.press("P")
    yield from t.press("Return")


TOURS = {"demo": demo, "reopen": reopen, "window": window}
