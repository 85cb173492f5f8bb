"""Opening books, switching chapters, saving the place, page boundaries and moving
through a book, on real EPUB files laid out with DejaVu fonts through SDL_ttf."""
import os
import types

import pytest

import pagewright
import parsers
import storage
from pagewright_book_util import PNG, ReaderCtx, Recorder, host, make_epub, paragraphs  # noqa: F401 (host: the fixture)

LIVE_MANUAL = "/usr/share/doc/live-manual/epub/live-manual.%s.epub"
ABSENT = object()


# --- the host ------------------------------------------------------------------

def lines_text(n, prefix="p"):
    """Chapter text that lays out as n one-line items and no blank lines."""
    return "\n".join("%s%d" % (prefix, i) for i in range(n))


def text_book(host, name, chapters):
    """An EPUB whose chapters lay out as the given numbers of one-line items."""
    return make_epub(host.tmp / name, [
        ("Ch%d" % i, "<p>%s</p>" % "<br/>".join("c%dl%d" % (i, k) for k in range(n)) if n else "")
        for i, n in enumerate(chapters)])


def no_parser(monkeypatch):
    def refuse(path):
        raise AssertionError("parsed again: %s" % path)
    monkeypatch.setattr(pagewright, "get_parser", refuse)


def opened(path, **kw):
    ctx = ReaderCtx(**kw)
    assert pagewright.load_book(ctx, path) is True
    return ctx


# --- opening a book ----------------------------------------------------------------

@pytest.fixture
def rich_epub(host):
    """Three chapters: text with a footnote and a picture, a long one, a short one."""
    body = (paragraphs(40, 3) + '<p>See<a href="#n1" epub:type="noteref">1</a> here.</p>'
            '<img src="../Images/a.png"/>' + paragraphs(30, 2) +
            '<aside epub:type="footnote" id="n1"><p>The note text.</p></aside>')
    return make_epub(host.tmp / "rich.epub", [("One", body), ("Two", paragraphs(20, 60)),
                                              ("Three", "<p>short</p>")], images={"a.png": PNG})


def test_fresh_parse_sets_the_reader_state(host, rich_epub):
    ctx = ReaderCtx()
    ctx.toc_tab, ctx.toc_sel_index, ctx.current_image_idx = 1, 4, 2
    ctx.show_typography_popup, ctx.typography_sel_idx, ctx.image_view_source = True, 3, "toc"
    ctx.inline_image_cache = {"old.png": {"h": 10}}
    ctx.loaded_image_idx = 5
    assert pagewright.load_book(ctx, rich_epub) is True
    assert (ctx.toc_tab, ctx.toc_sel_index, ctx.current_image_idx, ctx.current_ch_idx) == (0, 0, 0, 0)
    assert (ctx.show_typography_popup, ctx.typography_sel_idx, ctx.image_view_source) == (False, 0, "reader")
    assert ctx.current_filepath == rich_epub and ctx.inline_image_cache == {}
    assert ctx.loaded_image_idx == 5  # no texture was held
    assert (ctx.current_font_size, ctx.line_spacing_mult, ctx.margin_side, ctx.line_height) == (20, 1.5, 20, 30)
    assert ctx.current_font_file in ("DejaVuSans.ttf", "DejaVuSerif.ttf") and ctx.font_medium
    assert [t for t, _ in ctx.raw_chapters] == ["One", "Two", "Three"]
    assert all(type(e) is tuple for e in ctx.raw_chapters)
    # Only the chapter on show was read; the others stay lazy.
    assert isinstance(ctx.raw_chapters[0][1], str)
    assert [c._content for _, c in ctx.raw_chapters[1:]] == ["", ""]
    kinds = [item.get("type") for item in ctx.reader_lines if isinstance(item, dict)]
    assert kinds == ["footnote", "image"]
    assert ctx.reader_scroll_y == 0
    assert ctx.chapter_offsets == [("One", 0), ("Two", 1), ("Three", 2)]
    assert ctx.book_images == ["OEBPS/Images/a.png"] and ctx.image_loader(0) == PNG
    # The parse was stored at once.
    assert os.path.exists(pagewright._get_parsed_cache_path(rich_epub))


def test_reopening_takes_the_chapters_from_the_cache(host, rich_epub, monkeypatch):
    first = opened(rich_epub)
    no_parser(monkeypatch)
    factory = Recorder(pagewright.make_epub_image_loader)
    monkeypatch.setattr(pagewright, "make_epub_image_loader", factory)
    ctx = opened(rich_epub)
    assert factory.calls == [((rich_epub, ctx.book_images, "OEBPS"), {})]
    assert factory.calls[0][0][1] is ctx.book_images
    assert ctx.image_loader(0) == PNG
    assert ctx.reader_lines == first.reader_lines
    assert [c._content for _, c in ctx.raw_chapters[1:]] == ["", ""]
    assert all(isinstance(c, parsers.Chapter) for _, c in ctx.raw_chapters[1:])


class CountedArchives:
    """Every archive the reader opens while it is on, whether it is closed again."""

    def __init__(self, monkeypatch):
        import zipfile
        self.opened = []
        opened = self.opened

        class Counted(zipfile.ZipFile):
            def __init__(self, *a, **k):
                super().__init__(*a, **k)
                opened.append(self)
        monkeypatch.setattr(zipfile, "ZipFile", Counted)

    def all_closed(self):
        return all(zf.fp is None for zf in self.opened)


