"""The reader's on-disk caches: clean-up, laid-out chapters, parsed books and the lazy
EPUB chapter loader, on real files in a scratch cache directory."""
import hashlib
import io
import marshal
import os
import types

import pytest

import pagewright
import parsers
from pagewright_book_util import make_epub, make_zip, xhtml


@pytest.fixture
def cache_dir(tmp_path, monkeypatch):
    d = tmp_path / "root" / ".cache" / "books"
    monkeypatch.setattr(pagewright, "CACHE_DIR", str(d))
    return d


def test_cache_dir_is_under_the_host_root():
    import app_state
    assert pagewright.CACHE_DIR == os.path.join(app_state.ROOT_DIR, ".cache", "books")


# --- clean-up ------------------------------------------------------------------

def _fill(d, n, ext=".layout", start=1000):
    d.mkdir(parents=True, exist_ok=True)
    paths = []
    for i in range(n):
        p = d / ("f%03d%s" % (i, ext))
        p.write_bytes(b"x")
        os.utime(p, (start + i, start + i))
        paths.append(p)
    return paths


@pytest.mark.parametrize("n,limit,removed", [(60, 60, 0), (61, 60, 1), (65, 60, 5), (5, 0, 5),
                                             (5, -3, 5), (3, 5, 0)])
def test_cleanup_removes_only_the_oldest_beyond_the_limit(cache_dir, n, limit, removed):
    files = _fill(cache_dir, n)
    assert pagewright._cleanup_old_cache(limit) is None
    assert [p.exists() for p in files] == [False] * removed + [True] * (n - removed)


def test_cleanup_default_limit_and_what_it_counts(cache_dir):
    counted = _fill(cache_dir, 33, ".layout") + _fill(cache_dir, 32, ".parsed", start=1100)
    others = [cache_dir / n for n in ("a.layout.tmp", "b.parsed.tmp", "c.layout.TMP", "d.txt", "e.LAYOUT")]
    for p in others:
        p.write_bytes(b"x")
        os.utime(p, (1, 1))  # older than every counted file
    pagewright._cleanup_old_cache()
    assert [p.exists() for p in counted] == [False] * 5 + [True] * 60
    assert all(p.exists() for p in others)


def test_cleanup_skips_what_cannot_be_removed(cache_dir):
    files = _fill(cache_dir, 4)
    sub = cache_dir / "dir.layout"
    sub.mkdir()
    os.utime(sub, (1, 1))  # the oldest entry
    pagewright._cleanup_old_cache(max_files=2)
    # Three were taken: the directory (skipped) and the two oldest files.
    assert sub.is_dir() and [p.exists() for p in files] == [False, False, True, True]


def test_cleanup_equal_times_keep_listing_order(cache_dir):
    files = _fill(cache_dir, 3)
    for p in files:
        os.utime(p, (5000, 5000))
    first = os.listdir(cache_dir)[0]
    pagewright._cleanup_old_cache(2)
    assert sorted(os.listdir(cache_dir)) == sorted(p.name for p in files if p.name != first)


def test_cleanup_removes_nothing_when_a_time_cannot_be_read(cache_dir, monkeypatch):
    files = _fill(cache_dir, 5)
    real = os.path.getmtime

    def vanishing(p):
        if str(p).endswith("f002.layout"):
            raise FileNotFoundError(p)
        return real(p)
    monkeypatch.setattr(os.path, "getmtime", vanishing)
    pagewright._cleanup_old_cache(1)
    assert all(p.exists() for p in files)


def test_cleanup_without_directory_and_interrupts(cache_dir, monkeypatch):
    pagewright._cleanup_old_cache()  # no directory: nothing to do
    _fill(cache_dir, 2)

    def interrupted(_):
        raise KeyboardInterrupt
    monkeypatch.setattr(os, "listdir", interrupted)
    with pytest.raises(KeyboardInterrupt):
        pagewright._cleanup_old_cache(1)


def test_cleanup_bad_calls():
    with pytest.raises(TypeError):
        pagewright._cleanup_old_cache(1, 2)
    with pytest.raises(TypeError):
        pagewright._cleanup_old_cache(limit=3)


