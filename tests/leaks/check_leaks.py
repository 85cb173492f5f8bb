"""Reference and memory-block check of every public function of the extension modules,
run on Debian's debug interpreter (python3.11-dbg) against modules built for it.

Each case prepares its inputs once, calls its function a few times to warm every cache
the call fills, then calls it many times more: sys.gettotalrefcount() and
sys.getallocatedblocks() are read around them: the references must come back to
where they were (the blocks are shown with -v). A public function of a
built module without a case fails the check too, so a new function gets one.

    python3.11-dbg tests/leaks/check_leaks.py [-k SUBSTRING] [-v]
"""
import argparse
import gc
import os
import shutil
import sys
import tempfile
import time

_HERE = os.path.dirname(os.path.abspath(__file__))
_PROJECT = os.path.dirname(os.path.dirname(_HERE))
_ROOT = tempfile.mkdtemp(prefix="quillbox-leaks-")
os.environ.setdefault("QUILLBOX_ROOT", _ROOT)
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
for p in (os.path.join(_PROJECT, "tests", "python"), os.path.join(_PROJECT, "standin"),
          os.path.join(os.environ.get("QB_BUILD_DIR", os.path.join(_PROJECT, "build-dbg")), "modules")):
    sys.path.insert(0, p)

import sdl2  # noqa: E402
from sdl2 import sdlttf  # noqa: E402

if not hasattr(sys, "gettotalrefcount"):
    sys.exit("check_leaks: needs the debug interpreter (python3.11-dbg)")

MODULES = ["typecase", "pagewright", "panelworks", "modalkit", "switchyard"]
DEJAVU = "/usr/share/fonts/truetype/dejavu"
SANS = os.path.join(DEJAVU, "DejaVuSans.ttf")
SERIF = os.path.join(DEJAVU, "DejaVuSerif.ttf")

CASES = []  # (module, function, label, setup); setup() -> step callable


def case(module, function, label=""):
    def register(setup):
        CASES.append((module, function, label, setup))
        return setup
    return register


def quiet():
    """Waits for the comic decoder thread, so only the measured calls move the counts."""
    import comics
    comics.ComicPreloader.wait_idle(10.0)


def counts():
    quiet()
    gc.collect()
    return sys.gettotalrefcount(), sys.getallocatedblocks()


_CTXS = []


def track(ctx):
    """Registers a context whose host-side logs (toasts, thumbnail and cover calls) are
    emptied after each call, so only what the module keeps is counted."""
    _CTXS.append(ctx)
    return ctx


def clear_host_logs():
    import comics
    del comics.debug_lines[:]
    for ctx in _CTXS:
        del ctx.toasts[:]
        for manager in (getattr(ctx, "comic_thumb_manager", None), getattr(ctx, "cover_manager", None)):
            if manager is not None:
                del manager.calls[:]


def _raw(step, warm, calls):
    for _ in range(warm):
        step()
        clear_host_logs()
    r0, b0 = counts()
    for _ in range(calls):
        step()
        clear_host_logs()
    r1, b1 = counts()
    return r1 - r0, b1 - b0


def measure(step, calls):
    """The growth of two rounds of `calls` calls after a first round of as many: the
    smaller of the two. A one-off growth (a table filling up, a cache reaching its
    size) shows in one round only; what every call keeps shows in each."""
    _raw(step, 5, calls)
    a = _raw(step, 0, calls)
    b = _raw(step, 0, calls)
    return min(a[0], b[0]), min(a[1], b[1])


def _nothing():
    return None


# --- typecase -----------------------------------------------------------------------------

def _font_dir():
    d = os.path.join(_ROOT, "System")
    fonts = os.path.join(d, "fonts")
    if not os.path.isdir(fonts):
        os.makedirs(fonts)
        shutil.copyfile(SANS, os.path.join(fonts, "DejaVuSans.ttf"))
        shutil.copyfile(SERIF, os.path.join(fonts, "DejaVuSerif.ttf"))
    return d


@case("typecase", "parse_font_name")
def _():
    import typecase
    return lambda: typecase.parse_font_name(SANS)


@case("typecase", "parse_font_name", "missing file")
def _():
    import typecase
    return lambda: typecase.parse_font_name("/nonexistent/font.ttf")


@case("typecase", "scan_fonts")
def _():
    import typecase
    d = _font_dir()
    return lambda: typecase.scan_fonts(d)


