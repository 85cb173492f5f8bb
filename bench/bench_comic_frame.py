"""Comic frame figures: ensure_comic_page_texture, which the host runs on every drawn
frame, in its steady state (every wanted page resident) for short and long comics in
both modes; a webtoon frame in which one new page arrives (its texture and aspect) and
the frame after it (the strip heights rebuilt once); and _load_single_page_texture of
a large and a very large page. A steady frame must not rebuild the strip: the bench
counts the frames on which `_cached_cum_heights` was replaced."""
import os
import sys
import tempfile
import time
import types
import zipfile

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(_HERE), "tests", "python"))
sys.path.insert(0, _HERE)

import sdl2  # noqa: E402

import comics  # noqa: E402
import constants  # noqa: E402
import context  # noqa: E402
import panelworks  # noqa: E402
import plain_steps as plain  # noqa: E402
from comicfixtures import SDLLedger, make_cbz, page_png  # noqa: E402

VW, VH = constants.SCREEN_W, constants.SCREEN_H
TMP = tempfile.mkdtemp(prefix="comic-frame-bench-")


def stats(samples_ns):
    s = sorted(samples_ns)
    pick = lambda q: s[min(len(s) - 1, int(q * len(s)))] / 1e3  # noqa: E731
    return "median %8.1f us  p95 %8.1f us  max %8.1f us  (%d calls)" % (
        pick(0.5), pick(0.95), s[-1] / 1e3, len(s))


def long_cbz(pages):
    """A real CBZ of `pages` small PNG pages (a few different images, each stored once
    per page name), fast to write even at 10,000 pages."""
    path = os.path.join(TMP, "comic-%d.cbz" % pages)
    if not os.path.exists(path):
        images = [page_png(300, 420 + 30 * k, k) for k in range(5)]
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as zf:
            for i in range(pages):
                zf.writestr("p%05d.png" % (i + 1), images[i % len(images)])
    return path


class Reader:
    """A comic opened on a hidden window's software renderer, with the SDL binding of
    the engine and the decoder counted by the ledger."""

    def __init__(self, path, mode=0, page=0):
        self.win = sdl2.SDL_CreateWindow(b"bench", 0, 0, VW, VH, sdl2.SDL_WINDOW_HIDDEN)
        self.ren = sdl2.SDL_CreateRenderer(self.win, -1, sdl2.SDL_RENDERER_SOFTWARE)
        self.ledger = SDLLedger()
        self.saved = {m: vars(m)["sdl2"] for m in (panelworks, comics)}
        self.saved_image = comics.sdlimage
        for m in self.saved:
            vars(m)["sdl2"] = self.ledger
        comics.sdlimage = self.ledger.image
        self.ctx = context.Context(types.SimpleNamespace(sdlrenderer=self.ren))
        self.ctx.comic_mode = mode
        assert panelworks.load_comic_book(self.ctx, path)
        if page:
            if mode == 0:
                self.ctx.current_page_idx = page
            else:
                panelworks.jump_to_comic_page(self.ctx, page)

    def settle(self, limit=200):
        """Frames until the background decoder is idle and a frame makes no texture."""
        for _ in range(limit):
            comics.ComicPreloader.wait_idle()
            before = self.ledger.created_textures
            panelworks.ensure_comic_page_texture(self.ctx)
            comics.ComicPreloader.wait_idle()
            if self.ledger.created_textures == before and not comics.ComicPreloader.pending():
                # One more quiet frame: the decoder may have finished a page just now.
                before = self.ledger.created_textures
                panelworks.ensure_comic_page_texture(self.ctx)
                if self.ledger.created_textures == before:
                    return
        raise AssertionError("the comic never settled")

    def close(self):
        panelworks.close_comic(self.ctx)
        comics.ComicPreloader.wait_idle()
        comics.ComicArchive.close_active()
        for m, s in self.saved.items():
            vars(m)["sdl2"] = s
        comics.sdlimage = self.saved_image
        sdl2.SDL_DestroyRenderer(self.ren)
        sdl2.SDL_DestroyWindow(self.win)
        self.ledger.assert_clean()


def timed_frames(reader, frames):
    """Times `frames` calls; counts the calls that replaced the strip's tops list or
    made or destroyed a texture."""
    ctx, ledger = reader.ctx, reader.ledger
    samples, rebuilds = [], 0
    made = ledger.created_textures + ledger.destroyed_textures
    ensure = panelworks.ensure_comic_page_texture
    for _ in range(frames):
        tops = getattr(ctx, "_cached_cum_heights", None)
        t0 = time.perf_counter_ns()
        ensure(ctx)
        samples.append(time.perf_counter_ns() - t0)
        if getattr(ctx, "_cached_cum_heights", None) is not tops:
            rebuilds += 1
    touched = ledger.created_textures + ledger.destroyed_textures - made
    return samples, rebuilds, touched