@pytest.mark.parametrize("saved_ch", [0, 1])
def test_reopening_from_the_cache_opens_the_archive_once(host, rich_epub, monkeypatch, saved_ch):
    first = opened(rich_epub)
    first.current_ch_idx = saved_ch
    pagewright.save_current_reader_state(first)
    pagewright.load_chapter_layout(first, saved_ch)
    archives = CountedArchives(monkeypatch)
    ctx = opened(rich_epub)
    # The member check and the chapter read share one opening, closed when it is done.
    assert len(archives.opened) == 1 and archives.all_closed()
    assert ctx.current_ch_idx == saved_ch and ctx.reader_lines == first.reader_lines
    # A chapter read after the opening opens the archive as it always does.
    pagewright.load_chapter_layout(ctx, 2)
    assert len(archives.opened) == 2 and archives.all_closed()
    assert ctx.raw_chapters[2][1] == "short"


def test_a_fresh_parse_leaves_no_archive_open(host, rich_epub, monkeypatch):
    archives = CountedArchives(monkeypatch)
    opened(rich_epub)
    assert archives.opened and archives.all_closed()


@pytest.mark.parametrize("name,factory", [
    ("b.epub", "make_epub_image_loader"), ("b.EPUB", "make_epub_image_loader"),
    ("b.mobi", "make_kindle_image_loader"), ("b.AZW", "make_kindle_image_loader"),
    ("b.azw3", "make_kindle_image_loader"), ("b.txt", None)])
def test_cache_hit_image_loader_by_file_name(host, monkeypatch, name, factory):
    path = str(host.tmp / name)
    with open(path, "wb") as f:
        f.write(b"not parsed")
    pagewright._save_parsed_book_cache(path, [("A", "alpha text"), ("B", "beta")], ["x.png"], "OPS")
    no_parser(monkeypatch)
    made = {}
    for fn in ("make_epub_image_loader", "make_kindle_image_loader"):
        monkeypatch.setattr(pagewright, fn, lambda *a, fn=fn: made.setdefault(fn, a) and fn)
    ctx = opened(path)
    assert ctx.raw_chapters == [("A", "alpha text"), ("B", "beta")]
    assert ctx.image_loader == factory
    if factory == "make_epub_image_loader":
        assert made[factory] == (path, ["x.png"], "OPS")
    elif factory:
        assert made[factory] == (path, ["x.png"])


@pytest.fixture
def five_chapters(host):
    # 100, 10, 30, 22 and 5 one-line items; 22 lines per page.
    return text_book(host, "five.epub", [100, 10, 30, 22, 5])


@pytest.mark.parametrize("saved,want", [
    ({}, (0, 0)),
    ({"current_ch_idx": 2, "scroll_y": 5}, (2, 5)),
    ({"current_ch_idx": 7, "scroll_y": 9}, (0, 9)),     # chapter out of range: the line still counts
    ({"current_ch_idx": -1, "scroll_y": 3}, (0, 3)),
    ({"current_ch_idx": 5, "scroll_y": 3}, (0, 3)),
    ({"current_ch_idx": 2, "scroll_y": 10 ** 6}, (2, 8)),  # beyond the end: the last full page
    ({"current_ch_idx": 0, "scroll_y": 99}, (0, 78)),
    ({"current_ch_idx": 1, "scroll_y": 50}, (1, 0)),    # shorter than a page
    ({"current_ch_idx": 4, "scroll_y": 2}, (4, 0)),
    ({"scroll_y": -4}, (0, 0)),
    ({"current_ch_idx": 3}, (3, 0)),
])
@pytest.mark.parametrize("source", ["parse", "cache"])
def test_saved_position_is_restored_and_clamped(host, five_chapters, monkeypatch, source, saved, want):
    if source == "cache":
        opened(five_chapters)
        no_parser(monkeypatch)
    monkeypatch.setattr(pagewright, "load_save", lambda path: dict(saved))
    ctx = opened(five_chapters)
    assert len(ctx.reader_lines) == [100, 10, 30, 22, 5][want[0]] and ctx.lines_per_page == 22
    assert (ctx.current_ch_idx, ctx.reader_scroll_y) == want


@pytest.mark.parametrize("record,field,want", [
    ({"paragraph_spacing": 0.5}, "paragraph_spacing_mult", 1.0),
    ({"paragraph_spacing": 1.5}, "paragraph_spacing_mult", 1.5),
    ({"paragraph_spacing": float("nan")}, "paragraph_spacing_mult", 1.0),
    ({"paragraph_spacing": ABSENT}, "paragraph_spacing_mult", 1.0),
    ({"paragraph_spacing": "2"}, "paragraph_spacing_mult", 2.0),
    ({"margin_side": 20.9}, "margin_side", 20),
    ({"margin_side": "15"}, "margin_side", 15),
    ({"line_spacing": 1}, "line_spacing_mult", 1.0),
    ({"word_spacing": "1.25"}, "word_spacing_mult", 1.25),
    ({"text_justify": ABSENT}, "text_justify", True),
    ({"text_justify": 0}, "text_justify", False),
    ({"text_justify": "yes"}, "text_justify", True),
])
def test_typography_settings_are_converted(host, five_chapters, monkeypatch, record, field, want):
    rec = {"font_size": 20, "line_spacing": 1.5, "word_spacing": 1.0, "margin_side": 20,
           "paragraph_spacing": 1.0, "text_justify": True, "font_file": ""}
    rec.update(record)
    rec = {k: v for k, v in rec.items() if v is not ABSENT}
    monkeypatch.setattr(pagewright, "load_typography_settings", lambda: rec)
    ctx = opened(five_chapters)
    got = getattr(ctx, field)
    assert got == want and type(got) is type(want)


@pytest.mark.parametrize("font_file,want", [(ABSENT, ""), ("DejaVuSerif.ttf", "DejaVuSerif.ttf")])
def test_book_font_comes_from_the_settings(host, five_chapters, monkeypatch, font_file, want):
    rec = dict(storage.load_typography_settings())
    if font_file is ABSENT:
        del rec["font_file"]
    else:
        rec["font_file"] = font_file
    monkeypatch.setattr(pagewright, "load_typography_settings", lambda: rec)
    apply = Recorder(pagewright.apply_book_font)
    monkeypatch.setattr(pagewright, "apply_book_font", apply)
    ctx = opened(five_chapters)
    assert len(apply.calls) == 1 and apply.calls[0][0][1] == want
    if font_file is not ABSENT:
        assert ctx.current_font_file == "DejaVuSerif.ttf"