@case("typecase", "resolve_font")
def _():
    import typecase
    fonts = typecase.scan_fonts(_font_dir())
    return lambda: (typecase.resolve_font(fonts, "DejaVuSerif.ttf"), typecase.resolve_font(fonts, None))


# --- pagewright -----------------------------------------------------------------------------

def _pagewright_host():
    import app_state
    import pagewright
    import storage
    _font_dir()
    app_state.ROOT_DIR = _ROOT
    pagewright.APP_DIR = os.path.join(_ROOT, "System")
    pagewright.CACHE_DIR = os.path.join(_ROOT, ".cache", "books")
    storage.write_typography_settings(20, 1.5, 1.0, 20, 1.0, "", True)
    return pagewright


def _epub(name, chapters=3, words=120):
    from pagewright_book_util import PNG, make_epub, paragraphs
    path = os.path.join(_ROOT, name)
    if not os.path.exists(path):
        body = [("Chapter %d" % i, paragraphs(words, 6, seed=i) +
                 ('<img src="../Images/a.png"/>' if i == 1 else ""))
                for i in range(chapters)]
        make_epub(path, body, images={"a.png": PNG})
    return path


class _ReaderCtx:
    """A context with a book opened on it."""

    @staticmethod
    def open(name="book.epub"):
        import context
        pw = _pagewright_host()
        ctx = track(context.Context(None))
        assert pw.load_book(ctx, _epub(name)) is True
        return pw, ctx


def _layout_ctx(text, size=20):
    import context
    ctx = track(context.Context(None))
    ctx.current_font_size = size
    ctx.line_spacing_mult = 1.5
    ctx.word_spacing_mult = 1.0
    ctx.margin_side = 20
    ctx.reading_font_bytes = os.fsencode(SANS)
    ctx.font_cache = {}
    ctx.raw_chapters = [("Chapter", text)]
    ctx.current_ch_idx = 0
    ctx.reader_scroll_y = 0
    return ctx


MIXED = ("Tiếng Việt có những chữ ệ ư đ, và Ω Ł ß “quoted” words.\n\n"
         "[[INLINE_IMAGE:img/a.png]]\n[[INLINE_FOOTNOTE:1|a short note]]\n" +
         " ".join("w%d" % i for i in range(300)))


@case("pagewright", "load_book")
def _():
    import context
    pw = _pagewright_host()
    path = _epub("load.epub")
    ctx = track(context.Context(None))
    return lambda: pw.load_book(ctx, path)


@case("pagewright", "load_book", "missing file")
def _():
    import context
    pw = _pagewright_host()
    ctx = track(context.Context(None))
    return lambda: pw.load_book(ctx, os.path.join(_ROOT, "absent.epub"))


@case("pagewright", "load_chapter_layout")
def _():
    pw, ctx = _ReaderCtx.open()
    state = {"ch": 0}

    def step():
        state["ch"] = (state["ch"] + 1) % 3
        pw.load_chapter_layout(ctx, state["ch"], start_at_end=state["ch"] == 2)
    return step


@case("pagewright", "compute_page_forward")
def _():
    pw, ctx = _ReaderCtx.open()
    return lambda: pw.compute_page_forward(ctx, 0)


@case("pagewright", "compute_page_backward")
def _():
    pw, ctx = _ReaderCtx.open()
    end = len(ctx.reader_lines) - 1
    return lambda: pw.compute_page_backward(ctx, end)


@case("pagewright", "handle_reader_direction")
def _():
    pw, ctx = _ReaderCtx.open()
    moves = [(0, 1), (0, -1), (1, 0), (-1, 0)]

    def step():
        for dx, dy in moves:
            pw.handle_reader_direction(ctx, dx, dy)
    return step


@case("pagewright", "save_current_reader_state")
def _():
    pw, ctx = _ReaderCtx.open()
    return lambda: pw.save_current_reader_state(ctx)


@case("pagewright", "recalculate_layout")
def _():
    pw = _pagewright_host()
    ctx = _layout_ctx(MIXED + "\n" + MIXED)
    pw.recalculate_layout(ctx)
    ctx.reader_scroll_y = 3

    def step():
        pw.recalculate_layout(ctx)
        pw.recalculate_layout(ctx, only_metrics=True)
    return step


@case("pagewright", "recalculate_layout", "new size each call")
def _():
    pw = _pagewright_host()
    ctx = _layout_ctx(MIXED)
    sizes = [14, 16, 18]
    state = {"i": 0}

    def step():
        # Drop the cache entry first: every call measures a size afresh.
        size = sizes[state["i"] % 3]
        state["i"] += 1
        entry = ctx.font_cache.pop(size, None)
        if entry and entry[0] and entry[0] is not ctx.font_medium:
            sdlttf.TTF_CloseFont(entry[0])
        ctx.current_font_size = size
        pw.recalculate_layout(ctx)
    return step