def steady(pages, mode, frames=3000):
    path = long_cbz(pages)
    r = Reader(path, mode, page=pages // 2)
    try:
        r.settle()
        resident = sorted(r.ctx.comic_page_textures)
        samples, rebuilds, touched = timed_frames(r, frames)
        ctx = r.ctx
        native_ns, plain_ns = plain.interleaved(lambda: panelworks.ensure_comic_page_texture(ctx),
                                                lambda: plain.ensure_comic_page_texture(ctx))
        assert sorted(ctx.comic_page_textures) == resident and not r.ledger.errors
        tops_cost = []
        if mode == 1:
            for _ in range(frames):
                t0 = time.perf_counter_ns()
                panelworks.get_comic_cum_heights(r.ctx, VW)
                tops_cost.append(time.perf_counter_ns() - t0)
        return samples, rebuilds, touched, resident, tops_cost, (native_ns, plain_ns)
    finally:
        r.close()


def arriving_page(pages=10000, rounds=40):
    """Webtoon, steady around the middle: page active+3 loses its texture and its
    measured aspect, its decoded surface is made ready in the background, and then
    one frame makes it again (texture and aspect arrive) and the next frame sees the
    new aspect count."""
    path = long_cbz(pages)
    r = Reader(path, 1, page=pages // 2)
    upload, after, quiet = [], [], []
    uploads = rebuilds_upload = rebuilds_after = rebuilds_quiet = 0
    try:
        r.settle()
        ctx = r.ctx
        active = ctx.current_page_idx
        ahead = active + 3
        name = ctx.book_pages[ahead]
        assert ahead in ctx.comic_page_textures, sorted(ctx.comic_page_textures)
        for _ in range(rounds):
            rec = ctx.comic_page_textures.pop(ahead)
            r.ledger.SDL_DestroyTexture(rec["tex"])
            del ctx.comic_page_aspects[ahead]
            panelworks.ensure_comic_page_texture(ctx)   # the count changed: rebuilt
            s, n, _ = timed_frames(r, 1)                # not decoded yet: nothing happens
            quiet += s
            rebuilds_quiet += n
            comics.ComicPreloader.request_preload(ctx.current_filepath, [name])
            comics.ComicPreloader.wait_idle()
            made = r.ledger.created_textures
            s, n, _ = timed_frames(r, 1)                # texture and aspect arrive
            upload += s
            rebuilds_upload += n
            uploads += r.ledger.created_textures - made
            s, n, _ = timed_frames(r, 1)                # the new aspect: strip rebuilt
            after += s
            rebuilds_after += n
    finally:
        r.close()
    return (upload, uploads, rebuilds_upload), (after, rebuilds_after), (quiet, rebuilds_quiet)


def page_texture(w, h, rounds=15):
    """_load_single_page_texture of one w x h page: decoded on the calling thread, and
    from a surface the background decoder has finished."""
    path = make_cbz(os.path.join(TMP, "big-%dx%d.cbz" % (w, h)), [(w, h), (600, 900)])
    r = Reader(path, 0)
    sync, ready = [], []
    size = None
    try:
        ctx = r.ctx
        comics.ComicPreloader.wait_idle()
        comics.ComicPreloader.clear()
        for _ in range(rounds):
            for samples, allow in ((sync, True), (ready, False)):
                rec = ctx.comic_page_textures.pop(0, None)
                if rec:
                    r.ledger.SDL_DestroyTexture(rec["tex"])
                if not allow:
                    comics.ComicPreloader.request_preload(ctx.current_filepath, [ctx.book_pages[0]])
                    comics.ComicPreloader.wait_idle()
                t0 = time.perf_counter_ns()
                rec = panelworks._load_single_page_texture(ctx, 0, VW, allow)
                samples.append(time.perf_counter_ns() - t0)
                assert rec is not None
                size = (rec["w"], rec["h"])
        resident = []
        for _ in range(2000):
            t0 = time.perf_counter_ns()
            panelworks._load_single_page_texture(ctx, 0, VW, False)
            resident.append(time.perf_counter_ns() - t0)
    finally:
        r.close()
    return sync, ready, resident, size


def main():
    sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO)
    modes = {0: "single page", 1: "webtoon    "}
    for mode in (0, 1):
        for pages in (10, 1000, 10000):
            samples, rebuilds, touched, resident, tops, (nat, pl) = steady(pages, mode)
            print("steady frame, %s, %5d pages: %s" % (modes[mode], pages, stats(samples)))
            print("  " + plain.ratio_line("against plain Python, interleaved:", nat, pl, goal=3))
            print("  resident %s; strip rebuilds %d, textures made/destroyed %d"
                  % (resident, rebuilds, touched))
            if tops:
                print("  of which get_comic_cum_heights (cache hit):      %s" % stats(tops))
    (up, uploads, rb_up), (after, rb_after), (quiet, rb_quiet) = arriving_page()
    print("webtoon 10000 pages, page ahead not decoded yet:  %s  (strip rebuilds %d)"
          % (stats(quiet), rb_quiet))
    print("webtoon 10000 pages, frame a new page arrives:    %s  (textures made %d, rebuilds %d)"
          % (stats(up), uploads, rb_up))
    print("webtoon 10000 pages, next frame, strip rebuilt:   %s  (strip rebuilds %d)"
          % (stats(after), rb_after))
    for w, h in ((1000, 1500), (3000, 4500)):
        sync, ready, resident, size = page_texture(w, h)
        print("_load_single_page_texture %dx%d -> %dx%d texture:" % (w, h, size[0], size[1]))
        print("  decoded on the calling thread: %s" % stats(sync))
        print("  from a decoded surface:        %s" % stats(ready))
        print("  already resident:              %s" % stats(resident))


if __name__ == "__main__":
    main()