def test_a_held_image_texture_is_destroyed_once(host, five_chapters, sdl_renderer, monkeypatch):
    import sdl2
    tex = sdl2.SDL_CreateTexture(sdl_renderer, sdl2.SDL_PIXELFORMAT_RGBA8888,
                                 sdl2.SDL_TEXTUREACCESS_STATIC, 4, 4)
    assert tex
    destroy = Recorder(sdl2.SDL_DestroyTexture)
    monkeypatch.setattr(sdl2, "SDL_DestroyTexture", destroy)
    ctx = ReaderCtx()
    ctx.loaded_image_tex, ctx.loaded_image_idx = tex, 3
    assert pagewright.load_book(ctx, five_chapters) is True
    assert len(destroy.calls) == 1 and destroy.calls[0][0][0] is tex
    assert (ctx.loaded_image_tex, ctx.loaded_image_idx) == (None, -1)


class Book:
    def __init__(self, chapters, **kw):
        self.chapters = chapters
        self.__dict__.update(kw)


class Parser:
    def __init__(self, book):
        self.book = book
        self.parsed = []

    def parse(self, path):
        self.parsed.append(path)
        if isinstance(self.book, BaseException):
            raise self.book
        return self.book


def test_text_chapters_get_their_footnotes_and_a_mixed_book_reopens_the_same(host, rich_epub, monkeypatch):
    """A parser may give text chapters beside lazy ones; the cache must give back the
    same chapter list, so the saved chapter index still names the same chapter."""
    lazy = [c for c in parsers.get_parser(rich_epub).parse(rich_epub).chapters]
    chapters = [parsers.Chapter("Intro", content="Hi{{FOOTNOTE:1|a short note}} there"), lazy[0],
                parsers.Chapter("Middle", content="middle text"), lazy[1]]
    parser = Parser(Book(chapters))  # no images, no image loader, no package folder
    monkeypatch.setattr(pagewright, "get_parser", lambda path: parser)
    monkeypatch.setattr(pagewright, "load_save", lambda path: {"current_ch_idx": 2})
    fresh = opened(rich_epub)
    assert parser.parsed == [rich_epub]
    assert fresh.raw_chapters[0] == ("Intro", "Hi1 there\n[[INLINE_FOOTNOTE:1|a short note]]")
    assert fresh.raw_chapters[1][1] is lazy[0]
    assert (fresh.book_images, fresh.image_loader) == ([], None)
    assert fresh.current_ch_idx == 2 and fresh.reader_lines == ["      middle text"]

    no_parser(monkeypatch)
    again = opened(rich_epub)
    assert [t for t, _ in again.raw_chapters] == ["Intro", "One", "Middle", "Two"]
    assert again.current_ch_idx == 2 and again.reader_lines == fresh.reader_lines
    for i in range(4):
        pagewright.load_chapter_layout(fresh, i)
        pagewright.load_chapter_layout(again, i)
        assert again.reader_lines == fresh.reader_lines, i
    assert again.raw_chapters == fresh.raw_chapters


@pytest.mark.parametrize("make", [
    lambda p: Parser(ValueError("bad book")),
    lambda p: Parser(Book([])),
    lambda p: Parser(Book(())),
])
def test_books_that_cannot_be_read_give_false(host, five_chapters, monkeypatch, make):
    before = opened(five_chapters).reader_lines
    os.remove(pagewright._get_parsed_cache_path(five_chapters))
    monkeypatch.setattr(pagewright, "get_parser", make)
    ctx = ReaderCtx()
    ctx.reader_lines = before
    assert pagewright.load_book(ctx, five_chapters) is False
    assert ctx.current_filepath == five_chapters and ctx.reader_lines is before
    assert not os.path.exists(pagewright._get_parsed_cache_path(five_chapters))


@pytest.mark.parametrize("content", [None, b"not a zip file", b"PK\x03\x04 broken"])
def test_real_files_that_are_no_book_give_false(host, content):
    path = str(host.tmp / "broken.epub")
    if content is not None:
        with open(path, "wb") as f:
            f.write(content)
    ctx = ReaderCtx()
    assert pagewright.load_book(ctx, path) is False
    assert ctx.current_filepath == path and ctx.raw_chapters == []


@pytest.mark.parametrize("saved", [{"current_ch_idx": "2"}, {"current_ch_idx": 1, "scroll_y": "9"},
                                   {"current_ch_idx": None}])
def test_saved_values_that_cannot_be_compared_give_false(host, five_chapters, monkeypatch, saved):
    monkeypatch.setattr(pagewright, "load_save", lambda path: dict(saved))
    assert pagewright.load_book(ReaderCtx(), five_chapters) is False


@pytest.mark.parametrize("record,ok,chapters", [
    ({"raw_chapters": []}, False, []),
    ({"raw_chapters": [("A", "")], "book_images": []}, True, [("A", "")]),
])
def test_a_cache_entry_is_used_as_it_is(host, five_chapters, monkeypatch, record, ok, chapters):
    monkeypatch.setattr(pagewright, "_load_parsed_book_cache", lambda path: record)
    no_parser(monkeypatch)
    ctx = ReaderCtx()
    assert pagewright.load_book(ctx, five_chapters) is ok
    assert ctx.raw_chapters == chapters
    if ok:
        assert ctx.raw_chapters is record["raw_chapters"] and ctx.book_images is record["book_images"]
        assert ctx.reader_lines == [""] and ctx.reader_scroll_y == 0