# --- layout cache ----------------------------------------------------------------

class LayoutCtx:
    def __init__(self, size=(1024, 768), **kw):
        self.size = size
        self.current_font_size = 24
        self.line_spacing_mult = 1.2
        self.word_spacing_mult = 1.0
        self.margin_side = 20
        self.paragraph_spacing_mult = 1.0
        self.text_justify = True
        self.current_font_file = "a.ttf"
        self.reader_lines = ["      Hello world", "", {"type": "image", "src": "a.png"},
                             {"type": "footnote", "marker": "1", "lines": ["note text"]}]
        self.chapter_offsets = [("One", 0), ("Two", 1)]
        self.__dict__.update(kw)

    def get_reader_view_size(self):
        return self.size


@pytest.fixture
def book(tmp_path):
    p = tmp_path / "a.epub"
    p.write_bytes(b"x" * 12345)
    os.utime(p, (4096.9, 4096.9))
    return str(p)


@pytest.fixture
def font(tmp_path, monkeypatch):
    p = tmp_path / "reading_font.ttf"
    p.write_bytes(b"font")
    os.utime(p, (2048.2, 2048.2))
    monkeypatch.setattr(pagewright, "READING_FONT_PATH", str(p))
    return str(p)


def _named(key, ext):
    return os.path.join(pagewright.CACHE_DIR, hashlib.md5(key.encode("utf-8")).hexdigest() + ext)


def test_layout_key_example(cache_dir, book, font):
    assert pagewright._get_layout_cache_path(book, LayoutCtx()) == _named(
        "v4|%s|4096|12345|2048|24|1.20|1.00|20|1024|768" % book, ".layout")


@pytest.mark.parametrize("change,fields", [
    (dict(line_spacing_mult=1.125), "24|1.12|1.00|20"),
    (dict(line_spacing_mult=1), "24|1.00|1.00|20"),
    (dict(current_font_size=24.0), "24.0|1.20|1.00|20"),
    (dict(word_spacing_mult=1.005, margin_side=-3), "24|1.20|1.00|-3"),  # 1.005 is just below the half
])
def test_layout_key_number_forms(cache_dir, book, font, change, fields):
    got = pagewright._get_layout_cache_path(book, LayoutCtx(**change))
    assert got == _named("v4|%s|4096|12345|2048|%s|1024|768" % (book, fields), ".layout")


@pytest.mark.parametrize("mtime,text", [(4096.999, "4096"), (-1.5, "-1")])
def test_layout_key_truncates_times(cache_dir, book, font, mtime, text):
    os.utime(book, (mtime, mtime))
    assert pagewright._get_layout_cache_path(book, LayoutCtx()) == _named(
        "v4|%s|%s|12345|2048|24|1.20|1.00|20|1024|768" % (book, text), ".layout")


def test_layout_key_unreadable_files(cache_dir, tmp_path, monkeypatch):
    monkeypatch.setattr(pagewright, "READING_FONT_PATH", str(tmp_path / "none.ttf"))
    missing = str(tmp_path / "missing.epub")
    assert pagewright._get_layout_cache_path(missing, LayoutCtx()) == _named(
        "v4|%s|0|0|0|24|1.20|1.00|20|1024|768" % missing, ".layout")


def test_layout_key_size_unreadable_zeroes_both(cache_dir, book, font, monkeypatch):
    def no_size(_):
        raise OSError("no size")
    monkeypatch.setattr(os.path, "getsize", no_size)
    assert pagewright._get_layout_cache_path(book, LayoutCtx()) == _named(
        "v4|%s|0|0|2048|24|1.20|1.00|20|1024|768" % book, ".layout")


def test_layout_key_ignores_what_the_layout_does_not_read(cache_dir, book, font):
    base = pagewright._get_layout_cache_path(book, LayoutCtx())
    same = LayoutCtx(paragraph_spacing_mult=2.0, text_justify=False, current_font_file="b.ttf")
    assert pagewright._get_layout_cache_path(book, same) == base
    assert pagewright._get_layout_cache_path(book, LayoutCtx(size=(768, 1024))) != base


