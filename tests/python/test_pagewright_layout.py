"""The text reader's layout road: line items, the reading font and its cache, measuring
with a real DejaVu font, the layout pass and the reading position kept across relayouts."""
import ctypes
import os
import sys
import types

import pytest

import context
import pagewright
import parsers
import typecase as REAL_TYPECASE
from conftest import DEJAVU_MONO, DEJAVU_SANS, DEJAVU_SERIF
from sdl2 import sdlttf

I = " " * 6  # the indent prefix
IMG, NOTE = "[[INLINE_IMAGE:", "[[INLINE_FOOTNOTE:"


# --- a plain reference of the line breaker -------------------------------------------

def ref_lines(text, space, indent, max_w, get_w):
    """The line breaker written out plainly with the runtime's own str methods."""
    out = []
    for para in text.split("\n"):
        p = para.strip()
        if not p:
            out.append("")
        elif p.startswith(IMG) and p.endswith("]]"):
            out.append({"type": "image", "src": p[len(IMG):-2].strip()})
        elif p.startswith(NOTE) and p.endswith("]]"):
            inner = p[len(NOTE):-2]
            marker, note = inner.split("|", 1) if "|" in inner else ("(*)", inner)
            f_lines, cur, cur_w = [], [], 0
            for w in note.split():
                ww = get_w(w)
                if not cur:
                    cur, cur_w = [w], ww
                elif cur_w + space + ww <= max_w - 40:
                    cur.append(w)
                    cur_w += space + ww
                else:
                    f_lines.append(" ".join(cur))
                    cur, cur_w = [w], ww
            if cur:
                f_lines.append(" ".join(cur))
            out.append({"type": "footnote", "marker": marker, "lines": f_lines})
        else:
            cur, cur_w, first = [], indent, True
            for w in p.split():
                ww = get_w(w)
                if not cur:
                    cur.append(w)
                    cur_w += ww
                elif cur_w + space + ww <= max_w:
                    cur.append(w)
                    cur_w += space + ww
                else:
                    out.append((I if first else "") + " ".join(cur))
                    cur, cur_w, first = [w], ww, False
            out.append((I if first else "") + " ".join(cur))
    return out


def shapes(items):
    """Items with their key order made visible."""
    return [list(it.items()) if isinstance(it, dict) else it for it in items]


def ten_per_char(w):
    return 10 * len(w)


def fmt(text, space=5, indent=30, max_w=100, get_w=ten_per_char):
    return pagewright.format_chapter_lines("T", text, types.SimpleNamespace(space_width=space), {}, 0,
                                           indent, max_w, get_w)


# --- SDL_ttf seen through a ledger ---------------------------------------------------

def addr(font):
    return ctypes.cast(font, ctypes.c_void_p).value or 0 if font is not None else 0


class TTFLedger:
    """Wraps the binding's open, close and size calls: records them, keeps the handles
    that are open, and notes misuse (a close of a handle not open, a size with a null
    handle) without raising, since the engine ignores errors of a close."""

    def __init__(self, monkeypatch):
        self.opens, self.closes, self.sizes, self.misuse = [], [], [], []
        self.live = {}
        self.fail_open = None  # exception to raise from the next open calls
        real_open, real_close, real_size = sdlttf.TTF_OpenFont, sdlttf.TTF_CloseFont, sdlttf.TTF_SizeUTF8

        def open_font(path, size):
            self.opens.append((path, size))
            if self.fail_open is not None:
                raise self.fail_open
            f = real_open(path, size)
            if f:
                self.live[addr(f)] = f
            return f

        def close_font(f):
            a = addr(f)
            self.closes.append(a)
            if a not in self.live:
                self.misuse.append(("close", a))
                return
            del self.live[a]
            real_close(f)

        def size_utf8(f, text, w, h):
            self.sizes.append(text)
            if not f:
                self.misuse.append(("size", text))
                return -1
            return real_size(f, text, w, h)

        monkeypatch.setattr(sdlttf, "TTF_OpenFont", open_font)
        monkeypatch.setattr(sdlttf, "TTF_CloseFont", close_font)
        monkeypatch.setattr(sdlttf, "TTF_SizeUTF8", size_utf8)
        self._real_close = real_close

    def reset(self):
        del self.opens[:], self.closes[:], self.sizes[:]

    def close_all(self):
        for f in self.live.values():
            self._real_close(f)
        self.live.clear()


@pytest.fixture
def ledger(ttf, monkeypatch):
    led = TTFLedger(monkeypatch)
    yield led
    misuse = list(led.misuse)
    led.close_all()
    assert misuse == []


def held(ctx):
    """The open handles the context holds: ctx.font_medium and the cache entries'."""
    hs = {addr(ctx.font_medium)} | {addr(e[0]) for e in ctx.font_cache.values()}
    return hs - {0}


class ReaderCtx(context.Context):
    view = None

    def get_reader_view_size(self):
        return self.view if self.view is not None else super().get_reader_view_size()


def make_ctx(text="", size=20, font=DEJAVU_SANS, chapters=None, view=None):
    ctx = ReaderCtx(None)
    ctx.view = view
    ctx.current_font_size = size
    ctx.line_spacing_mult = 1.5
    ctx.word_spacing_mult = 1.0
    ctx.margin_side = 20
    ctx.reading_font_bytes = os.fsencode(font)
    ctx.font_cache = {}
    ctx.raw_chapters = chapters if chapters is not None else [("Chapter", text)]
    ctx.current_ch_idx = 0
    ctx.reader_scroll_y = 0
    return ctx


class PassArgs:
    """Records what the layout pass hands to format_chapter_lines (looked up as a module
    global at each pass), then breaks the lines with the real function."""

    def __init__(self, monkeypatch):
        self.calls = []
        real = pagewright.format_chapter_lines
        self.real = real

        def spy(*args, **kw):
            assert not kw
            self.calls.append(args)
            return real(*args)
        monkeypatch.setattr(pagewright, "format_chapter_lines", spy)

    @property
    def last(self):
        names = ("title", "text", "ctx", "char_widths", "base_space_w", "indent_width", "max_line_width",
                 "get_word_w")
        return dict(zip(names, self.calls[-1]))


@pytest.fixture
def pass_args(monkeypatch):
    return PassArgs(monkeypatch)


def words_of(lines, upto):
    return sum(len(x.split()) for x in lines[:upto] if isinstance(x, str))


# =====================================================================================
# Line breaking and line items