@pytest.mark.parametrize("patch,error", [
    (("load_typography_settings", lambda: {"line_spacing": 1.5, "word_spacing": 1.0, "margin_side": 2}), KeyError),
    (("load_typography_settings", lambda: {"font_size": 20, "line_spacing": "wide", "word_spacing": 1.0,
                                           "margin_side": 2}), ValueError),
    (("load_typography_settings", lambda: {"font_size": 20, "line_spacing": 1.5, "word_spacing": 1.0,
                                           "margin_side": None}), TypeError),
    (("load_save", lambda path: 1 / 0), ZeroDivisionError),
])
def test_errors_before_the_book_is_read_reach_the_caller(host, five_chapters, monkeypatch, patch, error):
    monkeypatch.setattr(pagewright, *patch)
    ctx = ReaderCtx()
    with pytest.raises(error):
        pagewright.load_book(ctx, five_chapters)
    assert ctx.raw_chapters == [] and ctx.current_filepath == ""


def test_an_interrupt_while_parsing_is_not_swallowed(host, five_chapters, monkeypatch):
    monkeypatch.setattr(pagewright, "get_parser", lambda path: Parser(KeyboardInterrupt()))
    with pytest.raises(KeyboardInterrupt):
        pagewright.load_book(ReaderCtx(), five_chapters)


def test_the_first_layout_error_gives_false(host, five_chapters, monkeypatch):
    def broken(*a, **kw):
        raise RuntimeError("layout")
    monkeypatch.setattr(pagewright, "recalculate_layout", broken)
    assert pagewright.load_book(ReaderCtx(), five_chapters) is False


# --- chapter switching and saving ----------------------------------------------------

@pytest.mark.parametrize("target,at_end,want", [
    (9, False, (4, 0)), (-2, False, (0, 0)), (0, True, (0, 78)), (1, True, (1, 0)),
    (2, True, (2, 8)), (3, True, (3, 0)), (2, "yes", (2, 8)), (0, 0, (0, 0)), (-5, True, (0, 78)),
])
def test_load_chapter_layout_clamps_and_places_the_position(host, five_chapters, monkeypatch, target, at_end, want):
    ctx = opened(five_chapters)
    ctx.reader_scroll_y = 50
    recalc = Recorder(pagewright.recalculate_layout)
    monkeypatch.setattr(pagewright, "recalculate_layout", recalc)
    assert pagewright.load_chapter_layout(ctx, target, start_at_end=at_end) is None
    assert recalc.calls == [((ctx,), {"only_metrics": False, "preserve_anchor": False})]
    assert (ctx.current_ch_idx, ctx.reader_scroll_y) == want
    assert len(ctx.reader_lines) == [100, 10, 30, 22, 5][want[0]]


def test_load_chapter_layout_without_chapters_does_nothing(monkeypatch):
    recalc = Recorder()
    monkeypatch.setattr(pagewright, "recalculate_layout", recalc)
    ctx = types.SimpleNamespace(raw_chapters=[], current_ch_idx=3, reader_scroll_y=7)
    pagewright.load_chapter_layout(ctx, 1, True)
    assert recalc.calls == [] and (ctx.current_ch_idx, ctx.reader_scroll_y) == (3, 7)


def test_position_round_trip_through_the_host_storage(host, five_chapters):
    ctx = opened(five_chapters)
    pagewright.load_chapter_layout(ctx, 2)
    ctx.reader_scroll_y = 6
    pagewright.save_current_reader_state(ctx)
    rec = storage.load_save(five_chapters)
    assert (rec["scroll_y"], rec["current_ch_idx"], rec["reader_mode"]) == (6, 2, "text")
    again = opened(five_chapters)
    assert (again.current_ch_idx, again.reader_scroll_y) == (2, 6)


@pytest.mark.parametrize("fields,call", [
    (dict(current_filepath="/b.epub", current_ch_idx=3),
     (("/b.epub", 17, 24, 1.2, 1.1, 30), {"reader_mode": "text", "current_ch_idx": 3})),
    (dict(current_filepath="/b.epub"), (("/b.epub", 17, 24, 1.2, 1.1, 30), {"reader_mode": "text",
                                                                            "current_ch_idx": 0})),
    (dict(current_filepath=""), None),
    (dict(current_filepath=None, current_ch_idx=1), None),
])
def test_save_current_reader_state_arguments(monkeypatch, fields, call):
    write = Recorder()
    monkeypatch.setattr(pagewright, "write_save", write)
    ctx = types.SimpleNamespace(reader_scroll_y=17, current_font_size=24, line_spacing_mult=1.2,
                                word_spacing_mult=1.1, margin_side=30, **fields)
    assert pagewright.save_current_reader_state(ctx) is None
    assert write.calls == ([call] if call else [])


def test_save_errors_reach_the_caller(monkeypatch):
    def full(*a, **kw):
        raise OSError("disk full")
    monkeypatch.setattr(pagewright, "write_save", full)
    ctx = types.SimpleNamespace(current_filepath="/b.epub", reader_scroll_y=0, current_font_size=24,
                                line_spacing_mult=1.2, word_spacing_mult=1.0, margin_side=30)
    with pytest.raises(OSError):
        pagewright.save_current_reader_state(ctx)


# --- page boundaries ---------------------------------------------------------------------

class PageCtx:
    """Just what the page walks read, with a view that counts its size requests."""

    def __init__(self, lines, line_height=30, view_h=768, **kw):
        self.reader_lines = lines
        self.view_h = view_h
        self.paragraph_spacing_mult = 1.0
        self.inline_image_cache = {}
        self.size_calls = 0
        for k, v in dict(kw, line_height=line_height).items():
            if v is ABSENT:
                self.__dict__.pop(k, None)
            else:
                setattr(self, k, v)

    def get_reader_view_size(self):
        self.size_calls += 1
        return (600, self.view_h)