def test_layout_key_errors_reach_the_caller(cache_dir, book, font):
    with pytest.raises(ValueError):
        pagewright._get_layout_cache_path(book, LayoutCtx(size=(1, 2, 3)))
    ctx = LayoutCtx()
    del ctx.margin_side
    with pytest.raises(AttributeError):
        pagewright._get_layout_cache_path(book, ctx)
    with pytest.raises(UnicodeEncodeError):
        pagewright._get_layout_cache_path("/books/\udcff.epub", LayoutCtx())


def test_layout_round_trip(cache_dir, book, font):
    ctx = LayoutCtx()
    assert pagewright._load_layout_cache(book, ctx) is None
    assert pagewright._save_layout_cache(book, ctx) is None
    assert sorted(os.listdir(cache_dir)) == [os.path.basename(pagewright._get_layout_cache_path(book, ctx))]
    got = pagewright._load_layout_cache(book, ctx)
    assert got == {"reader_lines": ctx.reader_lines, "chapter_offsets": ctx.chapter_offsets}
    assert list(got) == ["reader_lines", "chapter_offsets"]
    assert list(got["reader_lines"][3]) == ["type", "marker", "lines"]
    assert type(got["chapter_offsets"][0]) is tuple
    # Another layout of the same book is another file.
    assert pagewright._load_layout_cache(book, LayoutCtx(current_font_size=30)) is None


def test_layout_file_from_another_writer_is_read(cache_dir, book, font):
    # Written the plain way a host following the same rules would.
    key = "v4|%s|4096|12345|2048|24|1.20|1.00|20|1024|768" % book
    os.makedirs(cache_dir)
    record = {"reader_lines": ["x"], "chapter_offsets": [("A", 0)], "more": 1}
    with open(_named(key, ".layout"), "wb") as f:
        marshal.dump(record, f)
    assert pagewright._load_layout_cache(book, LayoutCtx()) == record


@pytest.mark.parametrize("content", [
    b"", b"garbage\x00\xff", marshal.dumps({"reader_lines": [1, 2, 3]})[:-3], marshal.dumps([1, 2]),
    marshal.dumps({"reader_lines": []}), marshal.dumps({"chapter_offsets": []}),
], ids=["empty", "garbage", "truncated", "list", "no-offsets", "no-lines"])
def test_layout_bad_files_are_a_miss_and_stay(cache_dir, book, font, content):
    os.makedirs(cache_dir)
    cpath = pagewright._get_layout_cache_path(book, LayoutCtx())
    with open(cpath, "wb") as f:
        f.write(content)
    assert pagewright._load_layout_cache(book, LayoutCtx()) is None
    assert os.path.exists(cpath)


def test_layout_directory_at_the_file_name(cache_dir, book, font):
    os.makedirs(pagewright._get_layout_cache_path(book, LayoutCtx()))
    assert pagewright._load_layout_cache(book, LayoutCtx()) is None


def test_layout_load_without_file_opens_nothing(cache_dir, book, font, monkeypatch):
    def no_open(*a):
        raise AssertionError("opened %r" % (a,))
    monkeypatch.setattr(pagewright, "open", no_open, raising=False)
    assert pagewright._load_layout_cache(book, LayoutCtx()) is None


def test_layout_save_failures_are_silent(cache_dir, book, font):
    bad = LayoutCtx(reader_lines=["ok", object()])
    assert pagewright._save_layout_cache(book, bad) is None
    names = os.listdir(cache_dir)
    assert not any(n.endswith(".layout") for n in names)  # only the partial .tmp may stay
    assert pagewright._save_layout_cache("/x/\udcff.epub", LayoutCtx()) is None
    assert pagewright._load_layout_cache("/x/\udcff.epub", LayoutCtx()) is None
    assert pagewright._save_layout_cache(book, LayoutCtx(size=None)) is None


def test_layout_save_replaces_and_runs_the_cleanup(cache_dir, book, font):
    old = _fill(cache_dir, 60, ".parsed", start=10)
    ctx = LayoutCtx()
    pagewright._save_layout_cache(book, ctx)
    ctx.reader_lines = ["new"]
    pagewright._save_layout_cache(book, ctx)
    assert pagewright._load_layout_cache(book, ctx)["reader_lines"] == ["new"]
    assert [p.exists() for p in old] == [False] + [True] * 59
    assert not any(n.endswith(".tmp") for n in os.listdir(cache_dir))


