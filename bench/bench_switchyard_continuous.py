"""Continuous-input figures: process_continuous_inputs per frame beside a plain-Python
transcription of the same steps, on the same kind of context and the same SDL virtual
controllers. The engines' operations are replaced on both sides by the same no-op
recorders, so the figures are the step's own. Frames: the library idle with one and
four controllers, a d-pad held in a 200-entry list, the text reader idle, a comic page
with the stick panning and a zoom button held, a 300-page webtoon with stick scroll
and stick zoom."""
import os
import sys
import tempfile

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))

import sdl2  # noqa: E402

_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(_HERE), "tests", "python"))

import context  # noqa: E402
import continuous_reference  # noqa: E402
from continuous_util import Pads  # noqa: E402
import plain_steps as plain  # noqa: E402
import switchyard  # noqa: E402
from constants import STATE_BROWSE, STATE_COMIC_READER, STATE_READER  # noqa: E402

ENGINE_OPS = ("handle_reader_direction", "recalculate_layout", "adjust_comic_zoom", "handle_comic_pan",
              "scroll_comic_webtoon", "jump_webtoon_page")


class NoOp:
    def __init__(self):
        self.calls = 0

    def __call__(self, *args, **kw):
        self.calls += 1


# --- the frames -----------------------------------------------------------------------

def library_ctx(n):
    items = [{"name": "b%03d.epub" % i, "is_dir": False} for i in range(n)]
    ctx = context.Context(None)
    ctx.state = STATE_BROWSE
    ctx.library_view_mode = "list"
    ctx.current_path = "/lib"
    ctx.get_list_items = lambda: items
    return ctx


def idle_library(pads):
    return library_ctx(50)


def held_list(pads):
    ctx = library_ctx(200)
    ctx.dpad_down_held, ctx.dpad_timer = True, 20
    return ctx


def reader_idle(pads):
    ctx = context.Context(None)
    ctx.state = STATE_READER
    return ctx


def comic_page(pads):
    ctx = context.Context(None)
    ctx.state = STATE_COMIC_READER
    ctx.comic_mode, ctx.comic_zoom_level, ctx.comic_img_w, ctx.comic_img_h = 0, 2.0, 400, 600
    ctx.book_pages = ["p%d" % i for i in range(20)]
    ctx.comic_zoom_in_held, ctx.comic_zoom_in_start = True, 0
    return ctx


def webtoon(pads):
    ctx = context.Context(None)
    ctx.state = STATE_COMIC_READER
    ctx.comic_mode, ctx.comic_zoom_level, ctx.comic_img_w, ctx.comic_img_h = 1, 1.5, 400, 600
    ctx.book_pages = ["p%d" % i for i in range(300)]
    return ctx


SCENES = [
    ("library idle, 1 controller", idle_library, [(0, 0, 0, 0)], 3.0),
    ("library idle, 4 controllers", idle_library, [(0, 0, 0, 0)] * 4, 3.0),
    ("d-pad held, 200-entry list", held_list, [(0, 0, 0, 0)], 3.0),
    ("text reader idle", reader_idle, [(0, 0, 0, 0)], 3.0),
    ("comic: stick pan + zoom button", comic_page, [(22000, 15000, 0, 0)], 2.0),
    ("webtoon 300 pages: stick scroll + zoom", webtoon, [(0, 22000, 0, -20000)], 2.0),
]


def frames_loop(step, ctx):
    """`loop(frames)`: that many frames of `step` on `ctx`, 16 ms apart."""
    def loop(frames):
        ticks = 1000
        for _ in range(frames):
            ticks += 16
            step(ctx, ticks)
    return loop


def main():
    op = NoOp()
    with plain.replaced((switchyard, continuous_reference), ENGINE_OPS, op):
        missed = run()
    print("engine no-op calls made: %d" % op.calls)
    print("goals met" if not missed else "goals missed: " + ", ".join(missed))


def run():
    sdl2.SDL_SetHint(sdl2.SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, b"1")
    sdl2.SDL_Init(sdl2.SDL_INIT_GAMECONTROLLER)
    frames = int(os.environ.get("QB_BENCH_FRAMES", "5000"))
    rounds = int(os.environ.get("QB_BENCH_ROUNDS", "9"))
    sides = (("native", switchyard.process_continuous_inputs), ("python", continuous_reference.process_continuous_inputs))
    missed = []
    for name, make, axes, goal in SCENES:
        pads = Pads()
        handles = pads.add(len(axes))
        for i, a in enumerate(axes):
            pads.set(i, *a)
        sdl2.SDL_GameControllerUpdate()
        ctxs = {}
        for side, _ in sides:
            ctxs[side] = make(pads)
            ctxs[side].controllers = list(handles)
        # the two sides take turns, so a busy moment of the machine hits both; the
        # best round of each is its figure
        loops = [frames_loop(step, ctxs[side]) for side, step in sides]
        best = dict(zip(ctxs, (ns / 1e3 for ns in plain.alternating(loops, rounds, frames, pick=min))))
        ratio = best["python"] / best["native"]
        if ratio < goal:
            missed.append(name)
        print("%-40s native %6.2f us  python %6.2f us  %5.1fx (goal %.0fx)" % (
            name, best["native"], best["python"], ratio, goal))
        pads.close()
    return missed


if __name__ == "__main__":
    main()