IMG = {"type": "image", "src": "a.png"}


def note(n):
    return {"type": "footnote", "marker": "1", "lines": ["x"] * n}


@pytest.mark.parametrize("item,lh,fields,height", [
    ("text line", 30, {}, 30),
    ("", 30, {}, 0),
    ("", 30, {"paragraph_spacing_mult": 1.5}, 15),
    ("", 45, {"paragraph_spacing_mult": 1.5}, 22),   # 22.5: halves go to the even neighbour
    ("", 47, {"paragraph_spacing_mult": 1.5}, 24),   # 23.5
    ("", 33, {"paragraph_spacing_mult": 1.5}, 16),   # 16.5
    ("", 30, {"paragraph_spacing_mult": 2.0}, 30),
    ("", 30, {"paragraph_spacing_mult": 0.5}, 0),    # negative counts as none
    ("", 30, {"paragraph_spacing_mult": ABSENT}, 0),
    (IMG, 30, {"inline_image_cache": {"a.png": {"h": 100}}}, 112),
    (IMG, 30, {"inline_image_cache": {"a.png": {}}}, 132),
    (IMG, 30, {"inline_image_cache": {"b.png": {"h": 100}}}, 132),
    (IMG, 30, {"inline_image_cache": ABSENT}, 132),
    (IMG, 20, {"inline_image_cache": {"a.png": None}}, 92),
    (note(3), 30, {}, 134),                          # (3 + 1) * 25 + 20 + 14
    (note(0), 30, {}, 59),
    ({"type": "footnote"}, 30, {}, 59),
    ({"type": "footnote", "lines": ["a", "b"]}, 45, {}, 3 * 38 + 34),
    ({"type": "table"}, 30, {}, 30),
    ({"text": "no type"}, 30, {}, 30),
    (" ", 30, {"paragraph_spacing_mult": 3.0}, 30),  # a space is a text line, not a blank
])
def test_item_heights(item, lh, fields, height):
    """The item's height decides whether one more text line fits under it: the view
    is made exactly tall enough for line, item, line (and one pixel less)."""
    fit_h = 105 + 2 * lh + height
    for view_h, fits in ((fit_h, True), (fit_h - 1, False)):
        ctx = PageCtx(["before", item, "after"], line_height=lh, view_h=view_h, **fields)
        assert pagewright.compute_page_forward(ctx, 0) == (3 if fits else 2)
        assert pagewright.compute_page_backward(ctx, 3) == (0 if fits else 1)


# lh 30, blank lines 15 (spacing 1.5), a usable page of 300 px (view 405).
MIXED = ["t", "", {"type": "image", "src": "big.png"}, "", note(3), "", "t", IMG,
         "t", "t", "t", "t", "t", "", "t"]
MIXED_CACHE = {"big.png": {"h": 100}}


@pytest.mark.parametrize("start,forward", [(0, 4), (4, 7), (7, 14), (14, 15), (3, 7), (13, 15), (15, 15), (20, 20)])
def test_page_forward_on_mixed_items(start, forward):
    ctx = PageCtx(list(MIXED), view_h=405, paragraph_spacing_mult=1.5, inline_image_cache=MIXED_CACHE)
    assert pagewright.compute_page_forward(ctx, start) == forward


@pytest.mark.parametrize("start,backward", [(15, 8), (14, 7), (7, 3), (4, 0), (3, 0), (1, 0), (0, 0), (-3, 0)])
def test_page_backward_on_mixed_items(start, backward):
    ctx = PageCtx(list(MIXED), view_h=405, paragraph_spacing_mult=1.5, inline_image_cache=MIXED_CACHE)
    assert pagewright.compute_page_backward(ctx, start) == backward


TALL = {"type": "image", "src": "tall.png"}


@pytest.mark.parametrize("lines,start,forward", [
    ([TALL, "t", "t"], 0, 1),              # taller than the page: a page of its own
    (["", "", TALL, "t"], 0, 3),           # zero-height blanks ride along with it
    ([TALL, "", "t"], 0, 1),               # past the bottom nothing fits, not even a blank
    (["t"] * 22 + [""] * 3 + ["t"], 0, 25),  # 660 px of lines, then blanks of no height
    (["t"] * 23, 0, 22),
    (["t"] * 22, 0, 22),
    ([], 0, 0),
])
def test_page_forward_edges(lines, start, forward):
    ctx = PageCtx(lines, inline_image_cache={"tall.png": {"h": 2000}})
    assert pagewright.compute_page_forward(ctx, start) == forward


@pytest.mark.parametrize("lines,start,backward", [
    (["t", TALL, "t", "t"], 2, 1),          # the tall item alone, one item back
    (["t", TALL, "", "", "t"], 4, 1),       # past blanks of no height to the tall item
    (["t", "t", TALL], 3, 2),
    ([TALL, TALL, TALL], 3, 2),
    (["t"] * 30, 30, 8),
    (["t"] * 30, 22, 0),
    (["t"] * 5 + [""] * 2 + ["t"] * 22, 29, 5),   # zero-height blanks still fit at the top
])
def test_page_backward_edges(lines, start, backward):
    ctx = PageCtx(lines, inline_image_cache={"tall.png": {"h": 2000}})
    assert pagewright.compute_page_backward(ctx, start) == backward