BREAK_CASES = [
    # (text, space, indent, max_w, expected items)
    ("", 5, 30, 100, [""]),
    ("aa\n\nbb", 5, 30, 100, [I + "aa", "", I + "bb"]),
    ("aa\n \t\n", 5, 30, 100, [I + "aa", "", ""]),
    ("aa\r\nbb", 5, 30, 100, [I + "aa", I + "bb"]),
    ("aa\rbb\rcc", 5, 0, 1000, [I + "aa bb cc"]),
    # every word 20 wide: 30 + 20 + 25 + 25 = 100 fits exactly, one pixel less does not
    ("aa bb cc dd ee", 5, 30, 100, [I + "aa bb cc", "dd ee"]),
    ("aa bb cc dd ee", 5, 30, 99, [I + "aa bb", "cc dd ee"]),
    ("aaaaaaaaaaaa bb", 5, 30, 100, [I + "aaaaaaaaaaaa", "bb"]),
    # the runtime's white-space set, and what is not in it
    ("a\x1cb\x1dc\x1ed\x1fe\x85f\xa0g\u1680h\u2000i\u200aj\u2028k\u2029l\u202fm\u205fn\u3000o",
     5, 0, 10000, [I + " ".join("abcdefghijklmno")]),
    ("a\u200bb\ufeffc\u180ed", 5, 0, 10000, [I + "a\u200bb\ufeffc\u180ed"]),
    # one gap of other white space among single spaces still joins with a space
    ("aa bb cc dd\tee ff gg hh", 5, 0, 10000, [I + "aa bb cc dd ee ff gg hh"]),
    ("\u1ea3a bb cc dd ee ff gg\xa0hh ii", 5, 0, 10000, [I + "\u1ea3a bb cc dd ee ff gg hh ii"]),
    # markers are whole paragraphs only
    ("  [[INLINE_IMAGE:  pic/a.png \t]]  ", 5, 30, 100, [{"type": "image", "src": "pic/a.png"}]),
    ("[[INLINE_IMAGE:]]", 5, 30, 100, [{"type": "image", "src": ""}]),
    ("[[INLINE_IMAGE:a]] [[b]]", 5, 30, 100, [{"type": "image", "src": "a]] [[b"}]),
    ("[[INLINE_IMAGE:a.png]] Caption", 5, 0, 1000, [I + "[[INLINE_IMAGE:a.png]] Caption"]),
    ("x [[INLINE_FOOTNOTE:1|n]]", 5, 0, 1000, [I + "x [[INLINE_FOOTNOTE:1|n]]"]),
    ("[[INLINE_FOOTNOTE:1  |  aa   bb]]", 5, 0, 1000,
     [{"type": "footnote", "marker": "1  ", "lines": ["aa bb"]}]),
    ("[[INLINE_FOOTNOTE:1|aa|bb]]", 5, 0, 1000, [{"type": "footnote", "marker": "1", "lines": ["aa|bb"]}]),
    ("[[INLINE_FOOTNOTE:|aa]]", 5, 0, 1000, [{"type": "footnote", "marker": "", "lines": ["aa"]}]),
    ("[[INLINE_FOOTNOTE:aa bb]]", 5, 0, 1000, [{"type": "footnote", "marker": "(*)", "lines": ["aa bb"]}]),
    ("[[INLINE_FOOTNOTE:]]", 5, 0, 1000, [{"type": "footnote", "marker": "(*)", "lines": []}]),
    # notes wrap 40 pixels narrower than text: 20 + 25 + 25 = 70 = 110 - 40
    ("aa bb cc\n[[INLINE_FOOTNOTE:*|aa bb cc]]", 5, 0, 110,
     [I + "aa bb cc", {"type": "footnote", "marker": "*", "lines": ["aa bb cc"]}]),
    ("aa bb cc\n[[INLINE_FOOTNOTE:*|aa bb cc]]", 5, 0, 109,
     [I + "aa bb cc", {"type": "footnote", "marker": "*", "lines": ["aa bb", "cc"]}]),
    # one- two- and four-byte strings keep their characters
    ("Tiếng Việt có dấu\n[[INLINE_IMAGE:ảnh.png]]", 5, 0, 10000,
     [I + "Tiếng Việt có dấu", {"type": "image", "src": "ảnh.png"}]),
    ("\U0001F600 smile \U0001F600x\n[[INLINE_FOOTNOTE:\U0001F4D6|n\U0001F600te]]", 5, 0, 10000,
     [I + "\U0001F600 smile \U0001F600x", {"type": "footnote", "marker": "\U0001F4D6", "lines": ["n\U0001F600te"]}]),
    ("caf\xe9 na\xefve", 5, 0, 10000, [I + "caf\xe9 na\xefve"]),
    # lines keep the narrowest form: an ASCII line cut from a wider text is ASCII
    ("ab\u010a\ncd ef \U0001F60A\ngh", 5, 0, 10000, [I + "ab\u010a", I + "cd ef \U0001F60A", I + "gh"]),
    ("abc d\u0a0a", 5, 0, 54, [I + "abc", "d\u0a0a"]),
]


@pytest.mark.parametrize("text,space,indent,max_w,expected", BREAK_CASES)
def test_line_items_and_their_key_order(text, space, indent, max_w, expected):
    got = fmt(text, space, indent, max_w)
    assert shapes(got) == shapes(expected)
    assert all(type(x) in (str, dict) for x in got)
    assert got == ref_lines(text, space, indent, max_w, ten_per_char)


def test_words_measured_once_each_in_reading_order_and_the_gap_read_at_every_fit_test():
    asked = []

    class Ctx:
        reads = 0

        @property
        def space_width(self):
            Ctx.reads += 1
            return 5

    def get_w(w):
        asked.append(w)
        return 20
    text = "one two three\n[[INLINE_FOOTNOTE:m|four five]]\n[[INLINE_IMAGE:six]]\nsix six"
    lines = pagewright.format_chapter_lines("T", text, Ctx(), None, None, 0, 60, get_w)
    assert asked == ["one", "two", "three", "four", "five", "six", "six"]
    # a fit test for every word that does not start a line: two, three | five | six
    assert Ctx.reads == 4
    assert lines == [I + "one two", "three", {"type": "footnote", "marker": "m", "lines": ["four", "five"]},
                     {"type": "image", "src": "six"}, I + "six six"]


@pytest.mark.parametrize("space,widths,expected", [
    # the runtime's own numbers: floats, and a bool gap (True + ...)
    (2.5, {"a": 47.5, "b": 50}, [I + "a b"]),
    (2.5, {"a": 47.5, "b": 50.5}, [I + "a", "b"]),
    (True, {"a": 49, "b": 50}, [I + "a b"]),
])
def test_widths_are_the_runtimes_numbers(space, widths, expected):
    assert fmt("a b", space, 0, 100, widths.__getitem__) == expected


@pytest.mark.parametrize("get_w,ctx,text,error", [
    (lambda w: 1 / 0, types.SimpleNamespace(space_width=5), "a", ZeroDivisionError),
    (lambda w: "wide", types.SimpleNamespace(space_width=5), "a", TypeError),
    (lambda w: 10, types.SimpleNamespace(space_width="5"), "a b", TypeError),
    (lambda w: 10, types.SimpleNamespace(), "a b", AttributeError),
    (lambda w: 10, types.SimpleNamespace(space_width=5), b"a b", TypeError),
    (lambda w: 10, types.SimpleNamespace(space_width=5), None, AttributeError),
])
def test_errors_reach_the_caller(get_w, ctx, text, error):
    with pytest.raises(error):
        pagewright.format_chapter_lines("T", text, ctx, {}, 0, 0, 100, get_w)


def test_a_lone_word_never_reads_the_gap():
    # no fit test happens, so a context without space_width is fine
    assert fmt("word", space=None) == [I + "word"]


def test_format_chapter_lines_parameters():
    kw = dict(title="T", text="a b", ctx=types.SimpleNamespace(space_width=5), char_widths={}, base_space_w=0,
              indent_width=0, max_line_width=100, get_word_w=len)
    assert pagewright.format_chapter_lines(**kw) == [I + "a b"]
    # title, char_widths and base_space_w change nothing
    assert pagewright.format_chapter_lines(**dict(kw, title=None, char_widths=None, base_space_w="x")) == [I + "a b"]
    with pytest.raises(TypeError):
        pagewright.format_chapter_lines(*list(kw.values())[:7])
    with pytest.raises(TypeError):
        pagewright.format_chapter_lines(*kw.values(), None)
    with pytest.raises(TypeError):
        pagewright.format_chapter_lines(**dict(kw, width=3))


# =====================================================================================
# Measuring with a real font

# The binding's own functions, for reference measurements the ledger does not see.
REAL_OPEN, REAL_CLOSE, REAL_SIZE = sdlttf.TTF_OpenFont, sdlttf.TTF_CloseFont, sdlttf.TTF_SizeUTF8


@pytest.fixture
def ref_font(ttf):
    opened = []

    def _open(path=DEJAVU_SANS, size=20):
        f = REAL_OPEN(os.fsencode(path), size)
        assert f
        opened.append(f)
        return f
    yield _open
    for f in opened:
        REAL_CLOSE(f)


def measure(font, text):
    w, h = ctypes.c_int(0), ctypes.c_int(0)
    REAL_SIZE(font, text.encode("utf-8", "replace"), ctypes.byref(w), ctypes.byref(h))
    return w.value


COMMON = ("".join(map(chr, range(32, 127))) +
          "àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ"
          "ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÈÉẺẼẸÊỀẾỂỄỆÌÍỈĨỊÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÙÚỦŨỤƯỪỨỬỮỰỲÝỶỸỴĐ“”‘’…—–·•«»")


