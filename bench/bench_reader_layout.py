"""Text reader layout figures: a full layout pass over a 100,000-word chapter at a size
already measured (warm) and at a new size (cold), line breaking with a Python word-width
callable against the pass's own native function, and a plain Python version of the same
steps for comparison."""
import contextlib
import ctypes
import os
import random
import sys
import tempfile
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("QUILLBOX_ROOT", tempfile.mkdtemp(prefix="quillbox-bench-"))

import sdl2  # noqa: E402
from sdl2 import sdlttf  # noqa: E402

import context  # noqa: E402
import pagewright  # noqa: E402
import parsers  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = 100_000


def vocabulary(n=20_000, seed=7):
    """Made-up words with a book's spread of lengths, some with Vietnamese letters,
    punctuation and typographic quotes."""
    rnd = random.Random(seed)
    letters = "etaoinshrdlucmfwypvbgkjqxz"
    accents = "àáảãạăằắâầấèéẻêềếìíòóỏôồốơờớùúủưừứỳýđ"
    words = []
    for i in range(n):
        length = min(14, max(1, int(rnd.gammavariate(2.2, 2.2))))
        w = "".join(rnd.choice(letters[:8 + i % 18]) for _ in range(length))
        if i % 9 == 0:
            w = w[:-1] + rnd.choice(accents)
        if i % 23 == 0:
            w = "“" + w + "”"
        words.append(w)
    return words


# Vietnamese words and others with letters outside the common character set.
VIET = ("người được những trong không đã của một cũng nhưng với này thì đến nước chúng tôi đường "
        "thế giới học sinh phải ở việt nam tiếng nói chữ quốc ngữ hồi ức bệnh viện điện thoại "
        "nghiệp đoàn thuyền trưởng ướt sũng ừ ệ ư đ ơ ỡ ữ ự ằ ẵ ặ ẩ ẫ ậ ể ễ ỉ ị ổ ỗ ộ ở ợ ủ ũ ụ").split()
OTHER = ("Ω Ωmega Łódź Łukasz straße Ελλάδα λόγος Москва пожалуйста ﬁnal naïve Ærø Øresund "
         "ŠKODA Žižek ğüşçö İstanbul Çağ Ŵales ĳssel ŉ ſ ǅ ȘȚ µ").split()


def mixed_vocabulary(n=20_000, seed=11):
    """The book vocabulary with a third of its words Vietnamese and one in twelve from
    other scripts: the letters outside the common set are in most lines."""
    words = vocabulary(n, seed)
    rnd = random.Random(seed)
    for i in range(n):
        if i % 3 == 0:
            words[i] = rnd.choice(VIET)
        elif i % 12 == 1:
            words[i] = rnd.choice(OTHER)
    return words


def chapter_text(words=WORDS, per_para=90, seed=3, mixed=False):
    """A chapter of Zipf-distributed words (a book's vocabulary: a few thousand distinct
    forms), with image and footnote paragraphs and blank lines."""
    vocab = mixed_vocabulary() if mixed else vocabulary()
    rnd = random.Random(seed)
    weights = [1.0 / (r + 1) for r in range(len(vocab))]
    tokens = rnd.choices(vocab, weights=weights, k=words)
    out = []
    for start in range(0, words, per_para):
        para = tokens[start:start + per_para]
        para[0] = para[0].capitalize()
        para[-1] += "."
        out.append(" ".join(para))
        if len(out) % 40 == 0:
            out.append("[[INLINE_IMAGE:img/%d.png]]" % len(out))
        if len(out) % 25 == 0:
            out.append("[[INLINE_FOOTNOTE:%d|a short note for the chapter]]" % len(out))
        if len(out) % 7 == 0:
            out.append("")
    return "\n".join(out)


def make_ctx(text, size=22):
    ctx = context.Context(None)
    ctx.current_font_size = size
    ctx.line_spacing_mult = 1.4
    ctx.word_spacing_mult = 1.0
    ctx.margin_side = 20
    ctx.reading_font_bytes = FONT.encode()
    ctx.font_cache = {}
    ctx.raw_chapters = [("Long chapter", text)]
    ctx.current_ch_idx = 0
    ctx.reader_scroll_y = 0
    return ctx


