"""The text reader's views: the page drawn from ctx.reader_lines and
ctx.reader_scroll_y, the table of contents and the image view.

A page stacks its line items downward from y = 50 of the reading area and ends
where the next item would reach below view height - 55, each item taking the
height the engine's page boundaries count for it, so the page drawn is the page
the engine turns."""
import os

from sdl2 import sdlttf

import app_state
import constants
import render
from hostapp import draw

TOP = 50
BOTTOM_GAP = 55
INDENT = "      "


def theme(ctx):
    return constants.THEMES[ctx.theme_idx % len(constants.THEMES)]


def _round_half_even(x):
    return int(round(x))


def item_step(ctx, item, line_height):
    """Height of one line item on the page, spacing included."""
    if isinstance(item, dict):
        kind = item.get("type")
        if kind == "image":
            entry = ctx.inline_image_cache.get(item.get("src"))
            h = entry["h"] if entry else 4 * line_height
            return h + 12
        if kind == "footnote":
            return _note_box_h(item, line_height) + 14
        return line_height
    if item == "":
        return max(0, _round_half_even(line_height * (getattr(ctx, "paragraph_spacing_mult", 1.0) - 1.0)))
    return line_height


def _note_box_h(item, line_height):
    f_line_h = int(line_height * 0.85)
    return (len(item.get("lines", ())) + 1) * f_line_h + 20


def page_items(ctx, vh, start=None):
    """(index, item, y) of every item on the page that begins at `start`."""
    lines = ctx.reader_lines
    lh = ctx.line_height
    i = ctx.reader_scroll_y if start is None else start
    y, max_y, out = TOP, vh - BOTTOM_GAP, []
    while 0 <= i < len(lines):
        item = lines[i]
        step = item_step(ctx, item, lh)
        if y > TOP and y + step > max_y:
            break
        out.append((i, item, y))
        y += step
        i += 1
    return out