def test_paging_back_past_tall_items_never_stalls():
    lines = ["t"] * 5 + [TALL, "", TALL] + ["t"] * 30 + [TALL] + ["", ""] + ["t"] * 3
    ctx = PageCtx(lines, inline_image_cache={"tall.png": {"h": 5000}})
    starts = [0]
    while starts[-1] < len(lines):
        starts.append(pagewright.compute_page_forward(ctx, starts[-1]))
    back = [len(lines)]
    while back[-1] > 0:
        nxt = pagewright.compute_page_backward(ctx, back[-1])
        assert nxt < back[-1]
        back.append(nxt)
    # Each tall picture is shown on a page with nothing else of any height, both ways.
    for pages in (list(zip(starts, starts[1:])), list(zip(back[1:], back))):
        for i, item in enumerate(lines):
            if item is TALL:
                s, e = next(p for p in pages if p[0] <= i < p[1])
                assert all(lines[k] == "" for k in range(s, e) if k != i), (s, e, i)


def test_page_walks_ask_for_nothing_they_do_not_need():
    class Closed:
        def get_reader_view_size(self):
            raise AssertionError("asked for the view")
    ctx = Closed()
    ctx.reader_lines = []
    assert pagewright.compute_page_forward(ctx, 4) == 4
    ctx.reader_lines = ["a", "b"]
    assert pagewright.compute_page_forward(ctx, 2) == 2
    del ctx.reader_lines
    assert pagewright.compute_page_backward(ctx, 0) == 0
    assert pagewright.compute_page_backward(ctx, -2) == 0


@pytest.mark.parametrize("fn,ctx,arg,error", [
    ("compute_page_backward", PageCtx(["a", "b"]), 3, IndexError),
    ("compute_page_forward", PageCtx([{"type": "image"}]), 0, KeyError),
    ("compute_page_forward", PageCtx([IMG], inline_image_cache={"a.png": {"w": 3}}), 0, KeyError),
    ("compute_page_forward", PageCtx([IMG], inline_image_cache={"a.png": [1]}), 0, TypeError),
    ("compute_page_forward", PageCtx(["a"], line_height=ABSENT), 0, AttributeError),
    ("compute_page_backward", PageCtx(["a"], reader_lines=ABSENT), 1, AttributeError),
    ("compute_page_forward", PageCtx(["a"], get_reader_view_size=lambda: (1, 2, 3)), 0, ValueError),
    ("compute_page_backward", PageCtx(["a"], get_reader_view_size=lambda: 768), 1, TypeError),
])
def test_page_walk_errors_reach_the_caller(fn, ctx, arg, error):
    with pytest.raises(error):
        getattr(pagewright, fn)(ctx, arg)


def test_page_walks_on_a_laid_out_chapter_neither_skip_nor_repeat(host, rich_epub):
    """On a real layout with a note, a picture and paragraph spacing: the pages forward
    cover every item once, and paging back from each page ends right before it."""
    storage.write_typography_settings(20, 1.5, 1.0, 20, 1.5, "", True)
    ctx = opened(rich_epub, view_h=400)
    ctx.inline_image_cache = {"../Images/a.png": {"h": 180}}
    n = len(ctx.reader_lines)
    starts = [0]
    while starts[-1] < n:
        starts.append(pagewright.compute_page_forward(ctx, starts[-1]))
    assert len(starts) > 4 and starts == sorted(set(starts))
    for s, nxt in zip(starts, starts[1:]):
        back = pagewright.compute_page_backward(ctx, nxt)
        assert back <= s
        assert pagewright.compute_page_forward(ctx, back) >= nxt or back == s


def test_page_functions_signatures_and_docs():
    ctx = PageCtx(["a", "b"])
    assert pagewright.compute_page_forward(ctx=ctx, start_idx=0) == 2
    assert pagewright.compute_page_backward(ctx=ctx, current_start_idx=2) == 0
    assert pagewright.compute_page_forward.__doc__.strip() == (
        "Calculates the exact line index where the next page should begin, eliminating any overlap.")
    assert pagewright.compute_page_backward.__doc__.strip() == (
        "Calculates the exact line index where the previous page begins so that it ends right "
        "before current_start_idx.")


@pytest.mark.parametrize("fn,args,kw", [
    ("compute_page_forward", (1,), {}), ("compute_page_forward", (1, 2, 3), {}),
    ("compute_page_backward", (1,), {"start_idx": 0}), ("handle_reader_direction", (1, 0), {}),
    ("handle_reader_direction", (1, 0, 0), {"dz": 1}), ("load_chapter_layout", (1,), {}),
    ("load_chapter_layout", (1, 2, 3, 4), {}), ("load_chapter_layout", (1, 2), {"at_end": True}),
    ("save_current_reader_state", (), {}), ("load_book", (1,), {}), ("load_book", (1, 2), {"path": 3}),
])
def test_bad_calls(fn, args, kw):
    with pytest.raises(TypeError):
        getattr(pagewright, fn)(*args, **kw)


# --- moving through a book --------------------------------------------------------------------

class NavCtx(PageCtx):
    """One chapter of synthetic items; a move that leaves it would fail loudly."""

    def __init__(self, lines, scroll, rotate=None, **kw):
        super().__init__(lines, **kw)
        self.reader_scroll_y = scroll
        self.current_ch_idx = 0
        self.raw_chapters = [("Only", "")]
        self.rotate = rotate
        self.toasts = []

    def rotate_reader_direction(self, dx, dy):
        return self.rotate(dx, dy) if self.rotate else (dx, dy)

    def set_toast(self, text, ticks):
        self.toasts.append(text)


T, B = "text", ""


@pytest.mark.parametrize("lines,scroll,dy,want", [
    ([T, T, T, B, B, T, T], 5, -1, 2),
    ([B, B, T, T], 2, -1, 0),                # item 0 is blank, but 0 is as far as it goes
    ([T, T, T, T, B, B, T, T], 3, 1, 6),
    ([T, T, T, T, B, B], 3, 1, 5),           # blanks up to the last index
    ([T, B, IMG, T], 0, 1, 2),               # a picture is no blank line
    ([T, note(1), B, T], 3, -1, 1),
    ([T, T, T], 2, 1, 2),                    # at the last index, no next chapter
    ([T, T, T], 0, -1, 0),
    ([], 0, 1, 0),
    ([T, T, T, T], 1, 1, 2),
])
def test_line_steps(lines, scroll, dy, want):
    ctx = NavCtx(lines, scroll)
    assert pagewright.handle_reader_direction(ctx, 0, dy) is None
    assert ctx.reader_scroll_y == want and ctx.toasts == []


