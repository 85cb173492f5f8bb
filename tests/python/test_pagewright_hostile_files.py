"""Hostile files against the text reader: cache files damaged in every way between two
openings of a book, and a book file that changes or disappears while it is open. The
reading position must survive, and no page, line or chapter move may raise.

QB_CAMPAIGN=<n> runs n mutations of each cache kind instead of the short default."""
import marshal
import os
import random
import shutil
import signal
import stat

import pytest

import pagewright
import parsers
import storage
from pagewright_book_util import ReaderCtx, host, make_epub, paragraphs  # noqa: F401  (host: the fixture)

CAMPAIGN = int(os.environ.get("QB_CAMPAIGN", "0") or 0)
SAVED = (1, 37)  # chapter, first line shown


def book_file(host, name="hostile.epub"):
    # Three chapters of some 120 lines each on the test page.
    return make_epub(host.tmp / name, [("Ch%d" % i, paragraphs(40, 30, seed=i)) for i in range(3)])


def save_position(path, ctx, pos=SAVED):
    ctx.current_ch_idx, ctx.reader_scroll_y = pos
    pagewright.save_current_reader_state(ctx)


def saved_position(path):
    rec = storage.load_save(path)
    return rec.get("current_ch_idx"), rec.get("scroll_y")


# --- what the engines may be given back ------------------------------------------------

def is_pair(v, second):
    return type(v) is tuple and len(v) == 2 and type(v[0]) is str and second(v[1])


def is_item_path(v):
    return type(v) is str or (type(v) in (list, tuple) and all(type(p) is str for p in v))


def parsed_record_ok(rec):
    """An independent statement of the record the engine may open a book from."""
    if type(rec) is not dict:
        return False
    if type(rec.get("book_images", [])) is not list or type(rec.get("opf_dir", "")) is not str:
        return False
    chapters = rec.get("raw_chapters")
    if type(chapters) is not list or not chapters:
        return False
    if not all(is_pair(c, lambda t: type(t) is str or isinstance(t, parsers.Chapter)) for c in chapters):
        return False
    if any(isinstance(c[1], parsers.Chapter) for c in chapters):
        meta = rec.get("raw_chapters_meta")
        return type(meta) is list and len(meta) == len(chapters) and all(is_pair(m, is_item_path) for m in meta)
    return True


def line_item_ok(it):
    if type(it) is str:
        return True
    if type(it) is not dict:
        return False
    if list(it) == ["type", "src"]:
        return it["type"] == "image" and type(it["src"]) is str
    if list(it) == ["type", "marker", "lines"]:
        return (it["type"] == "footnote" and type(it["marker"]) is str and type(it["lines"]) is list
                and all(type(s) is str for s in it["lines"]))
    return False


def layout_record_ok(rec):
    return (type(rec) is dict and type(rec.get("reader_lines")) is list
            and all(line_item_ok(it) for it in rec["reader_lines"])
            and type(rec.get("chapter_offsets")) is list
            and all(type(o) is tuple and len(o) == 2 and type(o[0]) is str and type(o[1]) is int
                    and o[1] == i for i, o in enumerate(rec["chapter_offsets"])))


def chapter_meaning(rec):
    """What a record says about the book, for telling a harmless change from a real one."""
    out = []
    for title, content in rec["raw_chapters"]:
        out.append((title, content if isinstance(content, str) else ("lazy", content._item_path)))
    return out, rec.get("book_images", []), rec.get("opf_dir", "")


# --- ways to damage a record --------------------------------------------------------

WRONG_VALUES = [None, 0, -1, 2 ** 70, 1.5, True, "", "x" * 3, b"bytes", [], [""], [1], ("a",),
                ("a", "b", "c"), {}, {"type": "image"}, {"type": "footnote", "marker": "1", "lines": "x"},
                [("a", 1)], (("a", "b"),)]


def paths_in(value, here=()):
    """Every place inside a record, as key/index paths."""
    yield here
    if isinstance(value, dict):
        for k, v in value.items():
            yield from paths_in(v, here + (k,))
    elif isinstance(value, (list, tuple)):
        for i, v in enumerate(value):
            yield from paths_in(v, here + (i,))


