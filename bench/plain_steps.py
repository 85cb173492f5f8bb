"""Plain-Python transcriptions of the per-frame and per-turn steps, the yardstick the
benchmarks hold the native modules against, and the interleaved timing of the two.

Each function takes the same steps as the module's operation on the same context and
calls its helpers through this module's globals, as a Python module would. Paths that
make or destroy textures or enter another chapter hand over to the module itself: the
figures are taken where they do not run."""
import bisect
import contextlib
import time

import panelworks
import pagewright
import sdl2

# --- comic engine ----------------------------------------------------------------------


def _load_single_page_texture(ctx, p_idx, reader_w, allow_sync_decode=False):
    if p_idx in ctx.comic_page_textures:
        return ctx.comic_page_textures[p_idx]
    if p_idx < 0 or p_idx >= len(ctx.book_pages):
        return None
    return panelworks._load_single_page_texture(ctx, p_idx, reader_w, allow_sync_decode)


def get_comic_cum_heights(ctx, reader_w):
    total_pages = len(ctx.book_pages) if ctx.book_pages else 0
    if total_pages == 0:
        return [0]
    eff_zoom = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
    eff_w = int(round(reader_w * eff_zoom)) if eff_zoom > 1.0 else reader_w
    default_aspect = getattr(ctx, "comic_default_aspect", 0.0)
    if default_aspect <= 0.0:
        default_aspect = 1.42
    default_h = int(round(eff_w * default_aspect))
    if not hasattr(ctx, "comic_page_aspects"):
        ctx.comic_page_aspects = {}
    key = (total_pages, eff_w, len(ctx.comic_page_aspects), default_h)
    if getattr(ctx, "_cached_cum_key", None) == key and getattr(ctx, "_cached_cum_heights", None) is not None:
        return ctx._cached_cum_heights
    cum = [0]
    for i in range(total_pages):
        aspect = ctx.comic_page_aspects.get(i)
        ph = int(round(eff_w * aspect)) if aspect is not None else default_h
        ctx.comic_page_heights[i] = ph
        cum.append(cum[-1] + ph)
    ctx._cached_cum_key = key
    ctx._cached_cum_heights = cum
    return cum


def _evict(ctx, centre, upper):
    valid_range = range(max(0, centre - 4), min(centre + 5, upper))
    for p in list(ctx.comic_page_textures.keys()):
        if p not in valid_range:
            rec = ctx.comic_page_textures.pop(p)
            if rec and rec.get("tex"):
                try:
                    sdl2.SDL_DestroyTexture(rec["tex"])
                except Exception:
                    pass