def open_fds():
    return len(os.listdir("/proc/self/fd"))


def fd_is_open(fd):
    try:
        os.fstat(fd)
    except OSError:
        return False
    return True


class OpenThatFailsLate:
    """An `open` that fails after its file took the descriptor (the file is closed as the
    runtime closes it on such a failure); another file is opened at once, as another
    thread might, and takes the lowest free number."""

    def __init__(self, other_path):
        self.other_path = other_path
        self.other = None

    def __call__(self, fd, mode, **kw):
        io.open(fd, mode, **kw).close()
        self.other = os.open(self.other_path, os.O_RDONLY)
        raise OSError("failed after taking the descriptor")


@pytest.mark.parametrize("fails", [False, True], ids=["opens", "fails-late"])
@pytest.mark.parametrize("step", ["load", "save"])
def test_layout_cache_file_descriptor_is_closed_exactly_once(cache_dir, book, font, monkeypatch, step, fails):
    ctx = LayoutCtx()
    pagewright._save_layout_cache(book, ctx)  # a record for the load to read
    if fails:
        late = OpenThatFailsLate(book)
        monkeypatch.setattr(pagewright, "open", late, raising=False)
    before = open_fds()
    if step == "load":
        got = pagewright._load_layout_cache(book, ctx)
        assert got == (None if fails else {"reader_lines": ctx.reader_lines, "chapter_offsets": ctx.chapter_offsets})
    else:
        assert pagewright._save_layout_cache(book, ctx) is None
    if not fails:
        assert open_fds() == before
        return
    # The other file's descriptor is still open, and it is the only one left.
    alive, count = fd_is_open(late.other), open_fds()
    if alive:
        os.close(late.other)
    assert alive and count == before + 1


def test_layout_interrupts_pass(cache_dir, book, font, monkeypatch):
    class Ctx(LayoutCtx):
        def get_reader_view_size(self):
            raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        pagewright._load_layout_cache(book, Ctx())
    with pytest.raises(KeyboardInterrupt):
        pagewright._save_layout_cache(book, Ctx())


# --- lazy chapter loader ------------------------------------------------------------

def _page(text):
    return xhtml("t", "<p>%s</p>" % text)


@pytest.mark.parametrize("members,item_path,want", [
    ([("OEBPS/Text/Chapter 1.xhtml", _page("spaced"))], "OEBPS/Text/Chapter%201.xhtml", "spaced"),
    ([("OEBPS/text/chapter1.XHTML", _page("cased"))], "Text/Chapter1.xhtml", "cased"),
    ([("a/x.xhtml", _page("first")), ("b/x.xhtml", _page("second"))], "c/x.xhtml", "first"),
    ([("a/X.XHTML", _page("no case")), ("b/x.xhtml", _page("exact"))], "x.xhtml", "no case"),
    ([("OEBPS/a+b.xhtml", _page("plus"))], "OEBPS/a+b.xhtml", "plus"),
    ([("OEBPS/one.xhtml", _page("one")), ("OEBPS/two.xhtml", _page("two"))],
     ["OEBPS/one.xhtml", "OEBPS/two.xhtml"], "one\n\ntwo"),
    ([("OEBPS/two.xhtml", _page("two"))], ("OEBPS/one.xhtml", "OEBPS/two.xhtml"), "two"),
    ([("OEBPS/one.xhtml", _page("one"))], "OEBPS/none.xhtml", ""),
    ([("OEBPS/one.xhtml", _page("one"))], 5, ""),
    ([("OEBPS/one.xhtml", xhtml("t", "<p>caf\xe9</p>").encode("latin-1"))], "OEBPS/one.xhtml", "caf"),
    ([("OEBPS/e.xhtml", xhtml("t", "")), ("OEBPS/f.xhtml", _page("f"))],
     ["OEBPS/e.xhtml", "OEBPS/f.xhtml"], "f"),
], ids=["escaped", "folder-and-case", "duplicates", "case-match-first", "plus-stays", "two-paths",
        "first-missing", "no-member", "not-a-path", "bad-utf8", "empty-member"])