@pytest.mark.parametrize("rotate,dx,dy,want", [
    (None, 0, 1, 6), (None, 0, -1, 4), (None, 1, 0, 27), (None, -1, 0, 0),
    (lambda dx, dy: (dy, -dx), 0, 1, 27),      # a quarter turn: down turns a page
    (lambda dx, dy: (-dx, -dy), 1, 0, 0),
    (lambda dx, dy: (0, 0), 1, 0, 5),
    (lambda dx, dy: (1, 1), 0, 0, 6),          # the vertical part wins
    (lambda dx, dy: (-1, 1), -1, 0, 6),
])
def test_directions_are_rotated_by_the_host(rotate, dx, dy, want):
    ctx = NavCtx([T] * 60, 5, rotate=rotate)
    pagewright.handle_reader_direction(ctx, dx, dy)
    assert ctx.reader_scroll_y == want


def test_page_back_takes_what_the_walk_returns(monkeypatch):
    ctx = NavCtx([T] * 40, 30)
    back = Recorder(lambda c, s: s)
    monkeypatch.setattr(pagewright, "compute_page_backward", back)
    pagewright.handle_reader_direction(ctx, -1, 0)
    assert back.calls == [((ctx, 30), {})] and ctx.reader_scroll_y == 30 and ctx.toasts == []


def test_direction_errors_reach_the_caller():
    with pytest.raises((TypeError, ValueError)):
        pagewright.handle_reader_direction(NavCtx([T], 0, rotate=lambda dx, dy: 1), 1, 0)
    with pytest.raises(ValueError):
        pagewright.handle_reader_direction(NavCtx([T], 0, rotate=lambda dx, dy: (1, 2, 3)), 1, 0)


@pytest.fixture
def three_chapters(host):
    # 45 items in the middle chapter: pages start at 0, 22 and 44 (its last item).
    return text_book(host, "three.epub", [30, 45, 40])


def _in_chapter(path, ch, **kw):
    ctx = opened(path, **kw)
    pagewright.load_chapter_layout(ctx, ch)
    return ctx


@pytest.mark.parametrize("last,ch,spacing,want", [
    ("text", 1, 1.0, (1, 44)),       # the last line gets a page of its own
    ("image", 1, 1.0, (1, 44)),
    ("footnote", 1, 1.0, (1, 44)),
    ("blank", 1, 1.5, (2, 0)),       # only a blank line left: the chapter has ended
    ("blank", 2, 1.5, (2, 44)),      # ... and in the last chapter its index heads the view
    ("text", 2, 1.0, (2, 44)),
])
def test_page_forward_shows_the_last_item_when_it_holds_content(three_chapters, last, ch, spacing, want):
    ctx = _in_chapter(three_chapters, ch)
    ctx.paragraph_spacing_mult = spacing
    item = {"text": "      the end", "image": IMG, "footnote": note(2), "blank": ""}[last]
    ctx.reader_lines = ["      line %d" % i for i in range(44)] + [item]
    ctx.reader_scroll_y = 22
    assert pagewright.compute_page_forward(ctx, 22) == 44
    pagewright.handle_reader_direction(ctx, 1, 0)
    assert (ctx.current_ch_idx, ctx.reader_scroll_y) == want
    assert ctx.toasts == (["Chương 3: Ch2"] if want[0] != ch else [])


def test_page_forward_from_the_last_index(three_chapters):
    ctx = _in_chapter(three_chapters, 1)
    ctx.reader_scroll_y = 44
    pagewright.handle_reader_direction(ctx, 1, 0)
    assert (ctx.current_ch_idx, ctx.reader_scroll_y, ctx.toasts) == (2, 0, ["Chương 3: Ch2"])
    pagewright.load_chapter_layout(ctx, 2)
    ctx.reader_scroll_y = len(ctx.reader_lines) - 1
    pagewright.handle_reader_direction(ctx, 1, 0)
    assert (ctx.current_ch_idx, ctx.reader_scroll_y, len(ctx.toasts)) == (2, 39, 1)


@pytest.mark.parametrize("ch,scroll,dx,dy,want,toast", [
    (1, 0, 0, -1, (0, 8), "Chương 1: Ch0"),      # enters the previous chapter at its last page
    (1, 0, -1, 0, (0, 8), "Chương 1: Ch0"),
    (0, 29, 0, 1, (1, 0), "Chương 2: Ch1"),      # line down at the last index
    (0, 22, 1, 0, (1, 0), "Chương 2: Ch1"),      # the page from 22 reaches the end
    (0, 0, 0, -1, (0, 0), None),
    (0, 0, -1, 0, (0, 0), None),
    (2, 39, 0, 1, (2, 39), None),
    (2, 39, 1, 0, (2, 39), None),
    (2, 5, -1, 0, (2, 0), None),
    (1, 30, -1, 0, (1, 8), None),
])
def test_chapter_crossings_and_the_toast(three_chapters, sdl_video, ch, scroll, dx, dy, want, toast):
    ctx = _in_chapter(three_chapters, ch)
    ctx.reader_scroll_y = scroll
    t0 = sdl_video.SDL_GetTicks()
    pagewright.handle_reader_direction(ctx, dx, dy)
    t1 = sdl_video.SDL_GetTicks()
    assert (ctx.current_ch_idx, ctx.reader_scroll_y) == want
    assert ctx.toasts == ([toast] if toast else [])
    if toast:
        assert t0 <= ctx.toast_ticks <= t1
        assert len(ctx.reader_lines) == [30, 45, 40][want[0]]