def timed(fn, runs):
    samples = []
    for _ in range(runs):
        t0 = time.perf_counter_ns()
        fn()
        samples.append(time.perf_counter_ns() - t0)
    samples.sort()
    return samples[len(samples) // 2], samples[0]


def fmt_ms(ns):
    return "%8.2f ms" % (ns / 1e6)


def wps(ns, words=WORDS):
    return "%6.2f M words/s" % (words / (ns / 1e9) / 1e6)


# --- the same steps in plain Python ----------------------------------------------------

def py_word_width_fn(ctx, char_widths, fallback_cw):
    word_widths = {}
    get_cw = char_widths.get

    def get_word_w(word_str):
        cached = word_widths.get(word_str)
        if cached is not None:
            return cached
        total_w = 0
        for c in word_str:
            cw = get_cw(c)
            if cw is None:
                w, h = ctypes.c_int(0), ctypes.c_int(0)
                sdlttf.TTF_SizeUTF8(ctx.font_medium, c.encode("utf-8", "replace"), ctypes.byref(w), ctypes.byref(h))
                cw = w.value if w.value > 0 else fallback_cw
                char_widths[c] = cw
            total_w += cw
        word_widths[word_str] = total_w
        return total_w
    return get_word_w


def py_format_chapter_lines(text, ctx, indent_width, max_line_width, get_word_w):
    lines = []
    for paragraph in text.split("\n"):
        paragraph = paragraph.strip()
        if not paragraph:
            lines.append("")
            continue
        if paragraph.startswith("[[INLINE_IMAGE:") and paragraph.endswith("]]"):
            lines.append({"type": "image", "src": paragraph[15:-2].strip()})
            continue
        if paragraph.startswith("[[INLINE_FOOTNOTE:") and paragraph.endswith("]]"):
            inner = paragraph[18:-2]
            if "|" in inner:
                marker, note_text = inner.split("|", 1)
            else:
                marker, note_text = "(*)", inner
            f_max_w = max_line_width - 40
            f_lines, cur_f_line, cur_f_w = [], [], 0
            for fw in note_text.split():
                fww = get_word_w(fw)
                if not cur_f_line:
                    cur_f_line.append(fw)
                    cur_f_w = fww
                elif cur_f_w + ctx.space_width + fww <= f_max_w:
                    cur_f_line.append(fw)
                    cur_f_w += ctx.space_width + fww
                else:
                    f_lines.append(" ".join(cur_f_line))
                    cur_f_line, cur_f_w = [fw], fww
            if cur_f_line:
                f_lines.append(" ".join(cur_f_line))
            lines.append({"type": "footnote", "marker": marker, "lines": f_lines})
            continue
        current_line, current_w, is_first_line = [], indent_width, True
        for word in paragraph.split():
            ww = get_word_w(word)
            if not current_line:
                current_line.append(word)
                current_w += ww
            elif current_w + ctx.space_width + ww <= max_line_width:
                current_line.append(word)
                current_w += ctx.space_width + ww
            else:
                lines.append(("      " if is_first_line else "") + " ".join(current_line))
                current_line, current_w, is_first_line = [word], ww, False
        lines.append(("      " if is_first_line else "") + " ".join(current_line))
    return lines


def py_is_text(item):
    return isinstance(item, str) and bool(item.strip())


def py_capture_anchor(ctx):
    old_lines = getattr(ctx, "reader_lines", None)
    curr_scroll = getattr(ctx, "reader_scroll_y", 0)
    if not old_lines or not curr_scroll > 0:
        return None
    words_before = sum(len(line.split()) for line in old_lines[:curr_scroll] if py_is_text(line))
    anchor_type, anchor_val, anchor_words = "text", "", []
    scan_idx = curr_scroll
    while scan_idx < len(old_lines):
        item = old_lines[scan_idx]
        if isinstance(item, dict):
            anchor_type = item.get("type", "dict")
            anchor_val = item.get("src") or item.get("marker") or ""
            break
        if py_is_text(item):
            anchor_words = item.split()[:4]
            anchor_val = " ".join(anchor_words)
            break
        scan_idx += 1
    return {"words_before": words_before, "anchor_type": anchor_type, "anchor_val": anchor_val,
            "anchor_words": anchor_words}


def py_restore_anchor(ctx, anchor_info):
    words_before = anchor_info["words_before"]
    anchor_type = anchor_info["anchor_type"]
    anchor_val = anchor_info["anchor_val"]
    anchor_words = anchor_info["anchor_words"]
    target_idx = 0
    if anchor_type != "text" and anchor_val:
        for idx, item in enumerate(ctx.reader_lines):
            if isinstance(item, dict) and item.get("type", "dict") == anchor_type and \
                    (item.get("src") or item.get("marker") or "") == anchor_val:
                target_idx = idx
                break
    else:
        accum_words, found_by_phrase, found_by_count = 0, None, None
        two_words = " ".join(anchor_words[:2])
        for idx, item in enumerate(ctx.reader_lines):
            if not py_is_text(item):
                continue
            item_words = item.split()
            if anchor_words and accum_words >= words_before - 80:
                item_str = " ".join(item_words)
                if (anchor_val and anchor_val in item_str) or (len(anchor_words) > 1 and two_words in item_str):
                    found_by_phrase = idx
            if found_by_count is None and accum_words + len(item_words) >= words_before:
                found_by_count = idx
            accum_words += len(item_words)
            if found_by_phrase is not None:
                break
            if found_by_count is not None and accum_words > words_before + 80:
                break
        if found_by_phrase is not None:
            target_idx = found_by_phrase
        elif found_by_count is not None:
            target_idx = found_by_count
    ctx.reader_scroll_y = max(0, min(target_idx, max(0, len(ctx.reader_lines) - ctx.lines_per_page)))


COMMON_CHARS = ("".join(map(chr, range(32, 127))) +
                "àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ"
                "ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÈÉẺẼẸÊỀẾỂỄỆÌÍỈĨỊÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÙÚỦŨỤƯỪỨỬỮỰỲÝỶỸỴĐ“”‘’…—–·•«»")


def py_measure_new_size(ctx):
    """The measuring step at a size not measured yet: open the font, measure the common
    characters and the space, and enter them in the font cache."""
    w_tmp, h_tmp = ctypes.c_int(0), ctypes.c_int(0)
    ctx.font_medium = sdlttf.TTF_OpenFont(ctx.reading_font_bytes, ctx.current_font_size)
    assert ctx.font_medium, "the bench font opens"
    char_widths = {}
    for ch in COMMON_CHARS:
        sdlttf.TTF_SizeUTF8(ctx.font_medium, ch.encode("utf-8", "replace"), ctypes.byref(w_tmp), ctypes.byref(h_tmp))
        char_widths[ch] = w_tmp.value
    sdlttf.TTF_SizeUTF8(ctx.font_medium, b" ", ctypes.byref(w_tmp), ctypes.byref(h_tmp))
    base_space_w = w_tmp.value if w_tmp.value > 0 else ctx.current_font_size // 3
    ctx.font_cache[ctx.current_font_size] = (ctx.font_medium, char_widths, base_space_w)


def py_recalculate_layout(ctx, preserve_anchor=True):
    """The whole pass: metrics, anchor capture, the measuring step (a size already
    measured when warm, a new size when cold), chapter list, the chapter's text (read
    once for a lazy chapter), line breaking and anchor restore."""
    reader_w, reader_h = ctx.get_reader_view_size()
    ctx.line_height = max(16, int(ctx.current_font_size * ctx.line_spacing_mult))
    ctx.lines_per_page = max(1, (reader_h - 105) // ctx.line_height)
    ctx.page_items_drawn = ctx.lines_per_page
    if not ctx.raw_chapters:
        ctx.reader_lines, ctx.chapter_offsets = [], []
        return
    anchor_info = py_capture_anchor(ctx) if preserve_anchor else None
    if ctx.current_font_size not in ctx.font_cache:
        py_measure_new_size(ctx)
    font, char_widths, base_space_w = ctx.font_cache[ctx.current_font_size]
    assert char_widths, "the plain pass measures an entry it finds unmeasured never"
    ctx.font_medium = font
    if base_space_w == 0:
        base_space_w = char_widths.get(" ", ctx.current_font_size // 3)
    ctx.space_width = max(2, int(base_space_w * ctx.word_spacing_mult))
    indent_width = ctx.space_width * 6
    max_line_width = max(100, reader_w - ctx.margin_side * 2)
    get_word_w = py_word_width_fn(ctx, char_widths, char_widths.get("m", ctx.current_font_size // 2))
    ctx.chapter_offsets = [(title, i) for i, (title, _) in enumerate(ctx.raw_chapters)]
    ctx.current_ch_idx = max(0, min(getattr(ctx, "current_ch_idx", 0), len(ctx.raw_chapters) - 1))
    title, text = ctx.raw_chapters[ctx.current_ch_idx]
    if not isinstance(text, str):
        text = parsers.process_inline_footnotes(text.content)
        ctx.raw_chapters[ctx.current_ch_idx] = (title, text)
    ctx.reader_lines = py_format_chapter_lines(text, ctx, indent_width, max_line_width, get_word_w)
    if anchor_info and ctx.reader_lines:
        py_restore_anchor(ctx, anchor_info)
    elif ctx.reader_lines:
        ctx.reader_scroll_y = max(0, min(getattr(ctx, "reader_scroll_y", 0),
                                         max(0, len(ctx.reader_lines) - ctx.lines_per_page)))


class BusySpell:
    """The machine kept busy while the block runs: a spinning process on every
    processor but one."""

    def __enter__(self):
        import subprocess
        code = "x = 0\nwhile True:\n    x = (x * 31 + 7) % 1000003\n"
        self.procs = [subprocess.Popen([sys.executable, "-c", code]) for _ in range(max(1, (os.cpu_count() or 2) - 1))]
        time.sleep(0.3)
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()


def warm_against_plain(label, text):
    """The warm pass and its plain-Python transcription on one chapter, in alternating
    rounds, on a quiet machine and in a busy spell."""
    ctx = make_ctx(text)
    pagewright.recalculate_layout(ctx)
    ctx.reader_scroll_y = len(ctx.reader_lines) // 2
    pagewright.recalculate_layout(ctx)
    pctx = make_ctx(text)
    pctx.font_cache, pctx.font_medium = ctx.font_cache, ctx.font_medium
    pctx.reader_lines, pctx.reader_scroll_y = list(ctx.reader_lines), ctx.reader_scroll_y
    py_recalculate_layout(pctx)
    pagewright.recalculate_layout(ctx)
    assert pctx.reader_lines == ctx.reader_lines and pctx.reader_scroll_y == ctx.reader_scroll_y
    print("%s chapter: %d words, %d characters, %d lines" % (label, WORDS, len(text), len(ctx.reader_lines)))
    # A batch of native passes as long as one plain pass: each round exposes both to
    # the same stretch of machine time.
    t0 = time.perf_counter_ns()
    pagewright.recalculate_layout(ctx)
    t1 = time.perf_counter_ns()
    py_recalculate_layout(pctx)
    batch = max(1, round((time.perf_counter_ns() - t1) / max(1, t1 - t0)))
    for spell in ("quiet", "busy"):
        with (BusySpell() if spell == "busy" else contextlib.nullcontext()):
            native, plain = [], []
            for _ in range(11):
                t0 = time.perf_counter_ns()
                for _ in range(batch):
                    pagewright.recalculate_layout(ctx)
                native.append((time.perf_counter_ns() - t0) / batch)
                t0 = time.perf_counter_ns()
                py_recalculate_layout(pctx)
                plain.append(time.perf_counter_ns() - t0)
        native.sort()
        plain.sort()
        n, p = native[len(native) // 2], plain[len(plain) // 2]
        print("  warm relayout, %-5s native %s   plain Python %s   ratio %5.1fx   goal >= 30x: %s" % (
            spell, fmt_ms(n), fmt_ms(p), p / n, "met" if p / n >= 30 else "NOT met"))
        sys.stdout.flush()
    for entry in ctx.font_cache.values():
        if entry[0] and entry[0] is not ctx.font_medium:
            sdlttf.TTF_CloseFont(entry[0])


def forget_size(ctx):
    """Closes the handle of the current size and drops its entry: the next pass at that
    size is cold again."""
    font = ctx.font_cache.pop(ctx.current_font_size)[0]
    ctx.font_medium = None
    sdlttf.TTF_CloseFont(font)


def cold_against_plain(label, text, goal):
    """A pass at a new text size (the font opened, the common characters measured, every
    other character of the chapter measured on demand) and its plain-Python
    transcription, in alternating rounds at the same sizes, each side from the same
    position and with no size measured. The native pass opens the font file on the
    module's own stream (TTF_OpenFontRW), the plain one by path (TTF_OpenFont), as a
    Python host would."""
    ctx, pctx = make_ctx(text), make_ctx(text)
    pagewright.recalculate_layout(ctx)
    ctx.reader_scroll_y = len(ctx.reader_lines) // 2
    pagewright.recalculate_layout(ctx)
    forget_size(ctx)
    pctx.reader_lines, pctx.reader_scroll_y = list(ctx.reader_lines), ctx.reader_scroll_y
    sizes = [18, 19, 20, 21, 23, 24, 25, 26]
    native, plain = [], []
    calls = [0]
    real_size = sdlttf.TTF_SizeUTF8

    def counted(*args):
        calls[0] += 1
        return real_size(*args)
    sdlttf.TTF_SizeUTF8 = counted
    try:
        py_recalculate_layout(pctx)  # at the first size: the calls a cold pass makes
    finally:
        sdlttf.TTF_SizeUTF8 = real_size
    forget_size(pctx)
    pctx.reader_lines, pctx.reader_scroll_y = list(ctx.reader_lines), ctx.reader_scroll_y
    for i in range(2 * len(sizes) + 1):
        ctx.current_font_size = pctx.current_font_size = sizes[i % len(sizes)]
        t0 = time.perf_counter_ns()
        pagewright.recalculate_layout(ctx)
        native.append(time.perf_counter_ns() - t0)
        t0 = time.perf_counter_ns()
        py_recalculate_layout(pctx)
        plain.append(time.perf_counter_ns() - t0)
        assert pctx.reader_lines == ctx.reader_lines and pctx.reader_scroll_y == ctx.reader_scroll_y
        assert pctx.font_cache[pctx.current_font_size][1] == ctx.font_cache[ctx.current_font_size][1]
        forget_size(ctx)
        forget_size(pctx)
    native.sort()
    plain.sort()
    n, p = native[len(native) // 2], plain[len(plain) // 2]
    print("  cold relayout (new size), %-12s %5d TTF_SizeUTF8 calls  native %s   plain Python %s   "
          "ratio %5.1fx   goal >= %gx: %s" % (label, calls[0], fmt_ms(n), fmt_ms(p), p / n, goal,
                                              "met" if p / n >= goal else "NOT met"))
    sys.stdout.flush()


def main():
    sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO)
    sdlttf.TTF_Init()
    warm_against_plain("Latin", chapter_text())
    warm_against_plain("Mixed-script", chapter_text(mixed=True))
    print("cold relayout, alternating rounds at new sizes:")
    cold_against_plain("Latin", chapter_text(), 5.5)
    cold_against_plain("Mixed-script", chapter_text(mixed=True), 4)
    text = chapter_text()
    print("chapter: %d words (%d distinct), %d characters, %d paragraphs" % (
        WORDS, len(set(text.split())), len(text), text.count("\n") + 1))

    # Capture the pass's own word function and values.
    captured = {}
    real_format = pagewright.format_chapter_lines

    def spy(*args):
        captured["args"] = args
        return real_format(*args)
    pagewright.format_chapter_lines = spy
    ctx = make_ctx(text)
    pagewright.recalculate_layout(ctx)
    pagewright.format_chapter_lines = real_format
    title, _, _, char_widths, base_w, indent_w, max_w, own = captured["args"]
    print("lines: %d at size %d, line width %d" % (len(ctx.reader_lines), ctx.current_font_size, max_w))

    # Warm: the size is measured; the position in the middle is kept by its anchor.
    ctx.reader_scroll_y = len(ctx.reader_lines) // 2
    warm, warm_best = timed(lambda: pagewright.recalculate_layout(ctx), 30)
    print("recalculate_layout warm (measured size): median %s  best %s  %s" % (fmt_ms(warm), fmt_ms(warm_best),
                                                                                  wps(warm)))

    # The whole warm pass in plain Python, from the same state as the native one.
    pctx = make_ctx(text)
    pctx.font_cache = ctx.font_cache
    pctx.font_medium = ctx.font_medium
    start_lines, start_scroll = list(ctx.reader_lines), ctx.reader_scroll_y
    pctx.reader_lines, pctx.reader_scroll_y = list(start_lines), start_scroll
    py_recalculate_layout(pctx)
    ctx.reader_lines, ctx.reader_scroll_y = list(start_lines), start_scroll
    pagewright.recalculate_layout(ctx)
    assert pctx.reader_lines == ctx.reader_lines
    assert pctx.reader_scroll_y == ctx.reader_scroll_y, (pctx.reader_scroll_y, ctx.reader_scroll_y)
    assert (pctx.line_height, pctx.lines_per_page, pctx.space_width, pctx.chapter_offsets) == (
        ctx.line_height, ctx.lines_per_page, ctx.space_width, ctx.chapter_offsets)
    plain_whole, _ = timed(lambda: py_recalculate_layout(pctx), 5)
    assert pctx.reader_scroll_y == ctx.reader_scroll_y
    print("plain Python whole warm pass:            %s  %s  (position %d of %d)" % (
        fmt_ms(plain_whole), wps(plain_whole), pctx.reader_scroll_y, len(pctx.reader_lines)))

    # Cold: every pass at a size not measured yet (opens the font and measures 241 characters).
    sizes = iter(range(12, 90))

    def cold_pass():
        ctx.current_font_size = next(sizes)
        pagewright.recalculate_layout(ctx)
    cold, cold_best = timed(cold_pass, 20)
    print("recalculate_layout cold (new size):      median %s  best %s  %s" % (fmt_ms(cold), fmt_ms(cold_best),
                                                                                  wps(cold)))
    for entry in ctx.font_cache.values():
        if entry[0] and entry[0] is not ctx.font_medium:
            sdlttf.TTF_CloseFont(entry[0])
    ctx.font_cache.clear()

    # format_chapter_lines alone: the native function against any Python callable.
    fctx = make_ctx(text)
    fctx.space_width = ctx.space_width
    native, _ = timed(lambda: real_format(title, text, fctx, char_widths, base_w, indent_w, max_w, own), 20)
    through_py, _ = timed(lambda: real_format(title, text, fctx, char_widths, base_w, indent_w, max_w,
                                              lambda w: own(w)), 5)
    py_fn = py_word_width_fn(fctx, dict(char_widths), char_widths.get("m", 11))
    plain_callable, _ = timed(lambda: real_format(title, text, fctx, char_widths, base_w, indent_w, max_w, py_fn), 5)
    print("format_chapter_lines native word function: %s  %s" % (fmt_ms(native), wps(native)))
    print("format_chapter_lines Python callable (wrapping it): %s  %s" % (fmt_ms(through_py), wps(through_py)))
    print("format_chapter_lines Python callable (dict look-ups): %s  %s" % (fmt_ms(plain_callable),
                                                                           wps(plain_callable)))

    # The same steps in plain Python: a fresh word-width function per pass, as a pass makes.
    def plain_pass():
        get_w = py_word_width_fn(fctx, char_widths, char_widths.get("m", 11))
        return py_format_chapter_lines(text, fctx, indent_w, max_w, get_w)
    assert plain_pass() == real_format(title, text, fctx, char_widths, base_w, indent_w, max_w, own)
    plain, _ = timed(plain_pass, 5)
    print("plain Python line breaking:              %s  %s" % (fmt_ms(plain), wps(plain)))
    # Without the word-width cache: every word summed character by character.
    def uncached_pass():
        get_cw = char_widths.get

        def get_w(word_str):
            total_w = 0
            for c in word_str:
                total_w += get_cw(c)
            return total_w
        return py_format_chapter_lines(text, fctx, indent_w, max_w, get_w)
    uncached, _ = timed(uncached_pass, 3)
    print("plain Python, no word-width cache:       %s  %s" % (fmt_ms(uncached), wps(uncached)))
    print("ratio plain Python / warm relayout: %.1fx   plain Python / native breaking: %.1fx" % (
        plain / warm, plain / native))
    print("ratio plain Python without word cache / warm relayout: %.1fx" % (uncached / warm))

    print("ratio plain Python whole pass / warm relayout: %.1fx" % (plain_whole / warm))
    print("goal: warm relayout < 20 ms: %s;  >= 30x plain Python whole pass: %s" % (
        "met" if warm < 20e6 else "NOT met", "met" if plain_whole / warm >= 30 else "NOT met"))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