def test_chapter_loader_finds_members(tmp_path, members, item_path, want):
    path = make_zip(tmp_path / "b.epub", members)
    assert pagewright._make_epub_chapter_loader(path, item_path)() == want


def test_chapter_loader_on_files_that_are_no_zip(tmp_path):
    junk = tmp_path / "junk.epub"
    junk.write_bytes(b"not a zip at all")
    assert pagewright._make_epub_chapter_loader(str(junk), "a.xhtml")() == ""
    missing = pagewright._make_epub_chapter_loader(str(tmp_path / "none.epub"), "a.xhtml")
    assert missing() == ""


def test_chapter_loader_is_a_plain_nested_function(tmp_path):
    loader = pagewright._make_epub_chapter_loader(str(tmp_path / "later.epub"), "a.xhtml")
    assert loader.__qualname__ == "_make_epub_chapter_loader.<locals>._loader"
    with pytest.raises(TypeError):
        loader(1)
    with pytest.raises(TypeError):
        pagewright._make_epub_chapter_loader("x.epub")
    # The book appears after the loader was made: each call opens the archive anew.
    make_zip(tmp_path / "later.epub", [("a.xhtml", _page("now"))])
    assert loader() == "now"


def test_chapter_loader_uses_the_cleaner_and_survives_its_errors(tmp_path, monkeypatch):
    path = make_zip(tmp_path / "b.epub", [("a.xhtml", "<p>A</p>"), ("b.xhtml", "<p>B</p>")])
    seen = []

    def clean(html):
        seen.append(html)
        if "A" in html:
            raise ValueError("cannot clean")
        return "clean " + html
    monkeypatch.setattr(pagewright, "clean_html_to_clean_text", clean)
    assert pagewright._make_epub_chapter_loader(path, ["a.xhtml", "b.xhtml"])() == "clean <p>B</p>"
    assert seen == ["<p>A</p>", "<p>B</p>"]


# --- parsed-book cache ----------------------------------------------------------------

def test_parsed_key(cache_dir, book):
    assert pagewright._get_parsed_cache_path(book) == _named("v5|%s|4096|12345" % book, ".parsed")
    os.utime(book, (4096.2, 4096.2))
    assert pagewright._get_parsed_cache_path(book) == _named("v5|%s|4096|12345" % book, ".parsed")
    missing = book + ".gone"
    assert pagewright._get_parsed_cache_path(missing) == _named("v5|%s|0|0" % missing, ".parsed")
    with pytest.raises(UnicodeEncodeError):
        pagewright._get_parsed_cache_path("/b/\udcff.epub")


def test_parsed_key_changes_with_the_book(cache_dir, book):
    base = pagewright._get_parsed_cache_path(book)
    os.utime(book, (4097.0, 4097.0))
    assert pagewright._get_parsed_cache_path(book) != base
    os.utime(book, (4096.5, 4096.5))
    with open(book, "ab") as f:
        f.write(b"y")
    assert pagewright._get_parsed_cache_path(book) != base


def _record(book):
    with open(pagewright._get_parsed_cache_path(book), "rb") as f:
        return marshal.load(f)


def test_parsed_text_book_round_trip(cache_dir, book):
    chapters = [("One", "first text"), ["Two", "second\ntext"]]
    pagewright._save_parsed_book_cache(book, chapters, ["i.png"], "OEBPS")
    rec = _record(book)
    assert list(rec) == ["raw_chapters", "book_images", "opf_dir"]
    assert rec["raw_chapters"] == [("One", "first text"), ("Two", "second\ntext")]
    assert pagewright._load_parsed_book_cache(book) == rec
    assert not any(n.endswith(".tmp") for n in os.listdir(cache_dir))


@pytest.fixture
def epub_book(tmp_path):
    return make_epub(tmp_path / "lazy.epub", [("One", "<p>one text</p>"), ("Two", "<p>two text</p>"),
                                                ("Three", "<p>three text</p>")])