@pytest.mark.parametrize("items", [[""], []])
def test_a_chapter_without_items_passes_every_move_on(host, items):
    path = make_epub(host.tmp / "gap.epub", [("A", "<p>a</p>"), ("Empty", ""), ("C", "<p>c</p>")])
    for move, want in (((0, 1), 2), ((1, 0), 2), ((0, -1), 0), ((-1, 0), 0)):
        ctx = _in_chapter(path, 1)
        assert ctx.reader_lines == [""]  # the empty text is one blank paragraph
        ctx.reader_lines = list(items)
        pagewright.handle_reader_direction(ctx, *move)
        assert ctx.current_ch_idx == want and len(ctx.toasts) == 1


def test_a_toast_names_the_title_in_its_text_form(host, monkeypatch):
    path = str(host.tmp / "odd.txt")
    open(path, "w").close()
    pagewright._save_parsed_book_cache(path, [("A", "a"), ("B", "b")], [], "")
    ctx = opened(path)
    ctx.raw_chapters[1] = (42, "b")  # a host parser's title that is no string
    pagewright.handle_reader_direction(ctx, 0, 1)
    assert ctx.toasts == ["Chương 2: 42"]


def test_page_back_past_a_picture_taller_than_the_page(host):
    path = make_epub(host.tmp / "tall.epub",
                     [("A", paragraphs(12, 8) + '<img src="../Images/a.png"/>' + paragraphs(12, 8))],
                     images={"a.png": PNG})
    ctx = opened(path)
    pic = next(i for i, it in enumerate(ctx.reader_lines) if isinstance(it, dict))
    ctx.inline_image_cache = {ctx.reader_lines[pic]["src"]: {"h": 3000}}
    seen = [0]
    while True:
        pagewright.handle_reader_direction(ctx, 1, 0)
        if ctx.reader_scroll_y == seen[-1]:
            break
        seen.append(ctx.reader_scroll_y)
    assert pic in seen and seen[seen.index(pic) + 1] == pic + 1
    ctx.reader_scroll_y = pic + 1
    pagewright.handle_reader_direction(ctx, -1, 0)
    assert ctx.reader_scroll_y == pic
    pagewright.handle_reader_direction(ctx, -1, 0)
    assert ctx.reader_scroll_y < pic


# --- a real EPUB ------------------------------------------------------------------------

@pytest.mark.parametrize("lang", ["en", "ja"])  # ja: long runs of text without spaces
def test_a_real_epub_paged_to_its_end_and_back_and_reopened(host, monkeypatch, lang):
    book = LIVE_MANUAL % lang
    if not os.path.exists(book):
        pytest.skip("live-manual-epub is not installed")
    ctx = opened(book)
    n_ch = len(ctx.raw_chapters)
    assert n_ch > 10
    shown = {}  # chapter -> set of items shown

    def show():
        ch, s = ctx.current_ch_idx, ctx.reader_scroll_y
        end = pagewright.compute_page_forward(ctx, s) if ctx.reader_lines else s
        shown.setdefault(ch, set()).update(range(s, end))
        return ch, s

    path = [show()]
    while True:
        pagewright.handle_reader_direction(ctx, 1, 0)
        if (ctx.current_ch_idx, ctx.reader_scroll_y) == path[-1]:
            break
        path.append(show())
    # Every chapter entered in order, every one of its items shown, the last page reached.
    assert [ch for ch, _ in path] == sorted(ch for ch, _ in path)
    assert ctx.current_ch_idx == n_ch - 1
    assert ctx.reader_scroll_y == max(0, len(ctx.reader_lines) - 1)
    assert len(ctx.toasts) == n_ch - 1
    assert ctx.toasts[-1] == "Chương %d: %s" % (n_ch, ctx.raw_chapters[-1][0])
    sizes = {}
    for ch in range(n_ch):
        assert ch in shown
        pagewright.load_chapter_layout(ctx, ch)
        sizes[ch] = len(ctx.reader_lines)
        assert shown[ch] == set(range(sizes[ch])), ch
    pagewright.load_chapter_layout(ctx, n_ch - 1, start_at_end=True)
    ctx.reader_scroll_y = max(0, sizes[n_ch - 1] - 1)

    steps = 0
    while (ctx.current_ch_idx, ctx.reader_scroll_y) != (0, 0):
        before = (ctx.current_ch_idx, ctx.reader_scroll_y)
        pagewright.handle_reader_direction(ctx, -1, 0)
        assert (ctx.current_ch_idx, ctx.reader_scroll_y) != before, "page back stalled at %r" % (before,)
        steps += 1
        assert steps < 2 * len(path) + n_ch
    assert len(ctx.toasts) == 2 * (n_ch - 1)

    # Some way in: save, then reopen from the parsed-book cache at the same place.
    k = next(k for k in range(len(path) // 2, len(path))
             if 0 < path[k][1] <= sizes[path[k][0]] - ctx.lines_per_page)
    target = path[k]
    pagewright.load_chapter_layout(ctx, target[0])
    ctx.reader_scroll_y = target[1]
    lines = list(ctx.reader_lines)
    pagewright.save_current_reader_state(ctx)
    no_parser(monkeypatch)
    again = opened(book)
    assert (again.current_ch_idx, again.reader_scroll_y) == target
    assert again.reader_lines == lines
    lazy = [c for i, (_, c) in enumerate(again.raw_chapters) if i != target[0]]
    assert all(isinstance(c, parsers.Chapter) and c._content == "" for c in lazy)
    pagewright.handle_reader_direction(again, 1, 0)
    assert (again.current_ch_idx, again.reader_scroll_y) == path[k + 1]
