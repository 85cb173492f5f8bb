"""Comic view figures: a held zoom step in webtoon mode on long strips, and a page
jump with eviction (which must leave the textures of the pages it keeps alone)."""
import ctypes
import os
import sys
import tempfile
import time
import types

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(_HERE), "tests", "python"))

import sdl2  # noqa: E402

import comics  # noqa: E402
import constants  # noqa: E402
import context  # noqa: E402
import panelworks  # noqa: E402
from comicfixtures import SDLLedger, make_cbz  # noqa: E402

VW, VH = constants.SCREEN_W, constants.SCREEN_H


def stats(samples_ns):
    s = sorted(samples_ns)
    mean = sum(s) / len(s)
    return "mean %8.1f us  median %8.1f us  max %8.1f us  (%d calls)" % (
        mean / 1e3, s[len(s) // 2] / 1e3, s[-1] / 1e3, len(s))


def held_zoom(pages, steps=240):
    """A zoom button held in webtoon mode: 1.08 per frame up to 4.0 and back down."""
    ctx = context.Context(None)
    ctx.book_pages = ["p%05d.png" % i for i in range(pages)]
    ctx.comic_mode = 1
    ctx.comic_zoom_level = 1.0
    ctx.comic_page_aspects = {i: 1.3 + 0.05 * (i % 7) for i in range(pages)}
    ctx.comic_default_aspect = 1.4
    ctx.comic_page_heights = {}
    cum = panelworks.get_comic_cum_heights(ctx, VW)
    ctx.comic_scroll_y = float(cum[pages // 2])
    zoom_in = True
    samples = []
    for _ in range(steps):
        cur = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
        target = cur * 1.08 if zoom_in else cur / 1.08
        t0 = time.perf_counter_ns()
        changed = panelworks.adjust_comic_zoom(ctx, target, VW, VH)
        samples.append(time.perf_counter_ns() - t0)
        if not changed:
            zoom_in = not zoom_in
    # The strip rebuild alone, for comparison: what every step has to pay once.
    rebuild = []
    for _ in range(20):
        ctx._cached_cum_key = None
        t0 = time.perf_counter_ns()
        panelworks.get_comic_cum_heights(ctx, VW)
        rebuild.append(time.perf_counter_ns() - t0)
    return samples, rebuild


class Counting(SDLLedger):
    """The ledger, also remembering which textures were destroyed."""

    def __init__(self):
        super().__init__()
        self.destroyed = []

    def SDL_DestroyTexture(self, tex):
        self.destroyed.append(ctypes.cast(tex, ctypes.c_void_p).value)
        return super().SDL_DestroyTexture(tex)


def jump_with_eviction(rounds=60):
    win = sdl2.SDL_CreateWindow(b"bench", 0, 0, VW, VH, sdl2.SDL_WINDOW_HIDDEN)
    ren = sdl2.SDL_CreateRenderer(win, -1, sdl2.SDL_RENDERER_SOFTWARE)
    ledger = Counting()
    saved = {m: vars(m)["sdl2"] for m in (panelworks, comics)}
    saved_image = comics.sdlimage
    for m in saved:
        vars(m)["sdl2"] = ledger
    comics.sdlimage = ledger.image
    tmp = tempfile.mkdtemp(prefix="comic-bench-")
    path = make_cbz(os.path.join(tmp, "jump.cbz"), [(600, 900)] * 40)
    ctx = context.Context(types.SimpleNamespace(sdlrenderer=ren))
    near, far = [], []
    touched_kept = 0
    try:
        assert panelworks.load_comic_book(ctx, path)
        for _ in range(rounds):
            # Nine pages resident around page 20, as the residency pass leaves them.
            panelworks.jump_to_comic_page(ctx, 20)
            for p in range(16, 25):
                panelworks._load_single_page_texture(ctx, p, VW, True)
            comics.ComicPreloader.wait_idle()
            kept = {p: rec["tex"] for p, rec in ctx.comic_page_textures.items() if 19 <= p <= 25}
            kept_addr = {ctypes.cast(t, ctypes.c_void_p).value for t in kept.values()}
            ledger.destroyed.clear()
            t0 = time.perf_counter_ns()
            panelworks.jump_webtoon_page(ctx, 1)          # to 21: keeps 19..25, evicts 16..18
            near.append(time.perf_counter_ns() - t0)
            assert len(ledger.destroyed) == 3, ledger.destroyed
            touched_kept += len(kept_addr.intersection(ledger.destroyed))
            touched_kept += sum(1 for p, t in kept.items() if ctx.comic_page_textures[p]["tex"] is not t)
            comics.ComicPreloader.wait_idle()
            t0 = time.perf_counter_ns()
            panelworks.jump_to_comic_page(ctx, 35)        # far: everything evicted, page decoded now
            far.append(time.perf_counter_ns() - t0)
            comics.ComicPreloader.wait_idle()
    finally:
        panelworks.close_comic(ctx)
        comics.ComicPreloader.wait_idle()
        comics.ComicArchive.close_active()
        for m, s in saved.items():
            vars(m)["sdl2"] = s
        comics.sdlimage = saved_image
        sdl2.SDL_DestroyRenderer(ren)
        sdl2.SDL_DestroyWindow(win)
    balanced = ledger.created_textures == ledger.destroyed_textures and not ledger.textures
    return near, far, touched_kept, balanced


def main():
    sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO)
    for pages in (2000, 10000):
        steps, rebuild = held_zoom(pages)
        print("held zoom step, webtoon, %5d pages: %s" % (pages, stats(steps)))
        print("  of which strip rebuild, %5d pages: %s" % (pages, stats(rebuild)))
    near, far, touched, balanced = jump_with_eviction()
    print("page jump +1, 3 of 9 evicted, target resident: %s" % stats(near))
    print("page jump far, all evicted, target decoded:    %s" % stats(far))
    print("kept textures destroyed or replaced by a jump: %d" % touched)
    print("textures made and destroyed balance:          %s" % ("yes" if balanced else "NO"))


if __name__ == "__main__":
    main()
