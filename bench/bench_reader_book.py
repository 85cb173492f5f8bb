"""Text reader figures: page turns and line steps inside a chapter with pictures and
footnotes, a chapter crossing, and opening a large EPUB cold (parsed) and warm (from
the parsed-book cache), with the chapter members each opening reads."""
import os
import shutil
import sys
import tempfile
import time
import zipfile

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(_HERE), "tests", "python"))
sys.path.insert(0, _HERE)

import sdl2  # noqa: E402
from sdl2 import sdlttf  # noqa: E402

import app_state  # noqa: E402
import context  # noqa: E402
import pagewright  # noqa: E402
import storage  # noqa: E402
import plain_steps as plain  # noqa: E402
from pagewright_book_util import PNG, make_epub, paragraphs  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def stats(samples_ns):
    s = sorted(samples_ns)
    mean = sum(s) / len(s)
    return "mean %8.1f us  median %8.1f us  max %8.1f us  (%d calls)" % (
        mean / 1e3, s[len(s) // 2] / 1e3, s[-1] / 1e3, len(s))


class MemberReads:
    """Counts the archive members read while it is on, by name."""

    def __init__(self):
        self.names = []
        self._real = zipfile.ZipFile.read

    def __enter__(self):
        real, names = self._real, self.names

        def read(zf, name, pwd=None):
            names.append(name if isinstance(name, str) else name.filename)
            return real(zf, name, pwd)
        zipfile.ZipFile.read = read
        return self

    def __exit__(self, *exc):
        zipfile.ZipFile.read = self._real

    def chapters(self):
        return sum(1 for n in self.names if n.endswith(".xhtml"))


def illustrated_chapter(n_blocks, seed):
    """Paragraphs with a picture and a footnote reference every few of them."""
    out, notes = [], []
    for b in range(n_blocks):
        out.append(paragraphs(35, 3, seed + b))
        out.append('<p>As noted<a href="#n%d" epub:type="noteref">%d</a> before.</p>' % (b, b + 1))
        notes.append('<aside epub:type="footnote" id="n%d"><p>Note %d: %s</p></aside>'
                     % (b, b + 1, " ".join("n%d" % k for k in range(25))))
        out.append('<img src="../Images/p%d.png"/>' % (b % 4))
    return "".join(out) + "".join(notes)


def page_turns(ctx):
    """Forward through the whole first chapter page by page, then back to its start."""
    n = len(ctx.reader_lines)
    fwd, back = [], []
    ctx.reader_scroll_y = 0
    while True:
        before = ctx.reader_scroll_y
        t0 = time.perf_counter_ns()
        pagewright.handle_reader_direction(ctx, 1, 0)
        dt = time.perf_counter_ns() - t0
        assert ctx.current_ch_idx == 0
        fwd.append(dt)
        if ctx.reader_scroll_y == before or pagewright.compute_page_forward(ctx, ctx.reader_scroll_y) >= n - 1:
            break
    while ctx.reader_scroll_y > 0:
        t0 = time.perf_counter_ns()
        pagewright.handle_reader_direction(ctx, -1, 0)
        back.append(time.perf_counter_ns() - t0)
    return fwd, back


def line_steps(ctx, count=2000):
    n = len(ctx.reader_lines)
    out = []
    ctx.reader_scroll_y = 0
    for _ in range(count):
        if ctx.reader_scroll_y >= n - 2:
            ctx.reader_scroll_y = 0
        t0 = time.perf_counter_ns()
        pagewright.handle_reader_direction(ctx, 0, 1)
        out.append(time.perf_counter_ns() - t0)
    return out


def against_plain(ctx):
    """The page boundaries and the moves inside a chapter beside their plain-Python
    transcriptions, interleaved, from positions spread over the chapter."""
    n = len(ctx.reader_lines)
    starts = list(range(0, n - 80, max(1, (n - 80) // 16)))
    for s in starts:  # the same answers first
        assert plain.compute_page_forward(ctx, s) == pagewright.compute_page_forward(ctx, s)
        assert plain.compute_page_backward(ctx, s + 40) == pagewright.compute_page_backward(ctx, s + 40)

    def each(fn):
        def run():
            for s in starts:
                fn(s)
        return run

    def step(mover, dx, dy):
        def move(s):
            ctx.reader_scroll_y = s + 1
            mover(ctx, dx, dy)
        return move
    def steps(mover):
        # From a text line a step down and one up come back to it: no position is reset
        # between the steps timed.
        def move(s):
            mover(ctx, 0, 1)
            mover(ctx, 0, -1)
        return move
    ctx.reader_scroll_y = next(i for i in range(n // 2, n) if isinstance(ctx.reader_lines[i], str)
                               and ctx.reader_lines[i])
    k = len(starts)
    cases = [
        ("compute_page_forward", lambda s: pagewright.compute_page_forward(ctx, s),
         lambda s: plain.compute_page_forward(ctx, s)),
        ("compute_page_backward", lambda s: pagewright.compute_page_backward(ctx, s + 40),
         lambda s: plain.compute_page_backward(ctx, s + 40)),
        ("line step, down then up (per step)", steps(pagewright.handle_reader_direction),
         steps(plain.handle_reader_direction)),
        ("page turn forward (handle_reader_direction)", step(pagewright.handle_reader_direction, 1, 0),
         step(plain.handle_reader_direction, 1, 0)),
        ("page turn back (handle_reader_direction)", step(pagewright.handle_reader_direction, -1, 0),
         step(plain.handle_reader_direction, -1, 0)),
    ]
    print("against plain Python, interleaved, %d positions each:" % k)
    for label, native, py in cases:
        home = ctx.reader_scroll_y
        nat, pl = plain.interleaved(each(native), each(py), rounds=21, batch=20)
        per = 2 * k if label.startswith("line step") else k
        print("  " + plain.ratio_line(label, nat / per, pl / per, goal=3))
        ctx.reader_scroll_y = home


def crossings(ctx, rounds=20):
    """Line down at the last index of chapter 0 into chapter 1, then page back into 0."""
    down, up = [], []
    for _ in range(rounds):
        pagewright.load_chapter_layout(ctx, 0)
        ctx.reader_scroll_y = len(ctx.reader_lines) - 1
        t0 = time.perf_counter_ns()
        pagewright.handle_reader_direction(ctx, 0, 1)
        down.append(time.perf_counter_ns() - t0)
        assert ctx.current_ch_idx == 1 and ctx.reader_scroll_y == 0
        t0 = time.perf_counter_ns()
        pagewright.handle_reader_direction(ctx, -1, 0)
        up.append(time.perf_counter_ns() - t0)
        assert ctx.current_ch_idx == 0
    return down, up


def open_book(ctx, path, cold, rounds):
    """Opens on the host's one context, as the host does: the font cache stays."""
    times, reads = [], []
    for _ in range(rounds):
        if cold:
            cpath = pagewright._get_parsed_cache_path(path)
            if os.path.exists(cpath):
                os.remove(cpath)
        with MemberReads() as counted:
            t0 = time.perf_counter_ns()
            ok = pagewright.load_book(ctx, path)
            times.append(time.perf_counter_ns() - t0)
        assert ok
        reads.append(counted.chapters())
    return times, reads, ctx


def warm_reopen_against_plain(path, rounds=21):
    """Reopening the cached book beside its plain-Python transcription, each on a
    context of its own that has opened a book before, in alternating rounds."""
    nctx, pctx = context.Context(None), context.Context(None)
    assert pagewright.load_book(nctx, path) and pagewright.load_book(pctx, path)
    assert plain.load_book(pctx, path) and pagewright.load_book(nctx, path)
    assert (pctx.reader_lines, pctx.reader_scroll_y, pctx.current_ch_idx) == (
        nctx.reader_lines, nctx.reader_scroll_y, nctx.current_ch_idx)
    with MemberReads() as native_reads:
        pagewright.load_book(nctx, path)
    opened = []
    real_init = zipfile.ZipFile.__init__

    def counted(zf, *a, **k):
        opened.append(1)
        real_init(zf, *a, **k)
    zipfile.ZipFile.__init__ = counted
    try:
        pagewright.load_book(nctx, path)
        native_opens = len(opened)
        del opened[:]
        plain.load_book(pctx, path)
        plain_opens = len(opened)
    finally:
        zipfile.ZipFile.__init__ = real_init
    native, py = [], []
    for _ in range(rounds):
        t0 = time.perf_counter_ns()
        pagewright.load_book(nctx, path)
        native.append(time.perf_counter_ns() - t0)
        t0 = time.perf_counter_ns()
        plain.load_book(pctx, path)
        py.append(time.perf_counter_ns() - t0)
    print("warm reopen of the large book (%d chapters from the cache), %d archive opening(s) native, %d plain, "
          "%d chapter member(s) read:" % (len(nctx.raw_chapters), native_opens, plain_opens, native_reads.chapters()))
    print("  " + plain.ratio_line("load_book warm (cache)", plain.median(native), plain.median(py)))


def main():
    saved = (app_state.ROOT_DIR, pagewright.APP_DIR, pagewright.CACHE_DIR)
    try:
        run()
    finally:
        app_state.ROOT_DIR, pagewright.APP_DIR, pagewright.CACHE_DIR = saved


def run():
    sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO)
    sdlttf.TTF_Init()
    root = tempfile.mkdtemp(prefix="reader-bench-")
    fonts = os.path.join(root, "System", "fonts")
    os.makedirs(fonts)
    shutil.copyfile(DEJAVU, os.path.join(fonts, "DejaVuSans.ttf"))
    app_state.ROOT_DIR = root
    pagewright.APP_DIR = os.path.join(root, "System")
    pagewright.CACHE_DIR = os.path.join(root, ".cache", "books")
    storage.write_typography_settings(24, 1.4, 1.0, 30, 1.5, "", True)

    # A chapter with pictures and footnotes, some pictures already drawn once.
    images = {"p%d.png" % i: PNG for i in range(4)}
    path = make_epub(os.path.join(root, "illustrated.epub"),
                     [("Illustrated", illustrated_chapter(60, 0)), ("Next", illustrated_chapter(60, 7))],
                     images=images)
    ctx = context.Context(None)
    assert pagewright.load_book(ctx, path)
    ctx.inline_image_cache = {"../Images/p0.png": {"h": 300}, "../Images/p1.png": {"h": 120}}
    kinds = {}
    for it in ctx.reader_lines:
        k = it["type"] if isinstance(it, dict) else ("blank" if it == "" else "text")
        kinds[k] = kinds.get(k, 0) + 1
    print("chapter: %d items (%s), %d lines per page" % (
        len(ctx.reader_lines), ", ".join("%d %s" % (v, k) for k, v in sorted(kinds.items())), ctx.lines_per_page))
    fwd, back = page_turns(ctx)
    print("page turn forward:              %s" % stats(fwd))
    print("page turn backward:             %s" % stats(back))
    walk = []
    for s in range(0, len(ctx.reader_lines) - 60, 7):
        t0 = time.perf_counter_ns()
        pagewright.compute_page_forward(ctx, s)
        walk.append(time.perf_counter_ns() - t0)
    print("  of which the page walk:       %s" % stats(walk))
    print("line step down:                 %s" % stats(line_steps(ctx)))
    against_plain(ctx)
    down, up = crossings(ctx)
    print("first chapter crossing, next chapter read from the archive: %.1f us" % (down[0] / 1e3))
    print("chapter crossing (line down):   %s" % stats(down[1:]))
    print("chapter crossing (page back):   %s" % stats(up))

    # A large book: 400 chapters of about 25 KB of text each.
    big = make_epub(os.path.join(root, "large.epub"),
                    [("Chapter %d" % i, paragraphs(45, 70, i)) for i in range(400)])
    first, _, _ = open_book(context.Context(None), big, cold=True, rounds=1)
    bctx = context.Context(None)
    open_book(bctx, path, cold=False, rounds=1)  # the reading font measured once
    cold, cold_reads, _ = open_book(bctx, big, cold=True, rounds=5)
    warm, warm_reads, wctx = open_book(bctx, big, cold=False, rounds=10)
    print("large book: %d chapters, %.1f MB of chapter text, file %.1f MB, cache file %.1f KB" % (
        len(wctx.raw_chapters), sum(i.file_size for i in zipfile.ZipFile(big).infolist()
                                    if i.filename.endswith(".xhtml")) / 1e6,
        os.path.getsize(big) / 1e6, os.path.getsize(pagewright._get_parsed_cache_path(big)) / 1e3))
    print("load_book, first of the session: %s" % stats(first))
    print("  (includes measuring the reading font's character widths once)")
    print("load_book cold (parse):         %s" % stats(cold))
    print("  chapter members read per open: %s" % sorted(set(cold_reads)))
    print("load_book warm (cache):         %s" % stats(warm))
    print("  chapter members read per open: %s" % sorted(set(warm_reads)))
    print("  chapters still unread after a warm open: %d of %d" % (
        sum(1 for _, c in wctx.raw_chapters if not isinstance(c, str) and not c._content),
        len(wctx.raw_chapters)))
    warm_reopen_against_plain(big)
    shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