def test_measuring_at_two_sizes_calls_the_binding_once_per_size(ledger, pass_args, ref_font):
    ctx = make_ctx("Quick brown fox, jumps — “over” the lazy dog.\nTiếng Việt")
    pagewright.recalculate_layout(ctx)
    assert ledger.opens == [(os.fsencode(DEJAVU_SANS), 20)]
    assert ledger.sizes == [c.encode() for c in COMMON] + [b" "]
    font20, widths20, base20 = ctx.font_cache[20]
    assert type(ctx.font_cache[20]) is tuple and type(widths20) is dict
    assert addr(ctx.font_medium) == addr(font20) != 0
    ref = ref_font(DEJAVU_SANS, 20)
    assert list(widths20) == list(COMMON)
    assert widths20 == {c: measure(ref, c) for c in COMMON}
    assert base20 == measure(ref, " ") and ctx.space_width == base20
    args = pass_args.last
    assert args["char_widths"] is widths20 and args["base_space_w"] == base20
    assert args["indent_width"] == 6 * ctx.space_width and args["max_line_width"] == 1024 - 40

    ledger.reset()
    pagewright.recalculate_layout(ctx)          # same size: nothing opened or measured
    assert (ledger.opens, ledger.sizes, ledger.closes) == ([], [], [])

    ctx.current_font_size = 28
    pagewright.recalculate_layout(ctx)
    assert ledger.opens == [(os.fsencode(DEJAVU_SANS), 28)] and len(ledger.sizes) == 241
    assert ledger.closes == []                  # the size-20 handle stays in the cache
    assert ctx.font_cache[28][1]["m"] > widths20["m"]
    assert addr(ctx.font_medium) == addr(ctx.font_cache[28][0])

    ledger.reset()
    ctx.current_font_size = 20
    pagewright.recalculate_layout(ctx)
    assert (ledger.opens, ledger.sizes, ledger.closes) == ([], [], [])
    assert addr(ctx.font_medium) == addr(font20)
    assert set(ledger.live) == held(ctx)


MIXED = ("Quick “brown” fox — Tiếng Việt, Ελλάδα λόγος Москва \u4e00\u4e8c \U0001F600 zero\u200bwidth "
         "lone\ud800 ﬁnal\n[[INLINE_FOOTNOTE:1|Øresund Łódź]]")


def cold_pass(text, pass_args, size=20):
    ctx = make_ctx(text, size=size)
    pagewright.recalculate_layout(ctx)
    return ctx, pass_args.last["get_word_w"]


def test_the_binding_own_function_measures_as_a_call_from_python_does(ttf, pass_args, monkeypatch):
    # The binding's own TTF_SizeUTF8 runs at its C entry; the same function wrapped in
    # Python is called from Python with bytes and references to ctypes cells.
    native, native_w = cold_pass(MIXED, pass_args)
    extra = "\u0915\u093f\u4e09\U0001F601"
    native_extra = [native_w(c) for c in extra]
    calls = []

    def wrapped(font, text, w, h):
        calls.append((type(text), type(w).__name__, type(h).__name__, text))
        return REAL_SIZE(font, text, w, h)
    monkeypatch.setattr(sdlttf, "TTF_SizeUTF8", wrapped)
    py, py_w = cold_pass(MIXED, pass_args)
    assert [py_w(c) for c in extra] == native_extra
    n_widths, p_widths = native.font_cache[20][1], py.font_cache[20][1]
    assert list(n_widths.items()) == list(p_widths.items())
    assert native.font_cache[20][2] == py.font_cache[20][2] and native.space_width == py.space_width
    assert native.reader_lines == py.reader_lines
    assert {c[:3] for c in calls} == {(bytes, "CArgObject", "CArgObject")}
    on_demand = [c[3] for c in calls[241:]]
    assert calls[240][3] == b" " and on_demand[-len(extra):] == [c.encode() for c in extra]
    assert b"?" in on_demand  # the lone surrogate goes to the font as "?"
    for entry in (native.font_cache, py.font_cache):
        for font, _, _ in entry.values():
            REAL_CLOSE(font)


def test_a_replaced_size_function_is_obeyed_through_its_cells(ttf, pass_args, monkeypatch):
    # It writes through the references it is given (here 6 + the length of the UTF-8);
    # one that fails writes nothing, and the measuring step reads its cell as the call
    # before left it, while a character measured on demand gets new cells.
    def by_length(font, text, w, h):
        if text in (b"b", "\u4e02".encode()):
            return -1
        w._obj.value, h._obj.value = 6 + len(text), 1
        return 0
    monkeypatch.setattr(sdlttf, "TTF_SizeUTF8", by_length)
    ctx, get_w = cold_pass("ab \u4e00", pass_args)
    widths = ctx.font_cache[20][1]
    assert (widths["a"], widths["b"], widths["c"], widths["ạ"], ctx.font_cache[20][2]) == (7, 7, 7, 9, 7)
    assert get_w("\u4e01") == 9
    assert get_w("\u4e02") == widths["m"] == 7  # measured 0: the width of "m"
    REAL_CLOSE(ctx.font_cache[20][0])


def open_fds():
    return len(os.listdir("/proc/self/fd"))


def test_the_font_opened_on_the_modules_stream_measures_as_the_file_opened_by_path(ttf, pass_args, monkeypatch):
    # The binding's own TTF_OpenFont: the module opens the file on its own stream
    # (TTF_OpenFontRW); the same function wrapped in Python is called by path.
    native, native_w = cold_pass(MIXED, pass_args)
    by_path = []

    def wrapped(path, size):
        by_path.append((path, size))
        return REAL_OPEN(path, size)
    monkeypatch.setattr(sdlttf, "TTF_OpenFont", wrapped)
    py, py_w = cold_pass(MIXED, pass_args)
    assert by_path == [(os.fsencode(DEJAVU_SANS), 20)]
    extra = "\u0915\u093f\u4e09\U0001F601"
    assert [native_w(c) for c in extra] == [py_w(c) for c in extra]
    assert list(native.font_cache[20][1].items()) == list(py.font_cache[20][1].items())
    assert (native.font_cache[20][2], native.space_width, native.line_height, native.reader_lines) == (
        py.font_cache[20][2], py.space_width, py.line_height, py.reader_lines)
    assert type(native.font_medium) is type(py.font_medium)
    for ctx in (native, py):
        REAL_CLOSE(ctx.font_cache[20][0])


def test_fonts_on_the_modules_stream_are_released_with_the_handle(ttf, pass_args):
    # Each size opens the file once; closing the handle closes the file with it, and a
    # size replaced in the cache is closed by the module the same way.
    ctx = make_ctx("A few words to measure.", size=12)
    pagewright.recalculate_layout(ctx)
    before = open_fds()
    for size in range(13, 40):
        ctx.current_font_size = size
        pagewright.recalculate_layout(ctx)
        assert open_fds() == before + size - 12
    for font, _, _ in ctx.font_cache.values():
        REAL_CLOSE(font)
    assert open_fds() == before - 1


@pytest.mark.parametrize("stream_open", ["replaced", "absent"])
def test_without_the_binding_own_stream_open_the_font_is_opened_by_path(ttf, pass_args, monkeypatch, stream_open):
    calls = []
    if stream_open == "replaced":
        monkeypatch.setattr(sdlttf, "TTF_OpenFontRW", lambda *a: calls.append(a))
    else:
        monkeypatch.delattr(sdlttf, "TTF_OpenFontRW")
    before = open_fds()
    ctx, _ = cold_pass("Some text.", pass_args)
    assert calls == [] and ctx.font_medium and open_fds() == before + 1
    REAL_CLOSE(ctx.font_cache[20][0])
    assert open_fds() == before


class StreamOpenLookedUpTwice:
    """The binding behind attribute access: TTF_OpenFontRW is the binding's own at the
    first lookup of each open and `then` at the next (raised when it is an exception)."""

    def __init__(self, then):
        self.then, self.lookups = then, 0

    def __getattr__(self, name):
        return getattr(sdlttf, name)

    @property
    def TTF_OpenFontRW(self):
        self.lookups += 1
        if self.lookups % 2:
            return sdlttf.TTF_OpenFontRW
        if isinstance(self.then, BaseException):
            raise self.then
        return self.then