@case("pagewright", "format_chapter_lines")
def _():
    pw = _pagewright_host()
    ctx = _layout_ctx(MIXED)
    captured = {}
    real = pw.format_chapter_lines

    def spy(*args):
        captured["args"] = args
        return real(*args)
    pw.format_chapter_lines = spy
    try:
        pw.recalculate_layout(ctx)
    finally:
        pw.format_chapter_lines = real
    args = captured["args"]
    plain = args[:-1] + (lambda w: len(w) * 7,)
    return lambda: (real(*args), real(*plain))


@case("pagewright", "_ensure_font_loaded")
def _():
    pw = _pagewright_host()
    ctx = _layout_ctx("")

    def step():
        pw._ensure_font_loaded(ctx)
    return step


@case("pagewright", "apply_book_font")
def _():
    pw = _pagewright_host()
    ctx = _layout_ctx("")
    names = ["DejaVuSerif.ttf", "DejaVuSans.ttf"]
    state = {"i": 0}

    def step():
        state["i"] += 1
        pw.apply_book_font(ctx, names[state["i"] % 2])
    return step


@case("pagewright", "_cleanup_old_cache")
def _():
    pw = _pagewright_host()
    return lambda: pw._cleanup_old_cache(60)


@case("pagewright", "_get_layout_cache_path")
def _():
    pw, ctx = _ReaderCtx.open()
    return lambda: pw._get_layout_cache_path(ctx.current_filepath, ctx)


@case("pagewright", "_save_layout_cache")
def _():
    pw, ctx = _ReaderCtx.open()
    return lambda: pw._save_layout_cache(ctx.current_filepath, ctx)


@case("pagewright", "_load_layout_cache")
def _():
    pw, ctx = _ReaderCtx.open()
    pw._save_layout_cache(ctx.current_filepath, ctx)
    return lambda: pw._load_layout_cache(ctx.current_filepath, ctx)


@case("pagewright", "_make_epub_chapter_loader")
def _():
    pw = _pagewright_host()
    path = _epub("loader.epub")

    def step():
        loader = pw._make_epub_chapter_loader(path, "OEBPS/Text/ch000.xhtml")
        loader()
    return step


@case("pagewright", "_get_parsed_cache_path")
def _():
    pw = _pagewright_host()
    path = _epub("parsed.epub")
    return lambda: pw._get_parsed_cache_path(path)


@case("pagewright", "_save_parsed_book_cache")
def _():
    pw = _pagewright_host()
    path = _epub("parsed.epub")
    chapters = [("A", "alpha text"), ("B", "beta")]
    return lambda: pw._save_parsed_book_cache(path, chapters, ["x.png"], "OPS")


@case("pagewright", "_load_parsed_book_cache")
def _():
    pw = _pagewright_host()
    path = _epub("parsed.epub")
    pw._save_parsed_book_cache(path, [("A", "alpha text"), ("B", "beta")], ["x.png"], "OPS")
    return lambda: pw._load_parsed_book_cache(path)


# --- panelworks -----------------------------------------------------------------------------

_WINDOW = []


def _renderer():
    if not _WINDOW:
        import constants
        sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO | sdl2.SDL_INIT_EVENTS)
        sdlttf.TTF_Init()
        win = sdl2.SDL_CreateWindow(b"leaks", 0, 0, constants.SCREEN_W, constants.SCREEN_H,
                                    sdl2.SDL_WINDOW_HIDDEN)
        _WINDOW.append((win, sdl2.SDL_CreateRenderer(win, -1, sdl2.SDL_RENDERER_SOFTWARE)))
    return _WINDOW[0][1]


def _cbz(name, pages=12):
    from comicfixtures import make_cbz
    path = os.path.join(_ROOT, name)
    if not os.path.exists(path):
        make_cbz(path, [(60, 90 + 10 * (i % 3)) for i in range(pages)])
    return path


def _comic(mode=0, page=4, name="comic.cbz"):
    import comics
    import context
    import panelworks
    from comicfixtures import Renderer
    comics.ComicArchive.close_active()
    ctx = track(context.Context(Renderer(_renderer())))
    ctx.comic_mode = mode
    assert panelworks.load_comic_book(ctx, _cbz(name))
    if page:
        panelworks.jump_to_comic_page(ctx, page)
    for _ in range(6):
        quiet()
        panelworks.ensure_comic_page_texture(ctx)
    return panelworks, ctx