def test_parsed_lazy_book_round_trip(cache_dir, epub_book):
    lazy = [("One", parsers.Chapter("One", loader=lambda: "x", item_path="OEBPS/Text/ch000.xhtml")),
            ("Two+", parsers.Chapter("Two+", loader=lambda: "x",
                                     item_path=["OEBPS/Text/ch001.xhtml", "OEBPS/Text/ch002.xhtml"]))]
    pagewright._save_parsed_book_cache(epub_book, lazy, [], "OEBPS")
    rec = _record(epub_book)
    assert rec == {"raw_chapters_meta": [("One", "OEBPS/Text/ch000.xhtml"),
                                         ("Two+", ["OEBPS/Text/ch001.xhtml", "OEBPS/Text/ch002.xhtml"])],
                   "book_images": [], "opf_dir": "OEBPS"}
    got = pagewright._load_parsed_book_cache(epub_book)
    (t1, c1), (t2, c2) = got["raw_chapters"]
    assert (t1, t2) == ("One", "Two+")
    assert isinstance(c1, parsers.Chapter) and c1._item_path == "OEBPS/Text/ch000.xhtml"
    assert c1._content == "" and c2._content == ""  # nothing read yet
    assert c1.content == "one text" and c2.content == "two text\n\nthree text"
    assert c1._loader.__qualname__ == "_make_epub_chapter_loader.<locals>._loader"


def test_parsed_other_contents_load_as_empty_text(cache_dir, epub_book):
    chapters = [("A", parsers.Chapter("A", loader=lambda: "x", item_path="")), ("B", None)]
    pagewright._save_parsed_book_cache(epub_book, chapters, [], "")
    assert _record(epub_book)["raw_chapters_meta"] == [("A", ""), ("B", "")]
    assert pagewright._load_parsed_book_cache(epub_book)["raw_chapters"] == [("A", ""), ("B", "")]


def test_parsed_mixed_book_keeps_its_texts(cache_dir, epub_book):
    chapters = [("Intro", "intro text"),
                ("One", parsers.Chapter("One", loader=lambda: "x", item_path="OEBPS/Text/ch000.xhtml")),
                ("Notes", "notes text")]
    pagewright._save_parsed_book_cache(epub_book, chapters, ["i.png"], "OEBPS")
    rec = _record(epub_book)
    # One pair per chapter, so a reader that knows only the meta pairs keeps the indices.
    assert rec["raw_chapters_meta"] == [("Intro", ""), ("One", "OEBPS/Text/ch000.xhtml"), ("Notes", "")]
    got = pagewright._load_parsed_book_cache(epub_book)["raw_chapters"]
    assert [t for t, _ in got] == ["Intro", "One", "Notes"]
    assert got[0] == ("Intro", "intro text") and got[2] == ("Notes", "notes text")
    assert got[1][1].content == "one text"


@pytest.mark.parametrize("name,lazy", [("b.epub", True), ("b.EPUB", True), ("b.mobi", False)])
def test_parsed_meta_form_is_lazy_only_for_epub(cache_dir, tmp_path, name, lazy):
    path = str(tmp_path / name)
    os.makedirs(cache_dir)
    with open(pagewright._get_parsed_cache_path(path), "wb") as f:
        marshal.dump({"raw_chapters_meta": [("A", "a.xhtml"), ("B", "")], "book_images": [], "opf_dir": ""}, f)
    (ta, ca), (tb, cb) = pagewright._load_parsed_book_cache(path)["raw_chapters"]
    assert isinstance(ca, parsers.Chapter) == lazy and cb == ""
    if not lazy:
        assert ca == ""


@pytest.mark.parametrize("paths,hit", [
    (["OEBPS/Text/ch000.xhtml", ["OEBPS/Text/ch001.xhtml", "OEBPS/Text/ch002.xhtml"]], True),
    (["Text/CH000.XHTML", ""], True),                       # found as the loader finds it
    (["OEBPS/Text/ch000.xhtml", ["OEBPS/Text/ch001.xhtml", "OEBPS/Text/cj002.xhtml"]], False),
    (["OEBPS/Text/ch00.xhtml", ""], False),
])
def test_parsed_meta_paths_must_lead_to_members_of_the_book(cache_dir, epub_book, paths, hit):
    # The file name holds the book's time and size: a path that finds nothing in that
    # book is damage, and the book is parsed again instead of opening an empty chapter.
    os.makedirs(cache_dir)
    with open(pagewright._get_parsed_cache_path(epub_book), "wb") as f:
        marshal.dump({"raw_chapters_meta": [("T%d" % i, p) for i, p in enumerate(paths)],
                      "book_images": [], "opf_dir": ""}, f)
    assert (pagewright._load_parsed_book_cache(epub_book) is not None) == hit