@pytest.mark.parametrize("then", ["replaced", "raises"])
def test_a_stream_made_for_an_open_that_does_not_take_it_is_closed(ttf, monkeypatch, then):
    # The stream is made once the binding's own TTF_OpenFontRW is found; the lookup made
    # for the call finds something else: the stream is closed, not handed to it.
    calls = []
    binding = StreamOpenLookedUpTwice(RuntimeError("binding gone") if then == "raises" else calls.append)
    monkeypatch.setattr(pagewright, "sdlttf", binding)
    before = open_fds()
    ctx = make_ctx("Some text.")
    if then == "raises":
        with pytest.raises(RuntimeError, match="binding gone"):
            pagewright.recalculate_layout(ctx)
        assert binding.lookups == 2 and open_fds() == before
        return
    pagewright.recalculate_layout(ctx)
    # TTF_OpenFont took the file by path; nothing was called with the stream.
    assert calls == [] and binding.lookups == 2 and ctx.font_medium and open_fds() == before + 1
    REAL_CLOSE(ctx.font_cache[20][0])
    assert open_fds() == before


def test_a_reading_font_that_is_no_regular_file_falls_back_without_a_handle_left(ttf, pass_args, tmp_path):
    # A folder where the font should be: it is not opened on the module's stream, the
    # binding's TTF_OpenFont says it cannot be read, and the pass takes the application
    # font as for any reading font that fails.
    before = open_fds()
    ctx = make_ctx("Some text.", font=str(tmp_path))
    pagewright.recalculate_layout(ctx)
    assert ctx.font_medium and ctx.line_height > 0 and open_fds() == before + 1
    REAL_CLOSE(ctx.font_medium)
    assert open_fds() == before


@pytest.mark.parametrize("word,expected", [
    ("", 0),
    ("Việt", None),   # common characters only: the plain sum
    ("“m”…", None),
])
def test_word_width_of_common_characters(ledger, pass_args, word, expected):
    ctx = make_ctx("x")
    pagewright.recalculate_layout(ctx)
    get_w, widths = pass_args.last["get_word_w"], pass_args.last["char_widths"]
    ledger.reset()
    got = get_w(word)
    assert got == (expected if expected is not None else sum(widths[c] for c in word))
    assert get_w(word_str=word) == got and type(got) is int
    assert ledger.sizes == []


def test_characters_outside_the_set_are_measured_once_per_size(ledger, pass_args, ref_font):
    ctx = make_ctx("x")
    pagewright.recalculate_layout(ctx)
    get_w, widths = pass_args.last["get_word_w"], pass_args.last["char_widths"]
    ref = ref_font(DEJAVU_SANS, 20)
    ledger.reset()
    # U+4E00 and the emoji measure wide; the zero-width space measures 0 and gets "m"
    assert get_w("\u4e00a\U0001F600\u200b") == (measure(ref, "\u4e00") + widths["a"] + measure(ref, "\U0001F600")
                                               + widths["m"])
    assert ledger.sizes == ["\u4e00".encode(), "\U0001F600".encode(), "\u200b".encode()]
    assert widths["\u200b"] == widths["m"] and widths["\u4e00"] == measure(ref, "\u4e00")
    # a lone surrogate goes to the font as "?" and is kept under its own key
    assert get_w("\ud800") == measure(ref, "?") and widths["\ud800"] == measure(ref, "?")
    ledger.reset()
    assert get_w("\u4e00\u4e00") == 2 * widths["\u4e00"]
    assert ledger.sizes == []
    # the next pass at the same size keeps them
    pagewright.recalculate_layout(ctx)
    assert pass_args.last["get_word_w"]("\u4e00\u200b") == widths["\u4e00"] + widths["m"]
    assert ledger.sizes == []


def test_word_width_function_call_errors(pass_args, ledger):
    pagewright.recalculate_layout(make_ctx("x"))
    get_w = pass_args.last["get_word_w"]
    for bad in [(), ("a", "b")]:
        with pytest.raises(TypeError):
            get_w(*bad)
    with pytest.raises(TypeError):
        get_w(word="a")
    with pytest.raises(TypeError):
        get_w(3)