@case("panelworks", "load_comic_book")
def _():
    pw, ctx = _comic()
    path = ctx.current_filepath

    def step():
        pw.load_comic_book(ctx, path)
        quiet()
    return step


@case("panelworks", "close_comic")
def _():
    pw, ctx = _comic()
    path = ctx.current_filepath

    def step():
        pw.load_comic_book(ctx, path)
        quiet()
        pw.ensure_comic_page_texture(ctx)
        quiet()
        pw.close_comic(ctx)
    return step


@case("panelworks", "save_comic_progress")
def _():
    pw, ctx = _comic()
    return lambda: pw.save_comic_progress(ctx)


@case("panelworks", "ensure_comic_page_texture", "single page")
def _():
    pw, ctx = _comic(0)
    return lambda: pw.ensure_comic_page_texture(ctx)


@case("panelworks", "ensure_comic_page_texture", "webtoon")
def _():
    pw, ctx = _comic(1)
    return lambda: pw.ensure_comic_page_texture(ctx)


@case("panelworks", "ensure_comic_page_texture", "paging through")
def _():
    pw, ctx = _comic(0)
    state = {"p": 0}

    def step():
        state["p"] = (state["p"] + 1) % 12
        ctx.current_page_idx = state["p"]
        quiet()
        pw.ensure_comic_page_texture(ctx)
    return step


@case("panelworks", "_load_single_page_texture")
def _():
    pw, ctx = _comic(0)

    def step():
        rec = ctx.comic_page_textures.pop(11, None)
        if rec:
            sdl2.SDL_DestroyTexture(rec["tex"])
        pw._load_single_page_texture(ctx, 11, 1024, True)
        pw._load_single_page_texture(ctx, 11, 1024)
        pw._load_single_page_texture(ctx, 99, 1024)
    return step


@case("panelworks", "get_comic_cum_heights")
def _():
    pw, ctx = _comic(1)

    def step():
        pw.get_comic_cum_heights(ctx, 1024)
        ctx._cached_cum_key = None
        pw.get_comic_cum_heights(ctx, 1024)
    return step


@case("panelworks", "get_page_cum_y")
def _():
    pw, ctx = _comic(1)
    return lambda: (pw.get_page_cum_y(ctx, 3, 1024), pw.get_page_cum_y(ctx, 99, 1024))


@case("panelworks", "scroll_comic_webtoon")
def _():
    pw, ctx = _comic(1)
    return lambda: (pw.scroll_comic_webtoon(ctx, 40), pw.scroll_comic_webtoon(ctx, -40, 1024, 768))


@case("panelworks", "jump_to_comic_page")
def _():
    pw, ctx = _comic(1)
    return lambda: (pw.jump_to_comic_page(ctx, 5), pw.jump_to_comic_page(ctx, 4))


@case("panelworks", "jump_webtoon_page")
def _():
    pw, ctx = _comic(1)
    return lambda: (pw.jump_webtoon_page(ctx, 1), pw.jump_webtoon_page(ctx, -1, 1024, 768))


@case("panelworks", "rotate_comic_reader")
def _():
    pw, ctx = _comic(0)

    def step():
        for _ in range(4):
            pw.rotate_comic_reader(ctx, 0)
        quiet()
    return step


@case("panelworks", "handle_comic_pan")
def _():
    pw, ctx = _comic(0)
    ctx.comic_zoom_level = 2.0
    return lambda: (pw.handle_comic_pan(ctx, 1, 0), pw.handle_comic_pan(ctx, -1, 0, pan_step=5))


@case("panelworks", "handle_comic_direction")
def _():
    pw, ctx = _comic(0)

    def step():
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            pw.handle_comic_direction(ctx, dx, dy)
        quiet()
    return step


@case("panelworks", "adjust_comic_zoom")
def _():
    pw, ctx = _comic(0)
    return lambda: (pw.adjust_comic_zoom(ctx, 2.0, 1024, 768), pw.adjust_comic_zoom(ctx, 1.0, 1024, 768))


# --- modalkit -------------------------------------------------------------------------------

def _dialogs():
    import constants
    import modalkit
    import render
    if not getattr(render, "font_small", None):
        render.init(_renderer())
    return modalkit, render, constants.THEMES[0], render.renderer