class ReaderView:
    """Draws the text page; owns the footnote font and fills the inline image cache."""

    def __init__(self, app):
        self.app = app
        self.note_font = None
        self.note_font_key = None

    def close(self):
        if self.note_font:
            sdlttf.TTF_CloseFont(self.note_font)
        self.note_font, self.note_font_key = None, None

    # --- fonts -----------------------------------------------------------------
    def _reading_font_path(self, ctx):
        path = getattr(ctx, "reading_font_bytes", None)
        if path and os.path.exists(os.fsdecode(path)):
            return path
        return app_state.FONT_PATH.encode()

    def _note_font(self, ctx):
        size = max(8, int(ctx.current_font_size * 0.85))
        key = (self._reading_font_path(ctx), size)
        if key != self.note_font_key:
            self.close()
            self.note_font = sdlttf.TTF_OpenFont(key[0], size) or None
            self.note_font_key = key
        return self.note_font or render.font_small

    # --- inline images -----------------------------------------------------------
    def _image_entry(self, ctx, src, max_w, max_h):
        cache = ctx.inline_image_cache
        entry = cache.get(src)
        if entry:
            return entry
        data = None
        loader = getattr(ctx, "image_loader", None)
        if loader is not None:
            try:
                data = loader(src)
            except Exception as e:  # a broken picture must not end the page
                import comics
                comics.log_debug("inline image %r: %s" % (src, e))
        tex, w, h = draw.texture_from_bytes(data)
        if tex:
            dw, dh = draw.fit(w, h, max_w, max_h, upscale=False)
            entry = {"tex": tex, "w": dw, "h": dh}
        else:
            entry = {"tex": None, "w": 0, "h": 2 * ctx.line_height}
        cache[src] = entry
        return entry

    # --- the page ------------------------------------------------------------------
    def draw_page(self, ctx, vw, vh):
        th = theme(ctx)
        draw.fill((0, 0, vw, vh), th["bg"])
        font = ctx.font_medium
        if not font:
            draw.blit_centred("No reading font", render.font_medium, th["text"], vw // 2, vh // 2)
            return
        lh = ctx.line_height
        margin = ctx.margin_side
        max_line_w = max(100, vw - 2 * margin)
        max_img_h = max(lh, vh - TOP - BOTTOM_GAP - 12)
        # Pictures on the page get their drawn height before the page is walked, so
        # the walk counts them as the engine's next page turn will.
        for item in self._walk_images(ctx, vh):
            self._image_entry(ctx, item["src"], max_line_w, max_img_h)
        items = page_items(ctx, vh)
        sel = self._selection(ctx)
        fh = draw.font_height(font)
        lines = ctx.reader_lines
        for i, item, y in items:
            if isinstance(item, dict):
                if item.get("type") == "image":
                    self._draw_image(ctx, item, vw, y)
                elif item.get("type") == "footnote":
                    self._draw_note(ctx, item, margin, y, max_line_w, lh, th)
                else:
                    continue
            elif item:
                nxt = lines[i + 1] if i + 1 < len(lines) else ""
                justify = (ctx.text_justify and isinstance(nxt, str) and nxt != ""
                           and not nxt.startswith(INDENT))
                self._draw_text_line(ctx, i, item, margin, y + (lh - fh) // 2, max_line_w,
                                     justify, sel, th, font)
        if ctx.show_hud:
            self._draw_hud(ctx, vw, vh, th, items)

    def _walk_images(self, ctx, vh):
        # The items that could be on the page: pictures up to one page of text lines on.
        lines = ctx.reader_lines
        start = ctx.reader_scroll_y
        out = []
        budget = vh
        i = start
        while 0 <= i < len(lines) and budget > 0:
            item = lines[i]
            if isinstance(item, dict) and item.get("type") == "image":
                out.append(item)
                budget -= ctx.line_height * 4
            else:
                budget -= item_step(ctx, item, ctx.line_height)
            i += 1
        return out

    def _selection(self, ctx):
        if not ctx.reader_cursor_mode:
            return None
        cur = (ctx.cursor_line, ctx.cursor_word_idx)
        anchor = ctx.selection_anchor
        if anchor is None:
            return cur, cur
        anchor = tuple(anchor)
        return (min(anchor, cur), max(anchor, cur))

    def _draw_text_line(self, ctx, i, line, x, y, max_w, justify, sel, th, font):
        indent = 0
        if line.startswith(INDENT):
            indent = 6 * ctx.space_width
        words = ctx.get_line_words(i)
        in_sel = sel is not None and sel[0][0] <= i <= sel[1][0]
        # A whole line shows the font's own spaces; other word spacing places each word.
        if not justify and not in_sel and getattr(ctx, "word_spacing_mult", 1.0) == 1.0:
            draw.blit(line.lstrip(" "), font, th["text"], x + indent, y)
            return
        widths = [draw.text_size(font, w)[0] for w in words]
        gap = ctx.space_width
        if justify and len(words) > 1:
            room = max_w - indent - sum(widths)
            gap = max(ctx.space_width, room / (len(words) - 1))
        cx = x + indent
        fh = draw.font_height(font)
        for k, (word, ww) in enumerate(zip(words, widths)):
            if in_sel and sel[0] <= (i, k) <= sel[1]:
                draw.fill((int(cx) - 2, y, ww + 4, fh), th.get("sel", th["text"]))
                draw.blit(word, font, th["bg"], int(cx), y)
            else:
                draw.blit(word, font, th["text"], int(cx), y)
            cx += ww + gap

    def _draw_image(self, ctx, item, vw, y):
        entry = ctx.inline_image_cache.get(item.get("src")) or {}
        tex = entry.get("tex")
        w, h = entry.get("w", 0), entry.get("h", 0)
        if tex:
            draw.copy(tex, ((vw - w) // 2, y, w, h))
        else:
            th = theme(ctx)
            draw.frame((ctx.margin_side, y, vw - 2 * ctx.margin_side, h), th["text"], 1)
            draw.blit_centred("[picture]", render.font_small, th["text"], vw // 2, y + h // 2 - 10)

    def _draw_note(self, ctx, item, x, y, w, lh, th):
        f_line_h = int(lh * 0.85)
        box_h = _note_box_h(item, lh)
        draw.fill((x, y, w, box_h), th.get("sel_border", th["text"]))
        draw.fill((x + 2, y + 2, w - 4, box_h - 4), th.get("header", th["bg"]))
        font = self._note_font(ctx)
        ty = y + 10
        draw.blit(item.get("marker", ""), font, th.get("sel", th["text"]), x + 12, ty, bold=True)
        for line in item.get("lines", ()):
            ty += f_line_h
            draw.blit(line, font, th["text"], x + 12, ty)

    def _draw_hud(self, ctx, vw, vh, th, items):
        title = ""
        if 0 <= ctx.current_ch_idx < len(ctx.chapter_offsets):
            title = str(ctx.chapter_offsets[ctx.current_ch_idx][0])
        font = render.font_small
        n = len(ctx.chapter_offsets)
        head = "%d/%d  %s" % (ctx.current_ch_idx + 1, n, title) if n else title
        draw.blit(draw.shorten(font, head, vw - 2 * ctx.margin_side), font, th["text"],
                  ctx.margin_side, 14)
        total = len(ctx.reader_lines)
        last = items[-1][0] + 1 if items else ctx.reader_scroll_y
        pct = 100 * last // total if total else 100
        foot = "%d%%   lines %d-%d of %d" % (pct, ctx.reader_scroll_y + 1, last, total)
        if ctx.reader_cursor_mode:
            foot = "Word cursor   " + foot
        draw.blit_centred(foot, font, th["text"], vw // 2, vh - 36)


# --- table of contents ----------------------------------------------------------------

TOC_ROW_H = 44
TOC_TOP = 96
IMG_COLS = 4


class TocView:
    def __init__(self, app):
        self.app = app

    def draw(self, ctx):
        th = theme(ctx)
        W, H = constants.SCREEN_W, constants.SCREEN_H
        draw.fill((0, 0, W, H), th["bg"])
        draw.fill((0, 0, W, 80), th.get("header", th["bg"]))
        tabs = ["Chapters (%d)" % len(ctx.chapter_offsets)]
        if ctx.book_images:
            tabs.append("Images (%d)" % len(ctx.book_images))
        cur = 0 if ctx.toc_tab == 0 or not ctx.book_images else 1
        x = 30
        for k, label in enumerate(tabs):
            w, h = draw.text_size(render.font_medium, label)
            if k == cur:
                draw.fill((x - 10, 60, w + 20, 4), th["sel"])
            draw.blit(label, render.font_medium, th["text"], x, 22, bold=(k == cur))
            x += w + 60
        if cur == 0:
            self._chapters(ctx, th, W, H)
        else:
            self._images(ctx, th, W, H)
        draw.blit_centred("A: open   L1/R1: tabs   L2: back to the text", render.font_small,
                          th["text"], W // 2, H - 34)

    def _chapters(self, ctx, th, W, H):
        top = ctx.toc_scroll_y
        rows = ctx.chapter_offsets[top:top + ctx.visible_items]
        for k, entry in enumerate(rows):
            idx = top + k
            y = TOC_TOP + k * TOC_ROW_H
            if idx == ctx.toc_sel_index:
                draw.fill((20, y, W - 40, TOC_ROW_H - 4), th["sel"])
                col = th["bg"]
            else:
                col = th["text"]
            mark = "> " if idx == ctx.current_ch_idx else "  "
            label = draw.shorten(render.font_ui_medium, "%s%d. %s" % (mark, idx + 1, entry[0]), W - 80)
            draw.blit(label, render.font_ui_medium, col, 36, y + 8)

    def _images(self, ctx, th, W, H):
        n = len(ctx.book_images)
        sel = max(0, min(ctx.toc_img_sel_index, n - 1))
        cell_w, cell_h = (W - 60) // IMG_COLS, 200
        rows_shown = 3
        first_row = max(0, sel // IMG_COLS - 1)
        for k in range(first_row * IMG_COLS, min(n, (first_row + rows_shown) * IMG_COLS)):
            r, c = k // IMG_COLS - first_row, k % IMG_COLS
            x, y = 30 + c * cell_w, TOC_TOP + r * (cell_h + 20)
            if k == sel:
                draw.fill((x - 4, y - 4, cell_w - 12, cell_h + 8), th["sel"])
            draw.fill((x, y, cell_w - 20, cell_h), th.get("header", th["bg"]))
            entry = self.app.thumb(ctx, k, cell_w - 28, cell_h - 36)
            if entry.get("tex"):
                tw, thh = entry["w"], entry["h"]
                draw.copy(entry["tex"], (x + (cell_w - 20 - tw) // 2, y + 4 + (cell_h - 36 - thh) // 2, tw, thh))
            name = os.path.basename(str(ctx.book_images[k]))
            draw.blit(draw.shorten(render.font_small, name, cell_w - 28), render.font_small,
                      th["text"], x + 4, y + cell_h - 28)


# --- image view -----------------------------------------------------------------------

class ImageView:
    def __init__(self, app):
        self.app = app

    def draw(self, ctx):
        W, H = constants.SCREEN_W, constants.SCREEN_H
        draw.fill((0, 0, W, H), (0, 0, 0))
        self.app.ensure_view_image(ctx)
        tex = ctx.loaded_image_tex
        if not tex:
            draw.blit_centred("Cannot show this picture", render.font_medium, (230, 230, 230), W // 2, H // 2)
            return
        iw, ih = self.app.view_image_size
        rot = ctx.image_rotation % 4
        bw, bh = (ih, iw) if rot % 2 else (iw, ih)
        fw, fh = draw.fit(bw, bh, W, H, upscale=True)
        if ctx.image_zoom > 0:
            fw, fh = int(fw * ctx.image_zoom), int(fh * ctx.image_zoom)
            cx = W // 2 - ctx.image_pan_x
            cy = H // 2 - ctx.image_pan_y
        else:
            cx, cy = W // 2, H // 2
        # The texture is drawn unrotated at its own proportions and turned about its centre.
        dw, dh = (fh, fw) if rot % 2 else (fw, fh)
        draw.copy(tex, (cx - dw // 2, cy - dh // 2, dw, dh), angle=90 * rot)
        if ctx.show_hud:
            n = len(ctx.book_images)
            label = "Image %d / %d" % (ctx.current_image_idx + 1, n)
            draw.fill_alpha((0, 0, W, 44), (0, 0, 0), 160)
            draw.blit(label, render.font_small, (240, 240, 240), 20, 10)