@pytest.mark.parametrize("entry,size,mult,space_width,word_w", [
    # width mapping without "m": on-demand zero widths fall back to half the size
    (({"a": 7}, 0), 30, 1.0, 10, None),          # base 0, no " " in the mapping: size // 3
    (({"a": 7, " ": 4}, 0), 30, 1.0, 4, None),   # base 0: the mapping's space
    (({"a": 7}, 1), 30, 1.5, 2, None),           # 1.5 truncates to 1, raised to 2
    (({"a": 7}, 9), 30, 1.25, 11, None),         # 11.25 -> 11
    (({"a": 7.5}, 9), 30, 1.0, 9, 7.5 + 7.5 + 15),   # a float width: the runtime's sum
])
def test_measured_entry_values(ledger, pass_args, entry, size, mult, space_width, word_w):
    ctx = make_ctx("aa", size=size)
    ctx.word_spacing_mult = mult
    font = sdlttf.TTF_OpenFont(os.fsencode(DEJAVU_SANS), size)
    widths, base = entry
    ctx.font_cache[size] = (font, widths, base)
    ledger.reset()
    pagewright.recalculate_layout(ctx)
    assert ledger.opens == [] and ctx.space_width == space_width
    assert addr(ctx.font_medium) == addr(font)
    get_w = pass_args.last["get_word_w"]
    assert get_w("a\u200ba") == (word_w if word_w is not None else 7 + size // 2 + 7)
    assert widths["\u200b"] == size // 2


def test_width_mapping_that_is_not_a_plain_dict(ledger, pass_args):
    class Widths(dict):
        pass
    ctx = make_ctx("ab ab ab")
    font = sdlttf.TTF_OpenFont(os.fsencode(DEJAVU_SANS), 20)
    ctx.font_cache[20] = (font, Widths(a=3, b=4, m=9), 5)
    pagewright.recalculate_layout(ctx)
    assert pass_args.last["get_word_w"]("ab\u200b") == 16
    assert ctx.reader_lines == [I + "ab ab ab"]


def test_unmeasured_entry_is_measured_with_a_new_handle_and_the_old_one_closed(ledger):
    ctx = make_ctx("x")
    pagewright._ensure_font_loaded(ctx)
    first, widths, base = ctx.font_cache[20]
    assert (widths, base) == ({}, 0) and addr(ctx.font_medium) == addr(first)
    ledger.reset()
    pagewright.recalculate_layout(ctx)
    assert len(ledger.opens) == 1 and len(ledger.sizes) == 241
    assert addr(ctx.font_cache[20][0]) != addr(first) and ledger.closes == [addr(first)]
    assert set(ledger.live) == held(ctx)


def test_reading_font_that_does_not_open_falls_back_to_the_application_font(ledger, tmp_path):
    ctx = make_ctx("x")
    ctx.reading_font_bytes = os.fsencode(str(tmp_path / "gone.ttf"))
    pagewright.recalculate_layout(ctx)
    import app_state
    assert ledger.opens == [(ctx.reading_font_bytes, 20), (os.fsencode(app_state.FONT_PATH), 20)]
    assert ctx.font_medium and addr(ctx.font_medium) == addr(ctx.font_cache[20][0])
    assert ctx.reader_lines == [I + "x"]


def test_no_font_at_all_stops_the_pass_before_measuring(ledger, monkeypatch, tmp_path):
    monkeypatch.setattr(pagewright, "FONT_PATH", str(tmp_path / "also-gone.ttf"))
    ctx = make_ctx("x")
    ctx.reading_font_bytes = os.fsencode(str(tmp_path / "gone.ttf"))
    ctx.reader_lines = ["      old"]
    with pytest.raises(RuntimeError, match="cannot open the reading font"):
        pagewright.recalculate_layout(ctx)
    assert len(ledger.opens) == 2 and ledger.sizes == []
    assert ctx.reader_lines == ["      old"] and ctx.font_cache == {}
    assert ctx.line_height == 30            # the metrics come first


def test_no_font_for_a_character_measured_on_demand(ledger, pass_args):
    ctx = make_ctx("x")
    pagewright.recalculate_layout(ctx)
    get_w = pass_args.last["get_word_w"]
    ctx.font_medium = None
    assert get_w("abc") > 0                 # the table serves these
    with pytest.raises(RuntimeError):
        get_w("\u4e00")
    assert ledger.misuse == []


# =====================================================================================
# The native path against the general path

SAME_TEXTS = [
    "The quick brown fox jumps over the lazy dog. " * 40,
    "Tiếng Việt có dấu, “ngoặc kép” — và… «guillemets»\n\n\tThụt lề\r\n" * 15,
    "漢字の文章とかなまじり\u3000全角空白 \U0001F600 emoji \U0001F4D6x\u200bzero-width " * 20,
    "a\n[[INLINE_IMAGE: img/one.png ]]\n[[INLINE_FOOTNOTE:12|" + "note words here " * 30 + "]]\n\n"
    "[[INLINE_FOOTNOTE:no bar " * 3 + "]]\n" + "supercalifragilisticexpialidocious " * 12,
    "",
    "\n\n \t \n",
    # code units that hold the byte of a line feed without being one
    "\u010aa \u0a0a\u010a\n\u0a0a \u010a\u2000b\n\n" * 30,
    "\U0001F60A x\u010a \U0001F60A\n\u0a0a\U0001F60A\n" * 30,
]


@pytest.fixture
def pass_fn(ledger, pass_args):
    """The word-width function of a real pass at size 20, with its pass's values."""
    ctx = make_ctx("x")
    pagewright.recalculate_layout(ctx)
    a = pass_args.last
    return ctx, a


@pytest.mark.parametrize("text", SAME_TEXTS, ids=range(len(SAME_TEXTS)))
@pytest.mark.parametrize("max_w", [100, 300, 984])
def test_native_path_gives_the_general_paths_lines(pass_fn, text, max_w):
    ctx, a = pass_fn
    own = a["get_word_w"]
    general_calls = []

    def through_python(w):
        general_calls.append(w)
        return own(w)
    args = (a["title"], text, ctx, a["char_widths"], a["base_space_w"], a["indent_width"], max_w)
    native = pagewright.format_chapter_lines(*args, own)
    general = pagewright.format_chapter_lines(*args, through_python)
    assert shapes(native) == shapes(general)
    ref_calls = []
    assert native == ref_lines(text, ctx.space_width, a["indent_width"], max_w,
                               lambda w: ref_calls.append(w) or own(w))
    assert general_calls == ref_calls


@pytest.mark.parametrize("change", ["float space", "float indent", "big max", "bool space"])
def test_own_function_with_other_numbers_takes_the_general_steps(pass_fn, change):
    ctx, a = pass_fn
    own = a["get_word_w"]
    text = SAME_TEXTS[0] + "\n" + SAME_TEXTS[3]
    indent, max_w = a["indent_width"], 300
    if change == "float space":
        ctx.space_width = 6.5
    elif change == "float indent":
        indent = 36.0
    elif change == "big max":
        max_w = 1 << 70
    else:
        ctx.space_width = True
    got = pagewright.format_chapter_lines("T", text, ctx, {}, 0, indent, max_w, own)
    assert got == ref_lines(text, ctx.space_width, indent, max_w, own)


@pytest.mark.parametrize("space", [-7, 0, 1, 1 << 29, 1 << 40])
@pytest.mark.parametrize("indent,max_w", [(36, 300), (-100, 300), (1 << 59, 984), (0, 1 << 62), (0, -5)])
def test_native_path_with_gaps_and_limits_far_from_the_usual(pass_fn, space, indent, max_w):
    # lines of words one space apart are filled from the scan's slots only while the
    # sums stay small; both ways must give the oracle's lines
    ctx, a = pass_fn
    own = a["get_word_w"]
    ctx.space_width = space
    text = SAME_TEXTS[0] + "\n" + "two  spaces apart\there " * 20 + "\n" + SAME_TEXTS[1]
    got = pagewright.format_chapter_lines("T", text, ctx, {}, 0, indent, max_w, own)
    assert got == ref_lines(text, space, indent, max_w, own)


def test_widths_of_every_size_sum_exactly_on_the_native_path(ledger, pass_args):
    # widths the host may hold: negative, zero, the largest that packs and larger ones
    text = SAME_TEXTS[0] + "\n" + SAME_TEXTS[1] + SAME_TEXTS[3]
    ctx = make_ctx(text)
    pagewright.recalculate_layout(ctx)
    widths = ctx.font_cache[ctx.current_font_size][1]
    widths.update({"o": -7, "e": 0, "q": (1 << 30) - 1, "x": 1 << 30, "ệ": (1 << 31) - 1, "t": 1 << 28})
    pagewright.recalculate_layout(ctx)
    a = pass_args.last
    assert ctx.reader_lines == ref_lines(text, ctx.space_width, a["indent_width"], a["max_line_width"],
                                         lambda w: sum(widths[c] for c in w))


def test_native_path_measures_new_characters_like_the_general_path(ledger, pass_args):
    text = SAME_TEXTS[2]
    results = []
    for wrap in (False, True):
        ctx = make_ctx("x")
        pagewright.recalculate_layout(ctx)
        a = pass_args.last
        fn = a["get_word_w"]
        ledger.reset()
        lines = pagewright.format_chapter_lines("T", text, ctx, {}, 0, 0, 200,
                                                (lambda w, f=fn: f(w)) if wrap else fn)
        results.append((lines, dict(a["char_widths"]), sorted(ledger.sizes)))
        ledger.close_all()
    assert results[0] == results[1]
    assert len(results[0][2]) == len(set(results[0][2]))   # each new character once


# =====================================================================================
# The layout pass

@pytest.mark.parametrize("size,spacing,view,margin,line_h,per_page,max_w", [
    (28, 1.5, (1024, 768), 20, 42, 15, 984),
    (10, 1.5, (1024, 768), 20, 16, 41, 984),
    (20, 1.0, (300, 105), 60, 20, 1, 180),
    (20, 1.0, (200, 50), 60, 20, 1, 100),
    (20, 1.29, (768, 1024), 0, 25, 36, 768),
])
def test_metrics_and_the_values_handed_to_the_breaker(ledger, pass_args, size, spacing, view, margin, line_h,
                                                      per_page, max_w):
    ctx = make_ctx("word", size=size, view=view)
    ctx.line_spacing_mult, ctx.margin_side = spacing, margin
    assert pagewright.recalculate_layout(ctx) is None
    assert (ctx.line_height, ctx.lines_per_page, ctx.page_items_drawn) == (line_h, per_page, per_page)
    a = pass_args.last
    assert (a["indent_width"], a["max_line_width"]) == (6 * ctx.space_width, max_w)
    assert a["ctx"] is ctx and a["title"] == "Chapter" and a["text"] == "word"


def test_only_metrics_measures_nothing_and_clamps_the_position(ledger, pass_args):
    ctx = make_ctx("x", view=(1024, 768))
    ctx.space_width = 99
    del ctx.chapter_offsets
    pagewright.recalculate_layout(ctx, True)
    assert (ctx.line_height, ctx.lines_per_page) == (30, 22)
    assert ctx.space_width == 99 and not hasattr(ctx, "chapter_offsets")
    assert (ledger.opens, pass_args.calls, ctx.font_cache) == ([], [], {})
    ctx.reader_lines, ctx.reader_scroll_y = ["      a"] * 30, 25
    pagewright.recalculate_layout(ctx, only_metrics=1)
    assert ctx.reader_scroll_y == 8
    ctx.view = (1024, 2000)
    pagewright.recalculate_layout(ctx, only_metrics="yes")
    assert ctx.reader_scroll_y == 0


def test_no_chapters_gives_empty_lines_and_keeps_position_and_font(ledger):
    ctx = make_ctx(chapters=[])
    ctx.reader_scroll_y = 7
    pagewright.recalculate_layout(ctx)
    assert (ctx.reader_lines, ctx.chapter_offsets, ctx.reader_scroll_y) == ([], [], 7)
    assert ledger.opens == [] and ctx.font_medium is None


@pytest.mark.parametrize("idx,expected", [(7, 2), (-4, 0), (1, 1)])
def test_chapter_list_and_index(ledger, idx, expected):
    ctx = make_ctx(chapters=[("A", "alpha"), ["B", "beta"], ("C", "gamma")])
    ctx.current_ch_idx = idx
    pagewright.recalculate_layout(ctx)
    assert ctx.chapter_offsets == [("A", 0), ("B", 1), ("C", 2)]
    assert ctx.current_ch_idx == expected
    assert ctx.reader_lines == [I + ["alpha", "beta", "gamma"][expected]]


@pytest.mark.parametrize("view,chapters,error", [
    ((1024, 768, 1), [("A", "a")], ValueError),
    ((1024,), [("A", "a")], ValueError),
    ((1024, 768), [("A", "a"), ("B", "b", "c")], ValueError),
])
def test_bad_view_size_or_chapter_entry(ledger, view, chapters, error):
    ctx = make_ctx(chapters=chapters, view=view)
    with pytest.raises(error):
        pagewright.recalculate_layout(ctx)


def test_recalculate_layout_parameters(ledger):
    ctx = make_ctx("a")
    pagewright.recalculate_layout(ctx=ctx, only_metrics=False, preserve_anchor=False)
    assert ctx.reader_lines == [I + "a"]
    with pytest.raises(TypeError):
        pagewright.recalculate_layout()
    with pytest.raises(TypeError):
        pagewright.recalculate_layout(ctx, False, True, None)
    with pytest.raises(TypeError):
        pagewright.recalculate_layout(ctx, keep=True)


# --- chapter contents: lazy chapters are read once -----------------------------------

class Counting:
    def __init__(self, text):
        self.text, self.calls = text, 0

    def __call__(self):
        self.calls += 1
        return self.text


def test_lazy_chapter_is_read_once_and_its_footnotes_processed(ledger, monkeypatch):
    seen = []
    real = pagewright.process_inline_footnotes
    monkeypatch.setattr(pagewright, "process_inline_footnotes", lambda t: seen.append(t) or real(t))
    loader = Counting("Body with note{{FOOTNOTE:1|the note}} here.")
    ctx = make_ctx(chapters=[("One", parsers.Chapter("One", loader=loader, item_path="x.xhtml")), ("Two", "b")])
    pagewright.recalculate_layout(ctx)
    assert loader.calls == 1 and seen == [loader.text]
    assert ctx.raw_chapters[0] == ("One", "Body with note1 here.\n[[INLINE_FOOTNOTE:1|the note]]")
    assert type(ctx.raw_chapters[0]) is tuple
    assert ctx.reader_lines == [I + "Body with note1 here.", {"type": "footnote", "marker": "1", "lines": ["the note"]}]
    for _ in range(2):
        pagewright.recalculate_layout(ctx)
    assert loader.calls == 1 and len(seen) == 1


def test_lazy_chapter_from_a_real_epub(ledger, tmp_path, monkeypatch):
    from pagewright_book_util import make_epub
    path = make_epub(tmp_path / "b.epub", [("One", "<p>First paragraph.</p><p>Second one.</p>")])
    import zipfile
    opened = []
    real_zip = zipfile.ZipFile
    monkeypatch.setattr(zipfile, "ZipFile", lambda *a, **k: opened.append(a) or real_zip(*a, **k))
    lazy = parsers.Chapter("One", loader=pagewright._make_epub_chapter_loader(path, "OEBPS/Text/ch000.xhtml"),
                           item_path="OEBPS/Text/ch000.xhtml")
    ctx = make_ctx(chapters=[("One", lazy)])
    pagewright.recalculate_layout(ctx)
    reads = len(opened)
    assert reads >= 1
    assert [x for x in ctx.reader_lines if x] == [I + "First paragraph.", I + "Second one."]
    pagewright.recalculate_layout(ctx)
    assert len(opened) == reads and isinstance(ctx.raw_chapters[0][1], str)


def test_other_chapter_contents(ledger, monkeypatch):
    seen = []
    monkeypatch.setattr(pagewright, "process_inline_footnotes", lambda t: seen.append(t) or t.upper())
    fn = Counting("called text")
    ctx = make_ctx(chapters=[("S", "plain {{FOOTNOTE:1|n}}"), ("F", fn), ("N", 42)])
    pagewright.recalculate_layout(ctx)            # a string goes in as it is
    assert ctx.reader_lines == [I + "plain {{FOOTNOTE:1|n}}"] and seen == []
    ctx.current_ch_idx = 1
    pagewright.recalculate_layout(ctx)
    pagewright.recalculate_layout(ctx)
    assert fn.calls == 1 and ctx.raw_chapters[1] == ("F", "CALLED TEXT")
    ctx.current_ch_idx = 2
    pagewright.recalculate_layout(ctx)
    assert ctx.reader_lines == [I + "42"] and ctx.raw_chapters[2] == ("N", 42)


def test_a_failing_loader_leaves_lines_and_position(ledger):
    def boom():
        raise OSError("gone")
    ctx = make_ctx(chapters=[("L", parsers.Chapter("L", loader=boom))])
    ctx.reader_lines, ctx.reader_scroll_y = ["old"], 0
    with pytest.raises(OSError):
        pagewright.recalculate_layout(ctx)
    assert ctx.reader_lines == ["old"] and ctx.chapter_offsets == [("L", 0)]


# =====================================================================================
# The book font

def record(path):
    return {"filename": os.path.basename(path), "name": os.path.basename(path), "path": path}


@pytest.fixture
def catalogue():
    return [record(DEJAVU_SANS), record(DEJAVU_SERIF), record(DEJAVU_MONO)]


def font_ctx(catalogue, size=20):
    ctx = make_ctx("Some words to lay out.", size=size)
    del ctx.reading_font_bytes
    ctx.available_fonts = catalogue
    return ctx


class FakeTypecase(types.ModuleType):
    def __init__(self, fonts):
        super().__init__("typecase")
        self.fonts, self.calls = fonts, []

    def scan_fonts(self, *a):
        self.calls.append(("scan_fonts",) + a)
        return list(self.fonts)

    def resolve_font(self, *a):
        self.calls.append(("resolve_font",) + a)
        return REAL_TYPECASE.resolve_font(*a)


def test_typecase_is_loaded_by_name_and_scanned_only_while_the_catalogue_is_empty(ledger, monkeypatch):
    fake = FakeTypecase([])
    monkeypatch.setitem(sys.modules, "typecase", fake)
    ctx = make_ctx("x")
    del ctx.reading_font_bytes, ctx.current_font_file
    pagewright.apply_book_font(ctx, "DejaVuSans.ttf")
    pagewright.apply_book_font(ctx, font_file="DejaVuSans.ttf")
    assert fake.calls == [("scan_fonts", pagewright.APP_DIR), ("resolve_font", [], "DejaVuSans.ttf")] * 2
    assert ctx.available_fonts == [] and not hasattr(ctx, "current_font_file") and ledger.opens == []
    fake.fonts = [record(DEJAVU_SERIF)]
    fake.calls.clear()
    pagewright.apply_book_font(ctx, "")
    pagewright.apply_book_font(ctx, "")
    assert [c[0] for c in fake.calls] == ["scan_fonts", "resolve_font", "resolve_font"]
    assert (ctx.current_font_idx, ctx.current_font_file) == (0, "DejaVuSerif.ttf")
    assert ledger.opens == [(os.fsencode(DEJAVU_SERIF), 20)]


def test_apply_book_font_parameters(ledger, catalogue):
    ctx = font_ctx(catalogue)
    with pytest.raises(TypeError):
        pagewright.apply_book_font(ctx)
    with pytest.raises(TypeError):
        pagewright.apply_book_font(ctx, "a", "b")
    with pytest.raises(TypeError):
        pagewright._ensure_font_loaded()
    assert pagewright.apply_book_font(ctx=ctx, font_file="dejavuserif.TTF") is None
    assert (ctx.current_font_idx, ctx.current_font_file) == (1, "DejaVuSerif.ttf")
    assert ctx.reading_font_bytes == os.fsencode(DEJAVU_SERIF)


def test_changing_fonts_closes_every_cached_handle_and_leaks_none(ledger, catalogue):
    ctx = font_ctx(catalogue)
    pagewright.apply_book_font(ctx, "DejaVuSans.ttf")
    applied = ctx.font_medium
    assert applied and ctx.font_cache == {}
    for size in (20, 24, 28):
        ctx.current_font_size = size
        pagewright.recalculate_layout(ctx)
        assert set(ledger.live) == held(ctx)           # the applied handle was closed when replaced
    assert addr(applied) in ledger.closes and len(ctx.font_cache) == 3

    ledger.reset()
    pagewright.apply_book_font(ctx, "DejaVuSans.ttf")  # same file: nothing happens
    assert (ledger.opens, ledger.closes, len(ctx.font_cache)) == ([], [], 3)

    cached = {addr(e[0]) for e in ctx.font_cache.values()}
    pagewright.apply_book_font(ctx, "DejaVuSerif.ttf")
    assert set(ledger.closes) == cached and len(ledger.closes) == 3
    assert ctx.font_cache == {} and ledger.opens == [(os.fsencode(DEJAVU_SERIF), 28)]
    assert set(ledger.live) == held(ctx) == {addr(ctx.font_medium)}

    ctx.current_font_size = 20
    pagewright._ensure_font_loaded(ctx)                # replaces the applied handle
    pagewright.recalculate_layout(ctx)                 # replaces the unmeasured entry's
    pagewright.apply_book_font(ctx, "DejaVuSansMono.ttf")
    pagewright.recalculate_layout(ctx)
    assert set(ledger.live) == held(ctx) and len(ledger.live) == 1   # (no double close: the ledger checks)


def test_a_failing_open_never_leaves_a_closed_handle_in_font_medium(ledger, catalogue):
    ctx = font_ctx(catalogue)
    pagewright.apply_book_font(ctx, "DejaVuSans.ttf")
    pagewright.recalculate_layout(ctx)
    ledger.fail_open = MemoryError("no memory for the font")
    with pytest.raises(MemoryError):
        pagewright.apply_book_font(ctx, "DejaVuSerif.ttf")
    assert ctx.font_medium is None and ctx.font_cache == {} and ledger.live == {}
    assert ctx.reading_font_bytes == os.fsencode(DEJAVU_SERIF)


def test_font_file_name_that_is_not_utf8(ledger, tmp_path):
    raw = os.path.join(os.fsencode(str(tmp_path)), b"caf\xe9-\xff.ttf")
    with open(raw, "wb") as f, open(DEJAVU_SERIF, "rb") as src:
        f.write(src.read())
    path = os.fsdecode(raw)
    ctx = font_ctx([record(DEJAVU_SANS), record(path)])
    pagewright.apply_book_font(ctx, os.path.basename(path))
    assert ctx.reading_font_bytes == raw and ctx.current_font_idx == 1
    assert ledger.opens == [(raw, 20)] and ctx.font_medium
    pagewright.recalculate_layout(ctx)
    assert ledger.opens[-1] == (raw, 20) and ctx.reader_lines == [I + "Some words to lay out."]


def test_unreadable_chosen_font_opens_the_application_font(ledger, tmp_path):
    bad = tmp_path / "Broken.ttf"
    bad.write_bytes(b"not a font")
    import app_state
    ctx = font_ctx([record(str(bad)), record(DEJAVU_SANS)])
    pagewright.apply_book_font(ctx, "Broken.ttf")
    assert ledger.opens == [(os.fsencode(str(bad)), 20), (os.fsencode(app_state.FONT_PATH), 20)]
    assert ctx.font_medium and ctx.current_font_file == "Broken.ttf"
    assert ctx.reading_font_bytes == os.fsencode(str(bad))


def test_ensure_font_loaded(ledger):
    ctx = make_ctx("x")
    ctx.font_medium = None
    pagewright._ensure_font_loaded(ctx=ctx)
    font, widths, base = ctx.font_cache[20]
    assert ledger.opens == [(os.fsencode(DEJAVU_SANS), 20)] and (widths, base) == ({}, 0)
    assert addr(ctx.font_medium) == addr(font)
    ledger.reset()
    pagewright._ensure_font_loaded(ctx)                 # an entry, measured or not: nothing opened
    assert ledger.opens == [] and ledger.closes == []
    ctx.current_font_size = 24
    pagewright._ensure_font_loaded(ctx)
    assert len(ctx.font_cache) == 2 and ledger.closes == []   # the size-20 handle stays cached
    assert set(ledger.live) == held(ctx)


def test_ensure_font_loaded_with_no_font_enters_the_null_handle(ledger, monkeypatch, tmp_path):
    monkeypatch.setattr(pagewright, "FONT_PATH", str(tmp_path / "none.ttf"))
    ctx = make_ctx("x")
    ctx.reading_font_bytes = os.fsencode(str(tmp_path / "gone.ttf"))
    pagewright._ensure_font_loaded(ctx)
    assert len(ledger.opens) == 2 and not ctx.font_medium and not ctx.font_cache[20][0]
    with pytest.raises(RuntimeError):
        pagewright.recalculate_layout(ctx)
    assert ledger.sizes == []


# =====================================================================================
# The reading position across relayouts

def is_text(x):
    return isinstance(x, str) and bool(x.split())


def ref_anchor_target(old, scroll, new):
    """Capture from the old lines at `scroll`, then the line the restore finds in the new
    ones (before clamping): the phrase counts from words_before - 80 words on."""
    before = sum(len(x.split()) for x in old[:scroll] if is_text(x))
    kind, val, words = "text", "", []
    for x in old[scroll:]:
        if isinstance(x, dict):
            kind = x.get("type", "dict")
            val = x.get("src") or x.get("marker") or ""
            break
        if is_text(x):
            words = x.split()[:4]
            val = " ".join(words)
            break
    if kind != "text" and val:
        for i, x in enumerate(new):
            if isinstance(x, dict) and x.get("type", "dict") == kind and (x.get("src") or x.get("marker") or "") == val:
                return i
        return 0
    accum, by_phrase, by_count = 0, None, None
    for i, x in enumerate(new):
        if not is_text(x):
            continue
        iw = x.split()
        s = " ".join(iw)
        if words and accum >= before - 80:
            if (val and val in s) or (len(words) > 1 and " ".join(words[:2]) in s):
                by_phrase = i
        if by_count is None and accum + len(iw) >= before:
            by_count = i
        accum += len(iw)
        if by_phrase is not None:
            break
        if by_count is not None and accum > before + 80:
            break
    return by_phrase if by_phrase is not None else by_count if by_count is not None else 0


def clamp(ctx, target):
    return max(0, min(target, max(0, len(ctx.reader_lines) - ctx.lines_per_page)))


SYLL = ["ka", "lo", "mi", "ren", "tu", "sha", "vo", "qui", "ber", "ny"]


def long_chapter(paras=60, per_para=45):
    n = 0
    out = []
    for p in range(paras):
        words = []
        for _ in range(per_para + (p * 7) % 13):
            words.append(SYLL[n % 10] + SYLL[(n // 10) % 10] + str(n))
            n += 1
        out.append(" ".join(words))
        if p % 9 == 4:
            out.append("[[INLINE_IMAGE:img/p%d.png]]" % p)
        if p % 11 == 6:
            out.append("[[INLINE_FOOTNOTE:%d|a note on paragraph %d]]" % (p, p))
        if p % 5 == 0:
            out.append("")
    return "\n".join(out)


def change(ctx, what):
    if what == "bigger":
        ctx.current_font_size = 30
    elif what == "smaller":
        ctx.current_font_size = 14
    elif what == "rotated":
        ctx.reader_rotation_idx = 1
    elif what == "wider margin":
        ctx.margin_side = 120
    elif what == "word spacing":
        ctx.word_spacing_mult = 2.0


@pytest.mark.parametrize("what", ["bigger", "smaller", "rotated", "wider margin", "word spacing"])
@pytest.mark.parametrize("where", [0.1, 0.37, 0.5, 0.83, 0.999])
def test_position_kept_across_real_relayouts(ledger, what, where):
    ctx = make_ctx(long_chapter())
    pagewright.recalculate_layout(ctx)
    old = list(ctx.reader_lines)
    scroll = int(len(old) * where)
    ctx.reader_scroll_y = scroll
    change(ctx, what)
    pagewright.recalculate_layout(ctx)
    new = ctx.reader_lines
    assert ctx.reader_scroll_y == clamp(ctx, ref_anchor_target(old, scroll, new))
    # what a reader sees: the first thing shown before is on the first page shown after
    first = next(x for x in old[scroll:] if x)
    page = new[ctx.reader_scroll_y:ctx.reader_scroll_y + ctx.lines_per_page]
    if isinstance(first, dict):
        assert first in page
    else:
        assert any(isinstance(x, str) and first.split()[0] in x.split() for x in page)


@pytest.mark.parametrize("what", ["bigger", "smaller", "wider margin", "word spacing", None])
def test_a_relayout_gives_the_lines_a_first_layout_gives(ledger, what):
    """Lines that come out as the pass before made them are those strings again; every
    other line is new, and the whole list is what a fresh context lays out."""
    ctx = make_ctx(long_chapter())
    pagewright.recalculate_layout(ctx)
    before = list(ctx.reader_lines)
    if what:
        change(ctx, what)
    pagewright.recalculate_layout(ctx)
    fresh = make_ctx(long_chapter())
    if what:
        change(fresh, what)
    pagewright.recalculate_layout(fresh)
    assert ctx.reader_lines == fresh.reader_lines
    if what is None:
        assert all(a is b for a, b in zip(before, ctx.reader_lines) if isinstance(a, str))
        assert all(a is not b for a, b in zip(before, ctx.reader_lines) if isinstance(a, dict))


def test_lines_replaced_after_a_pass_are_counted_again(ledger):
    ctx = make_ctx(long_chapter())
    pagewright.recalculate_layout(ctx)
    lines = ctx.reader_lines
    for i in range(0, len(lines) // 2, 3):
        if isinstance(lines[i], str):
            lines[i] = lines[i] + " more words here"
    old = list(lines)
    scroll = len(old) // 2
    ctx.reader_scroll_y = scroll
    change(ctx, "bigger")
    pagewright.recalculate_layout(ctx)
    assert ctx.reader_scroll_y == clamp(ctx, ref_anchor_target(old, scroll, ctx.reader_lines))


@pytest.mark.parametrize("gap,lands_on", [(300, "later"), (60, "earlier")])
def test_a_phrase_far_before_the_counted_place_is_not_taken(ledger, gap, lands_on):
    filler = " ".join("f%d" % i for i in range(gap))
    text = "\n".join(["alpha beta gamma delta one two", filler, "alpha beta gamma delta three four " + filler])
    ctx = make_ctx(text)
    pagewright.recalculate_layout(ctx)
    starts = [i for i, x in enumerate(ctx.reader_lines) if isinstance(x, str) and x.startswith(I + "alpha")]
    ctx.reader_scroll_y = starts[1]
    ctx.current_font_size = 26
    pagewright.recalculate_layout(ctx, preserve_anchor=True)
    starts = [i for i, x in enumerate(ctx.reader_lines) if isinstance(x, str) and x.startswith(I + "alpha")]
    want = starts[1] if lands_on == "later" else starts[0]
    assert ctx.reader_scroll_y == clamp(ctx, want)
    assert ctx.reader_scroll_y == want > 0 or lands_on == "earlier"


def test_phrase_split_by_the_new_breaks_is_found_by_its_first_two_words(ledger):
    # old lines as another layout gave them: three words before the phrase's line
    ctx = make_ctx("zz\n" * 40 + "zz zz zz alpha beta\ngamma delta epsilon" + "\n" * 40, view=(1024, 768))
    ctx.reader_lines = [I + "zz"] * 3 + ["alpha beta gamma delta epsilon"] + [""] * 40
    ctx.reader_scroll_y = 3
    pagewright.recalculate_layout(ctx)
    assert ctx.reader_lines[40:42] == [I + "zz zz zz alpha beta", I + "gamma delta epsilon"]
    assert ctx.reader_scroll_y == 40        # the count alone would give line 2


@pytest.mark.parametrize("old,scroll,new_text,expected", [
    # an image item reached first, past blank lines
    (["      a", "", "", {"type": "image", "src": "p.png"}] + ["      b"] * 50, 1,
     "a\n" * 10 + "[[INLINE_IMAGE:p.png]]\n" + "b\n" * 50, 10),
    # two notes with one marker: the first of the new lines is taken
    ([{"type": "footnote", "marker": "1", "lines": ["x"]}, "      b", {"type": "footnote", "marker": "1", "lines": []}]
     + ["      c"] * 50, 2, "b\n[[INLINE_FOOTNOTE:1|x]]\nb\n[[INLINE_FOOTNOTE:1|]]\n" + "c\n" * 50, 1),
    # the item is gone: the chapter's first line, not the counted place
    (["      a"] * 5 + [{"type": "image", "src": "gone.png"}] + ["      b"] * 50, 5, "a\n" * 60, 0),
    # a mapping without a type and with no value: a text anchor with no words, by count
    (["      a b"] * 5 + [{"src": ""}] + ["      c"] * 50, 5, "a b\n" * 60, 4),
    # nothing but blank lines after the position: counted, no phrase
    (["      a b c"] * 6 + [""] * 3, 6, "a b c\n" * 60, 5),
    # a phrase not found and more words before it than the chapter has
    (["      p q r s t"] * 400, 300, "short chapter\n" * 60, 0),
    # found at the end: pulled back to a full last page
    (["      a"] * 10 + ["      zed"], 10, "a\n" * 60 + "zed", 61 - 22),
])
def test_item_and_text_anchors(ledger, old, scroll, new_text, expected):
    ctx = make_ctx(new_text, view=(1024, 768))
    ctx.reader_lines, ctx.reader_scroll_y = old, scroll
    pagewright.recalculate_layout(ctx)
    assert ctx.lines_per_page == 22
    assert ctx.reader_scroll_y == expected == clamp(ctx, ref_anchor_target(old, scroll, ctx.reader_lines))


def _widen_first_lines(lines):
    for i in range(100):
        lines[i] = lines[i] + " d e f"
    return lines


@pytest.mark.parametrize("rewrite", [
    lambda lines: lines,
    _widen_first_lines,                                  # other strings in place
    lambda lines: lines.__setitem__(slice(0, 0), [I + "x y z w"] * 40) or lines,  # items moved
    lambda lines: [x + " extra" if x else x for x in lines],                     # another list
], ids=["as built", "replaced in place", "inserted", "new list"])
def test_restore_counts_the_lines_the_chapter_ends_up_with(ledger, monkeypatch, rewrite):
    # the phrase is nowhere in the new lines, so the word count alone places the reader
    real = pagewright.format_chapter_lines
    monkeypatch.setattr(pagewright, "format_chapter_lines", lambda *a: rewrite(real(*a)))
    ctx = make_ctx("a b c\n" * 600, view=(1024, 768))
    old = [I + "p q r s t"] * 400
    ctx.reader_lines, ctx.reader_scroll_y = list(old), 300
    pagewright.recalculate_layout(ctx)
    assert ctx.reader_scroll_y == clamp(ctx, ref_anchor_target(old, 300, ctx.reader_lines)) > 0


@pytest.mark.parametrize("scroll,preserve,expected", [
    (0, True, 0),           # position 0 takes no anchor
    (30, False, 30),        # no anchor: the number is kept, clamped
    (500, False, 122 - 22),
    (-3, True, 0),
])
def test_without_an_anchor_the_position_is_clamped(ledger, scroll, preserve, expected):
    ctx = make_ctx("zz\n" * 20 + "target words here\n" + "a\n" * 100, view=(1024, 768))
    ctx.reader_lines = ["      target words here"] * 200
    ctx.reader_scroll_y = scroll
    pagewright.recalculate_layout(ctx, False, preserve)
    assert ctx.reader_scroll_y == expected


def test_a_measuring_step_that_lays_out_again_leaves_the_outer_lines_intact(ledger, pass_args):
    """Measuring a new character runs host code; if that code lays out another, longer
    text with the same word-width function, the outer paragraph's words stay its own."""
    ctx = make_ctx("x")
    pagewright.recalculate_layout(ctx)
    a = pass_args.last
    own = a["get_word_w"]
    real_font = ctx.font_medium

    def fmt(text, max_w=300):
        return pagewright.format_chapter_lines(a["title"], text, ctx, a["char_widths"], a["base_space_w"],
                                               a["indent_width"], max_w, own)

    fmt("aa bb")                      # a and b measured
    inside = []

    class ReenteringFont:
        _as_parameter_ = real_font    # the binding still gets the real font

        def __bool__(self):
            if not inside:
                inside.append(True)
                fmt("ab " * 200000)  # grows the scan's buffers
            return True

    text = "a a a \u0436 aaa bbbb a a a b b ab ba"
    ctx.font_medium = ReenteringFont()
    try:
        out = fmt(text, 60)
    finally:
        ctx.font_medium = real_font
    assert inside
    assert out == fmt(text, 60)       # the same lines once every character is known
    assert " ".join(x for x in out if isinstance(x, str)).split() == text.split()