@pytest.mark.parametrize("record", [
    {"raw_chapters": [], "book_images": []},
    {"raw_chapters": [], "raw_chapters_meta": []},
    {"raw_chapters_meta": [("A", "a", "extra")]},
    {"raw_chapters_meta": [("A",)]},
    {"book_images": [1]},
    [("A", "text")],
    "text",
], ids=["empty", "both-empty", "triple", "single", "no-chapters", "list", "string"])
def test_parsed_bad_records_are_a_miss(cache_dir, book, record):
    os.makedirs(cache_dir)
    with open(pagewright._get_parsed_cache_path(book), "wb") as f:
        marshal.dump(record, f)
    assert pagewright._load_parsed_book_cache(book) is None


def test_parsed_corrupt_file_and_no_file(cache_dir, book):
    assert pagewright._load_parsed_book_cache(book) is None
    os.makedirs(cache_dir)
    with open(pagewright._get_parsed_cache_path(book), "wb") as f:
        f.write(marshal.dumps({"raw_chapters": [("A", "b" * 100)]})[:40])
    assert pagewright._load_parsed_book_cache(book) is None


def test_parsed_file_from_another_writer_is_read(cache_dir, book):
    os.makedirs(cache_dir)
    record = {"raw_chapters": [("A", "text a"), ("B", "text b")], "book_images": ["x"], "opf_dir": "O"}
    with open(_named("v5|%s|4096|12345" % book, ".parsed"), "wb") as f:
        marshal.dump(record, f)
    assert pagewright._load_parsed_book_cache(book) == record


def test_parsed_save_failures_are_silent(cache_dir, book):
    pagewright._save_parsed_book_cache(book, [("A", "t")], [object()], "")
    pagewright._save_parsed_book_cache(book, [("A", "t", "x")], [], "")
    pagewright._save_parsed_book_cache(book, None, [], "")
    assert not any(n.endswith(".parsed") for n in os.listdir(cache_dir))

    class Strange:
        @property
        def _item_path(self):
            raise ValueError("broken")
    pagewright._save_parsed_book_cache(book, [("A", Strange())], [], "")
    assert not any(n.endswith(".parsed") for n in os.listdir(cache_dir))


def test_parsed_save_does_not_run_the_cleanup(cache_dir, book):
    old = _fill(cache_dir, 61, ".layout")
    pagewright._save_parsed_book_cache(book, [("A", "t")], [], "")
    assert all(p.exists() for p in old)


def test_parsed_interrupts_pass(cache_dir, book, monkeypatch):
    fake = types.SimpleNamespace(loads=None, dump=None)

    def interrupted(*a):
        raise KeyboardInterrupt
    fake.loads = fake.dump = interrupted
    pagewright._save_parsed_book_cache(book, [("A", "t")], [], "")
    monkeypatch.setattr(pagewright, "marshal", fake)
    with pytest.raises(KeyboardInterrupt):
        pagewright._load_parsed_book_cache(book)
    with pytest.raises(KeyboardInterrupt):
        pagewright._save_parsed_book_cache(book, [("A", "t")], [], "")


def test_chapter_loader_leaves_out_members_past_the_cap(tmp_path):
    from zipfixtures import deflated_zeros, write_zip
    ok = _page("ok").encode()
    big = deflated_zeros(65)
    raw, crc, size = big
    path = write_zip(tmp_path / "b.epub", [
        ("declared.xhtml", big),                 # declares 65 MiB
        ("lying.xhtml", (raw, crc, 1024)),       # declares 1 KiB, inflates to 65 MiB
        ("ok.xhtml", ok)])
    loader = pagewright._make_epub_chapter_loader(path, ["declared.xhtml", "lying.xhtml", "ok.xhtml"])
    assert loader() == "ok"