def replaced(value, path, new):
    if not path:
        return new
    head, rest = path[0], path[1:]
    if isinstance(value, dict):
        out = dict(value)
        out[head] = replaced(value[head], rest, new)
        return out
    items = list(value)
    items[head] = replaced(value[head], rest, new)
    return type(value)(items) if isinstance(value, tuple) else items


def mutations(good, shapes, n, seed):
    """n damaged versions of the stream `good`: bit flips, cuts, inserted and lost
    bytes, fields smashed with values of other types, and well-formed records of the
    wrong shape. Each comes with its kind."""
    rnd = random.Random(seed)
    record = marshal.loads(good)
    places = list(paths_in(record))[1:]
    for i in range(n):
        kind = ("flip", "cut", "insert", "drop", "smash", "shape")[i % 6]
        b = bytearray(good)
        if kind == "flip":
            for _ in range(rnd.randint(1, 3)):
                b[rnd.randrange(len(b))] ^= 1 << rnd.randrange(8)
        elif kind == "cut":
            del b[rnd.randrange(len(b)):]
        elif kind == "insert":
            b[rnd.randrange(len(b) + 1):0] = bytes(rnd.randrange(256) for _ in range(rnd.randint(1, 4)))
        elif kind == "drop":
            at = rnd.randrange(len(b))
            del b[at:at + rnd.randint(1, 4)]
        elif kind == "smash":
            b = bytearray(marshal.dumps(replaced(record, rnd.choice(places), rnd.choice(WRONG_VALUES))))
        else:
            b = bytearray(marshal.dumps(shapes[(i // 6) % len(shapes)]))
        yield kind, bytes(b)


def parsed_shapes(rec):
    key = "raw_chapters_meta" if "raw_chapters_meta" in rec else "raw_chapters"
    pairs = rec[key]
    return [
        {key: "a string"}, {key: tuple(pairs)}, {key: [list(p) for p in pairs]},
        {key: [p + ("extra",) for p in pairs]}, {key: [(None, p[1]) for p in pairs]},
        {key: [(p[0], 7) for p in pairs]}, dict(rec, book_images="x"), dict(rec, opf_dir=None),
        {key: pairs[0]}, list(rec.items()), {"raw_chapters": "x", "raw_chapters_meta": pairs},
        dict(rec, raw_chapters_text=["t"]), {key: [{"type": "image", "src": "a"}]},
    ]


# --- the parsed-book cache ------------------------------------------------------------

def campaign(n_default):
    return CAMPAIGN or n_default


@pytest.fixture
def opened_once(host):
    path = book_file(host)
    ctx = ReaderCtx()
    assert pagewright.load_book(ctx, path) is True
    assert len(ctx.reader_lines) > 60
    save_position(path, ctx)
    return path, ctx


def text_form(path, ctx):
    """The same book as a record of chapter texts (as a host parser that reads every
    chapter at once would leave it)."""
    chapters = []
    for title, content in ctx.raw_chapters:
        text = content if isinstance(content, str) else parsers.process_inline_footnotes(content.content)
        chapters.append((title, text))
    pagewright._save_parsed_book_cache(path, chapters, ctx.book_images, "OEBPS")


@pytest.mark.parametrize("form", ["meta", "text"])
def test_a_damaged_parsed_cache_never_costs_the_position(opened_once, form):
    path, ctx = opened_once
    if form == "text":
        text_form(path, ctx)
    cpath = pagewright._get_parsed_cache_path(path)
    with open(cpath, "rb") as f:
        good = f.read()
    meaning = chapter_meaning(pagewright._load_parsed_book_cache(path))
    counts = {"rejected": 0, "same": 0, "changed": 0, "moved": 0}
    for kind, data in mutations(good, parsed_shapes(marshal.loads(good)), campaign(120), seed=len(form)):
        with open(cpath, "wb") as f:
            f.write(data)
        got = pagewright._load_parsed_book_cache(path)
        if got is None:
            verdict = "rejected"
        else:
            assert parsed_record_ok(got), (kind, data)
            verdict = "same" if chapter_meaning(got) == meaning else "changed"
        counts[verdict] += 1
        again = ReaderCtx()
        assert pagewright.load_book(again, path) is True, (kind, data)
        pagewright.save_current_reader_state(again)
        if verdict == "changed":
            # A flipped character inside a text, or an item path damaged into the name of
            # another document of the book, is a record of the right shape whose content
            # differs; nothing can tell it apart.
            counts["moved"] += saved_position(path) != SAVED
            storage.write_save(path, SAVED[1], 20, 1.5, 1.0, 20, reader_mode="text", current_ch_idx=SAVED[0])
            continue
        assert saved_position(path) == SAVED, (kind, data)
        if verdict == "rejected":
            # The file was rebuilt from a fresh parse.
            rebuilt = pagewright._load_parsed_book_cache(path)
            assert rebuilt is not None and parsed_record_ok(rebuilt)
            assert form == "text" or chapter_meaning(rebuilt) == meaning
            with open(cpath, "wb") as f:
                f.write(good)
    print("parsed %s form: %s" % (form, counts))
    assert counts["rejected"] > counts["changed"]


# --- the layout cache ---------------------------------------------------------------------

def page_through(ctx):
    """Every move a reader makes, from the first line to past the last and back."""
    n = len(ctx.reader_lines)
    for i in range(n + 1):
        pagewright.compute_page_forward(ctx, i)
        pagewright.compute_page_backward(ctx, i)
    start_ch = ctx.current_ch_idx
    for move in [(1, 0)] * 8 + [(0, 1)] * 5 + [(-1, 0)] * 12 + [(0, -1)] * 5:
        pagewright.handle_reader_direction(ctx, *move)
        assert 0 <= ctx.reader_scroll_y <= max(0, len(ctx.reader_lines) - 1)
    pagewright.load_chapter_layout(ctx, start_ch)


def test_a_damaged_layout_cache_never_breaks_paging(opened_once):
    path, ctx = opened_once
    ctx.current_ch_idx = 1
    pagewright.recalculate_layout(ctx)
    pagewright._save_layout_cache(path, ctx)
    cpath = pagewright._get_layout_cache_path(path, ctx)
    with open(cpath, "rb") as f:
        good = f.read()
    rec = marshal.loads(good)
    shapes = [dict(rec, reader_lines="x"), dict(rec, reader_lines=[{"type": "image"}]),
              dict(rec, reader_lines=[{"src": "a", "type": "image"}]),
              dict(rec, reader_lines=[{"type": "footnote", "marker": "1", "lines": "ab"}]),
              dict(rec, reader_lines=[7]), dict(rec, chapter_offsets=[("A", "0")]),
              dict(rec, chapter_offsets=[["A", 0]]), {"reader_lines": rec["reader_lines"]}]
    accepted = 0
    lines, offsets = list(ctx.reader_lines), list(ctx.chapter_offsets)
    for kind, data in mutations(good, shapes, campaign(60), seed=7):
        with open(cpath, "wb") as f:
            f.write(data)
        got = pagewright._load_layout_cache(path, ctx)
        if got is None:
            continue
        accepted += 1
        assert layout_record_ok(got), (kind, data)
        ctx.reader_lines, ctx.chapter_offsets = got["reader_lines"], got["chapter_offsets"]
        ctx.reader_scroll_y = 0
        page_through(ctx)
        ctx.reader_lines, ctx.chapter_offsets = list(lines), list(offsets)
    print("layout: %d accepted" % accepted)


# --- something else than a file where a cache file should be -------------------------------

class Hung(BaseException):
    """The watchdog's alarm: not an ordinary error, so no guard of the engine takes it."""


@pytest.fixture
def watchdog():
    """A step that blocks fails the test instead of hanging the run."""
    def bark(signum, frame):
        raise Hung("blocked on a cache path")
    old = signal.signal(signal.SIGALRM, bark)
    signal.setitimer(signal.ITIMER_REAL, 10)
    yield
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, old)


def squat(path, kind):
    if os.path.lexists(path):
        os.remove(path)
    if kind == "fifo":
        os.mkfifo(path)
    else:
        os.symlink("/dev/zero", path)


def cache_path(which, path, ctx):
    if which == "parsed":
        return pagewright._get_parsed_cache_path(path)
    return pagewright._get_layout_cache_path(path, ctx)


def load_cache(which, path, ctx):
    if which == "parsed":
        return pagewright._load_parsed_book_cache(path)
    return pagewright._load_layout_cache(path, ctx)


@pytest.mark.parametrize("kind", ["fifo", "device"])
@pytest.mark.parametrize("which", ["parsed", "layout"])
def test_a_cache_path_that_is_not_a_file_is_a_miss_and_is_written_over(opened_once, watchdog, which, kind):
    path, ctx = opened_once
    pagewright._save_layout_cache(path, ctx)
    cpath = cache_path(which, path, ctx)
    squat(cpath, kind)
    assert load_cache(which, path, ctx) is None
    if which == "parsed":
        # The book is parsed again, its position kept, and the fresh record is saved.
        again = ReaderCtx()
        assert pagewright.load_book(again, path) is True
        assert (again.current_ch_idx, again.reader_scroll_y) == SAVED
    else:
        pagewright._save_layout_cache(path, ctx)
    # The save took the name over with a file of its own; what stood there is untouched.
    assert stat.S_ISREG(os.lstat(cpath).st_mode)
    assert load_cache(which, path, ctx) is not None
    assert os.path.exists("/dev/zero")


@pytest.mark.parametrize("which", ["parsed", "layout"])
def test_a_fifo_at_the_temporary_name_ends_the_save_without_waiting(opened_once, watchdog, which):
    path, ctx = opened_once
    pagewright._save_layout_cache(path, ctx)
    cpath = cache_path(which, path, ctx)
    with open(cpath, "rb") as f:
        before = f.read()
    os.mkfifo(cpath + ".tmp")
    if which == "parsed":
        assert pagewright._save_parsed_book_cache(path, [("A", "text")], [], "") is None
    else:
        assert pagewright._save_layout_cache(path, ctx) is None
    assert stat.S_ISFIFO(os.lstat(cpath + ".tmp").st_mode)
    with open(cpath, "rb") as f:
        assert f.read() == before  # the file in place is kept whole


# --- the book changes while it is open -------------------------------------------------------

def garbage(path):
    with open(path, "wb") as f:
        f.write(os.urandom(3000))


def truncated(path):
    with open(path, "r+b") as f:
        f.truncate(os.path.getsize(path) // 2)


def emptied(path):
    open(path, "wb").close()


def other_book(path):
    make_epub(path + ".new", [("X", "<p>another book</p>")])
    os.replace(path + ".new", path)


@pytest.mark.parametrize("change", [os.remove, garbage, truncated, emptied, other_book])
@pytest.mark.parametrize("way", ["parsed", "cached"])
def test_a_book_that_changes_while_open_never_raises(host, change, way):
    path = book_file(host)
    if way == "cached":
        pagewright.load_book(ReaderCtx(), path)  # leaves the parsed-book cache behind
    ctx = ReaderCtx()
    assert pagewright.load_book(ctx, path) is True
    lazy = ctx.raw_chapters[1][1]
    assert isinstance(lazy, parsers.Chapter)
    if way == "cached":
        assert lazy._loader.__qualname__ == "_make_epub_chapter_loader.<locals>._loader"
    else:
        assert lazy._loader.__qualname__ != "_make_epub_chapter_loader.<locals>._loader"
    ctx.reader_scroll_y = 5
    change(path)
    first = list(ctx.reader_lines)
    # Line moves and page turns within the open chapter, then on into the others.
    pagewright.handle_reader_direction(ctx, 0, 1)
    assert ctx.reader_scroll_y == 6 and ctx.reader_lines == first
    for _ in range(60):
        pagewright.handle_reader_direction(ctx, 1, 0)
        assert 0 <= ctx.reader_scroll_y <= max(0, len(ctx.reader_lines) - 1)
    assert ctx.current_ch_idx == 2
    pagewright.load_chapter_layout(ctx, 1)
    for _ in range(3):
        pagewright.handle_reader_direction(ctx, 0, -1)
        pagewright.handle_reader_direction(ctx, -1, 0)
    if change is not other_book:
        # What the book no longer holds reads as empty chapters.
        assert ctx.raw_chapters[2] == ("Ch2", "") and ctx.reader_lines in ([""], first)
    pagewright.save_current_reader_state(ctx)
    assert saved_position(path) == (ctx.current_ch_idx, ctx.reader_scroll_y)


def test_the_standin_loader_reads_what_the_book_still_holds(host):
    path = book_file(host)
    book = parsers.get_parser(path).parse(path)
    shutil.copyfile(path, path + ".bak")
    os.remove(path)
    assert [c.content for c in book.chapters] == ["", "", ""]
    os.replace(path + ".bak", path)
    fresh = parsers.get_parser(path).parse(path)
    assert all(c.content for c in fresh.chapters)