def ensure_comic_page_texture(ctx):
    if not ctx.book_pages or not (0 <= ctx.current_page_idx < len(ctx.book_pages)):
        return
    reader_w, reader_h = ctx.get_reader_view_size()
    dy = ctx.comic_scroll_y - ctx.last_comic_scroll_y
    if dy > 0.5:
        ctx.comic_scroll_dir = 1
    elif dy < -0.5:
        ctx.comic_scroll_dir = -1
    ctx.last_comic_scroll_y = ctx.comic_scroll_y
    if ctx.comic_scroll_dir >= 0:
        offsets, upload_offsets = (1, 2, 3, 4, -1, -2), (1, 2, 3)
    else:
        offsets, upload_offsets = (-1, -2, -3, -4, 1, 2), (-1, -2, 1)
    total = len(ctx.book_pages)
    preload_key = (ctx.current_filepath, ctx.current_page_idx, ctx.comic_scroll_dir)
    if preload_key != getattr(ctx, "_last_preload_key", None):
        ctx._last_preload_key = preload_key
        preload_pages = []
        for off in offsets:
            p = ctx.current_page_idx + off
            if 0 <= p < total:
                preload_pages.append(ctx.book_pages[p])
        panelworks.ComicPreloader.request_preload(ctx.current_filepath, preload_pages)
    if ctx.comic_mode == 0:
        _load_single_page_texture(ctx, ctx.current_page_idx, reader_w, allow_sync_decode=True)
        if ctx.current_page_idx in ctx.comic_page_textures:
            rec = ctx.comic_page_textures[ctx.current_page_idx]
            ctx.loaded_comic_texture = rec["tex"]
            ctx.loaded_comic_page_idx = ctx.current_page_idx
            ctx.comic_img_w = rec["w"]
            ctx.comic_img_h = rec["h"]
        loaded_count = 0
        for off in upload_offsets:
            next_p = ctx.current_page_idx + off
            if 0 <= next_p < total and next_p not in ctx.comic_page_textures and loaded_count == 0:
                if _load_single_page_texture(ctx, next_p, reader_w, allow_sync_decode=False) is not None:
                    loaded_count = 1
        _evict(ctx, ctx.current_page_idx, total)
        return
    cum = get_comic_cum_heights(ctx, reader_w)
    active_p = 0
    if len(cum) >= 2:
        active_p = max(0, min(bisect.bisect_right(cum, ctx.comic_scroll_y) - 1, len(cum) - 2))
    p_changed_this_frame = active_p != getattr(ctx, "_last_active_p", None)
    ctx._last_active_p = active_p
    ctx.current_page_idx = active_p
    vis_bottom = float(ctx.comic_scroll_y) + float(reader_h)
    tex_loaded_this_frame = 0
    start_vis = max(0, active_p - 1)
    end_vis = min(active_p + 4, len(cum) - 1)
    is_scrolling = (getattr(ctx, "left_axis_held", False) or getattr(ctx, "dpad_up_held", False)
                    or getattr(ctx, "dpad_down_held", False) or getattr(ctx, "dpad_left_held", False)
                    or getattr(ctx, "dpad_right_held", False) or getattr(ctx, "dpad_timer", 0) > 0
                    or getattr(ctx, "dpad_horiz_timer", 0) > 0)
    for p in range(start_vis, end_vis):
        p_top, p_bottom = float(cum[p]), float(cum[p + 1])
        if p_top < vis_bottom and p_bottom > ctx.comic_scroll_y:
            if p not in ctx.comic_page_textures and tex_loaded_this_frame == 0:
                allow_sync = True if not ctx.comic_page_textures else not is_scrolling
                if _load_single_page_texture(ctx, p, reader_w, allow_sync_decode=allow_sync) is not None:
                    tex_loaded_this_frame = 1
    if active_p in ctx.comic_page_textures:
        rec = ctx.comic_page_textures[active_p]
        ctx.comic_img_w = rec["w"]
        ctx.comic_img_h = rec["h"]
        ctx.loaded_comic_texture = rec["tex"]
        ctx.loaded_comic_page_idx = active_p
    if tex_loaded_this_frame == 0 and not p_changed_this_frame:
        for off in upload_offsets:
            next_p = active_p + off
            if 0 <= next_p < total and next_p not in ctx.comic_page_textures:
                if _load_single_page_texture(ctx, next_p, reader_w, allow_sync_decode=False) is not None:
                    break
    _evict(ctx, active_p, len(cum))


# --- text reader -----------------------------------------------------------------------


def _item_height(ctx, item, line_height):
    if isinstance(item, dict):
        kind = item.get("type")
        if kind == "image":
            h = None
            cache = getattr(ctx, "inline_image_cache", None)
            if cache is not None:
                entry = cache.get(item["src"])
                if entry:
                    h = entry["h"]
            return (h if h is not None else 4 * line_height) + 12
        if kind == "footnote":
            f_line_h = int(line_height * 0.85)
            return (len(item.get("lines", [])) + 1) * f_line_h + 20 + 14
        return line_height
    if item == "":
        h = round(line_height * (getattr(ctx, "paragraph_spacing_mult", 1.0) - 1.0))
        return h if h > 0 else 0
    return line_height


def compute_page_forward(ctx, start_idx):
    if not ctx.reader_lines or start_idx >= len(ctx.reader_lines):
        return start_idx
    _, view_h = ctx.get_reader_view_size()
    max_y = view_h - 55
    y_pos = 50
    i = start_idx
    line_height = ctx.line_height
    while i < len(ctx.reader_lines):
        h = _item_height(ctx, ctx.reader_lines[i], line_height)
        if y_pos > 50 and y_pos + h > max_y:
            break
        y_pos += h
        i += 1
    return max(i, start_idx + 1)


def compute_page_backward(ctx, current_start_idx):
    if current_start_idx <= 0:
        return 0
    _, view_h = ctx.get_reader_view_size()
    max_h = view_h - 105
    line_height = ctx.line_height
    accum_h = 0
    idx = current_start_idx - 1
    target_start = 0
    while idx >= 0:
        h = _item_height(ctx, ctx.reader_lines[idx], line_height)
        if accum_h + h > max_h:
            target_start = idx + 1
            break
        accum_h += h
        target_start = idx
        idx -= 1
    return target_start