@case("modalkit", "draw_toast_notification")
def _():
    mk, r, theme, ren = _dialogs()
    return lambda: (mk.draw_toast_notification(ren, "Saved", 0, 0, r.font_small, r.render_text),
                    mk.draw_toast_notification(ren, "", 0, 0, r.font_small, r.render_text))


@case("modalkit", "draw_quit_confirm_dialog")
def _():
    mk, r, theme, ren = _dialogs()
    return lambda: mk.draw_quit_confirm_dialog(ren, theme, r.font_large, r.font_ui_medium, r.render_text)


@case("modalkit", "draw_delete_confirm_dialog")
def _():
    mk, r, theme, ren = _dialogs()
    return lambda: mk.draw_delete_confirm_dialog(ren, theme, r.font_large, r.font_ui_medium, r.render_text,
                                                 item_desc="this book")


@case("modalkit", "draw_format_filter_dialog")
def _():
    import constants
    mk, r, theme, ren = _dialogs()
    cats = [{"id": i, "label": label} for i, label, _ in constants.FORMAT_CATEGORIES]
    active = set(constants.ALL_FORMAT_IDS)
    return lambda: mk.draw_format_filter_dialog(ren, 0, active, 1, constants.ALL_FORMAT_IDS, cats,
                                                r.font_medium, r.font_small, r.render_text)


@case("modalkit", "draw_about_dialog")
def _():
    mk, r, theme, ren = _dialogs()
    return lambda: mk.draw_about_dialog(ren, 0, r.font_medium, r.font_large, r.font_small, r.render_text)


@case("modalkit", "draw_typography_popup")
def _():
    mk, r, theme, ren = _dialogs()
    return lambda: mk.draw_typography_popup(ren, theme, 28, 1.5, 1.0, 1.0, 20, 0, 2, r.font_ui_medium,
                                            r.font_small, r.render_text)


# --- switchyard -----------------------------------------------------------------------------
# The input module's own cases live beside its tests, in leak_cases_switchyard.py, when
# it is built.

def _load_extra_cases():
    for name in sorted(os.listdir(_HERE)):
        if name.startswith("leak_cases_") and name.endswith(".py"):
            with open(os.path.join(_HERE, name), encoding="utf-8") as f:
                code = f.read()
            exec(compile(code, name, "exec"), {"case": case, "quiet": quiet, "track": track,
                                               "renderer": _renderer, "__name__": name[:-3]})


# ---------------------------------------------------------------------------------------------

def public_functions(module):
    return sorted(n for n, v in vars(module).items()
                  if not n.startswith("__") and type(v).__name__ == "builtin_function_or_method"
                  and getattr(v, "__module__", None) == module.__name__)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-k", default="")
    ap.add_argument("-v", action="store_true")
    ap.add_argument("--calls", type=int, default=40)
    args = ap.parse_args()
    _load_extra_cases()
    _renderer()
    modules = {}
    for name in MODULES:
        try:
            modules[name] = __import__(name)
        except ImportError as e:
            if getattr(e, "name", None) != name:
                raise
            print("%-10s not built, skipped" % name)
    failures = []
    covered = {(m, f) for m, f, _, _ in CASES}
    for mod, fns in ((m, public_functions(modules[m])) for m in modules):
        for fn in fns:
            if (mod, fn) not in covered:
                failures.append("%s.%s: no leak case" % (mod, fn))
    offset = min(measure(_nothing, args.calls) for _ in range(3))
    t_start = time.perf_counter()
    for mod, fn, label, setup in CASES:
        if mod not in modules:
            continue
        title = "%s.%s%s" % (mod, fn, " (%s)" % label if label else "")
        if args.k not in title:
            continue
        step = setup()
        refs, blocks = measure(step, args.calls)
        refs -= offset[0]  # what the measuring itself holds, measured the same way
        blocks -= offset[1]
        # References must come back exactly; memory blocks also move with the
        # interpreter's own caches and free lists, so they are shown, not judged.
        ok = refs <= 0
        if args.v or not ok:
            print("%-4s %-62s refs %+6d  blocks %+6d  over %d calls" % (
                "ok" if ok else "LEAK", title, refs, blocks, args.calls))
        if not ok:
            failures.append("%s: %+.2f refs per call" % (title, refs / args.calls))
        sys.stdout.flush()
    print("leak check: %d cases in %.1f s" % (len(CASES), time.perf_counter() - t_start))
    if failures:
        print("\n".join(["FAILED:"] + failures))
        sys.exit(1)
    print("no leaks")


if __name__ == "__main__":
    main()