def handle_reader_direction(ctx, dx, dy):
    """The moves inside a chapter; a move that would leave it goes to the module."""
    dx, dy = ctx.rotate_reader_direction(dx, dy)
    max_s = max(0, len(ctx.reader_lines) - 1)
    get_ticks = getattr(sdl2, "SDL_GetTicks", None)
    current_ticks = get_ticks() if get_ticks is not None else 0  # noqa: F841 (the toast's time stamp)

    def is_blank(idx):
        return 0 <= idx < len(ctx.reader_lines) and ctx.reader_lines[idx] == ""
    if dy < 0:
        if ctx.reader_scroll_y > 0:
            ctx.reader_scroll_y -= 1
            while ctx.reader_scroll_y > 0 and is_blank(ctx.reader_scroll_y):
                ctx.reader_scroll_y -= 1
            return
    elif dy > 0:
        if ctx.reader_scroll_y < max_s:
            ctx.reader_scroll_y += 1
            while ctx.reader_scroll_y < max_s and is_blank(ctx.reader_scroll_y):
                ctx.reader_scroll_y += 1
            return
    elif dx < 0:
        if ctx.reader_scroll_y > 0:
            ctx.reader_scroll_y = compute_page_backward(ctx, ctx.reader_scroll_y)
            return
    elif dx > 0:
        if ctx.reader_scroll_y < max_s:
            next_s = compute_page_forward(ctx, ctx.reader_scroll_y)
            if next_s < max_s:
                ctx.reader_scroll_y = next_s
                return
    pagewright.handle_reader_direction(ctx, dx, dy)


def _parsed_cache_path(filepath):
    import hashlib
    import os
    try:
        f_mtime, f_size = int(os.path.getmtime(filepath)), os.path.getsize(filepath)
    except Exception:
        f_mtime, f_size = 0, 0
    key = "v5|%s|%s|%s" % (filepath, f_mtime, f_size)
    return os.path.join(pagewright.CACHE_DIR, hashlib.md5(key.encode("utf-8")).hexdigest() + ".parsed")


def _make_epub_chapter_loader(filepath, item_path):
    import os
    import urllib.parse
    import zipfile
    import parsers

    def _loader():
        paths = [item_path] if isinstance(item_path, str) else list(item_path)
        texts = []
        try:
            with zipfile.ZipFile(filepath, "r") as zf:
                for p in paths:
                    name = p
                    if p not in zf.namelist():
                        unq = urllib.parse.unquote(p)
                        if unq in zf.namelist():
                            name = unq
                        else:
                            base = os.path.basename(unq)
                            for n in zf.namelist():
                                nb = n.rsplit("/", 1)[-1]
                                if nb == base or nb.lower() == base.lower():
                                    name = n
                                    break
                    try:
                        text = parsers.clean_html_to_clean_text(zf.read(name).decode("utf-8", "ignore"))
                        if text:
                            texts.append(text)
                    except Exception:
                        pass
        except Exception:
            return ""
        return "\n\n".join(texts)
    return _loader


def _load_parsed_book_cache(filepath):
    import marshal
    import os
    import parsers
    try:
        cpath = _parsed_cache_path(filepath)
        if not os.path.exists(cpath):
            return None
        with open(cpath, "rb") as f:
            data = marshal.load(f)
        if not isinstance(data, dict):
            return None
        if data.get("raw_chapters"):
            return data
        meta = data.get("raw_chapters_meta")
        if not meta:
            return None
        is_epub = filepath.lower().endswith(".epub")
        chapters = []
        for title, item_path in meta:
            if item_path and is_epub:
                loader = _make_epub_chapter_loader(filepath, item_path)
                chapters.append((title, parsers.Chapter(title, loader=loader, item_path=item_path)))
            else:
                chapters.append((title, ""))
        data["raw_chapters"] = chapters
        return data
    except Exception:
        return None


def _apply_book_font(ctx, font_file):
    """The book font step when the catalogue is scanned and the font is the one open."""
    import os
    import typecase
    if not getattr(ctx, "available_fonts", None):
        return pagewright.apply_book_font(ctx, font_file)
    idx, info = typecase.resolve_font(ctx.available_fonts, font_file)
    if not info:
        return None
    ctx.current_font_idx, ctx.current_font_file = idx, info["filename"]
    new_bytes = os.fsencode(info["path"])
    if getattr(ctx, "reading_font_bytes", None) == new_bytes:
        return None
    return pagewright.apply_book_font(ctx, font_file)


def load_chapter_layout(ctx, target_ch_idx, start_at_end=False):
    from bench_reader_layout import py_recalculate_layout
    if not ctx.raw_chapters:
        return
    ctx.current_ch_idx = max(0, min(len(ctx.raw_chapters) - 1, target_ch_idx))
    py_recalculate_layout(ctx, preserve_anchor=False)
    ctx.reader_scroll_y = max(0, len(ctx.reader_lines) - ctx.lines_per_page) if start_at_end else 0


def load_book(ctx, filepath):
    """Opening a book that the parsed-book cache holds, on a context that has opened a
    book before (the font catalogue scanned, the reading font open)."""
    import storage
    import parsers
    ctx.raw_chapters, ctx.book_images, ctx.image_loader = [], [], None
    ctx.current_image_idx = ctx.toc_tab = ctx.toc_sel_index = ctx.current_ch_idx = 0
    ctx.clear_inline_image_cache()
    ctx.clear_book_img_thumb_cache()
    assert not ctx.loaded_image_tex, "the plain opening covers a reader with no picture shown"
    save = storage.load_save(filepath)
    saved_pos, saved_ch = save.get("scroll_y", 0), save.get("current_ch_idx", 0)
    s = storage.load_typography_settings()
    ctx.current_font_size = s["font_size"]
    ctx.line_spacing_mult = float(s["line_spacing"])
    ctx.paragraph_spacing_mult = max(1.0, float(s.get("paragraph_spacing", 1.0)))
    ctx.word_spacing_mult = float(s["word_spacing"])
    ctx.margin_side = int(s["margin_side"])
    ctx.text_justify = bool(s.get("text_justify", True))
    _apply_book_font(ctx, s.get("font_file", ""))
    ctx.show_typography_popup, ctx.typography_sel_idx = False, 0
    ctx.image_view_source, ctx.current_filepath = "reader", filepath
    try:
        cached = _load_parsed_book_cache(filepath)
        assert cached is not None, "the plain opening covers a book in the parsed-book cache"
        ctx.raw_chapters = cached["raw_chapters"]
        ctx.book_images = cached.get("book_images", [])
        opf_dir = cached.get("opf_dir", "")
        name = filepath.lower()
        if name.endswith(".epub"):
            ctx.image_loader = parsers.make_epub_image_loader(filepath, ctx.book_images, opf_dir)
        elif name.endswith((".mobi", ".azw", ".azw3")):
            ctx.image_loader = parsers.make_kindle_image_loader(filepath, ctx.book_images)
        else:
            ctx.image_loader = None
        if not ctx.raw_chapters:
            return False
        ctx.current_ch_idx = saved_ch if 0 <= saved_ch < len(ctx.raw_chapters) else 0
        load_chapter_layout(ctx, ctx.current_ch_idx)
        if ctx.reader_lines:
            ctx.reader_scroll_y = max(0, min(saved_pos, len(ctx.reader_lines) - ctx.lines_per_page))
        else:
            ctx.reader_scroll_y = 0
        return True
    except Exception:
        return False


# --- timing ------------------------------------------------------------------------------


def median(samples):
    return sorted(samples)[len(samples) // 2]


def alternating(loops, rounds=41, batch=200, pick=median):
    """Time of one call (ns) of each loop, the loops taking turns round by round so a
    change of machine speed hits all alike; `loop(batch)` makes `batch` calls, and
    `pick` (the median round, or e.g. min for the best) turns a loop's rounds into its
    figure."""
    samples = [[] for _ in loops]
    clock = time.perf_counter_ns
    for _ in range(rounds):
        for loop, out in zip(loops, samples):
            t0 = clock()
            loop(batch)
            out.append((clock() - t0) / batch)
    return [pick(s) for s in samples]


def interleaved(native, plain, rounds=41, batch=200):
    """Median time of one call (ns) of each of two functions without arguments,
    measured in alternating batches."""
    def looped(fn):
        def loop(n):
            for _ in range(n):
                fn()
        return loop
    t_native, t_plain = alternating([looped(native), looped(plain)], rounds, batch)
    return t_native, t_plain


@contextlib.contextmanager
def replaced(modules, names, fn):
    """`fn` in place of each of `names` in each of `modules` while the block runs."""
    saved = [(m, n, getattr(m, n)) for m in modules for n in names]
    for m, n, _ in saved:
        setattr(m, n, fn)
    try:
        yield
    finally:
        for m, n, real in saved:
            setattr(m, n, real)


def ratio_line(label, native_ns, plain_ns, goal=None):
    r = plain_ns / native_ns if native_ns else float("inf")
    tail = "" if goal is None else ("   goal >= %gx: %s" % (goal, "met" if r >= goal else "NOT met"))
    return "%-44s native %8.3f us   plain Python %8.3f us   ratio %5.2fx%s" % (
        label, native_ns / 1e3, plain_ns / 1e3, r, tail)
