"""The list screens: the library (list and grid of names), favourites and
flashcards with the flashcard modal. Their windows follow the router's fields: 8
rows from the window field in the list view, pages of 8 (two rows of four) in the
grid, 4 rows in the flashcard list."""
import os
import textwrap

import constants
import render
import ui_views
from hostapp import draw

LIST_ROWS = 8
GRID_COLS = 4
GRID_PAGE = 8
CARD_ROWS = 4
HEADER_H = 76
FOOTER_H = 48


def lib_theme(ctx):
    return constants.LIBRARY_THEMES[ctx.theme_idx % len(constants.LIBRARY_THEMES)]


def _kind(name, is_dir):
    if is_dir:
        return "DIR"
    ext = os.path.splitext(name)[1].lower()
    if ext in constants.COMIC_EXTS:
        return "COMIC"
    if ext in constants.IMAGE_EXTS:
        return "IMAGE"
    return ext[1:].upper() or "FILE"


def _header(th, title, subtitle):
    W = constants.SCREEN_W
    draw.fill((0, 0, W, HEADER_H), th["bg"])
    draw.blit(title, render.font_large, th["accent"], 28, 10, bold=True)
    draw.blit(draw.shorten(render.font_small, subtitle, W - 56), render.font_small, th["secondary"], 28, 48)
    draw.fill((0, HEADER_H - 2, W, 2), th["divider"])


def _footer(th, text):
    W, H = constants.SCREEN_W, constants.SCREEN_H
    draw.fill((0, H - FOOTER_H, W, 2), th["divider"])
    draw.blit_centred(text, render.font_small, th["secondary"], W // 2, H - FOOTER_H + 14)


def _entries(entries, sel, window, grid, th):
    """Draws (name, kind) entries as rows or as a grid, `sel` selected."""
    W, H = constants.SCREEN_W, constants.SCREEN_H
    body_h = H - HEADER_H - FOOTER_H
    if not entries:
        draw.blit_centred("Nothing here", render.font_medium, th["secondary"], W // 2, HEADER_H + body_h // 2 - 14)
        return
    if grid:
        cw, ch = (W - 40) // GRID_COLS, (body_h - 20) // 2
        for k in range(window, min(len(entries), window + GRID_PAGE)):
            r, c = divmod(k - window, GRID_COLS)
            x, y = 20 + c * cw, HEADER_H + 10 + r * ch
            name, kind = entries[k]
            box = (x + 6, y + 6, cw - 12, ch - 12)
            if k == sel:
                draw.fill(box, th["sel_border"])
                draw.fill((box[0] + 3, box[1] + 3, box[2] - 6, box[3] - 6), th["sel_bg"])
                col = th["sel_text"]
            else:
                draw.fill(box, th["divider"])
                draw.fill((box[0] + 1, box[1] + 1, box[2] - 2, box[3] - 2), th["bg"])
                col = th["text"]
            draw.blit_centred(kind, render.font_large, th["accent"], x + cw // 2, y + 40, bold=True)
            lines = draw.wrap(render.font_small, name, cw - 36, max_lines=3)
            for j, line in enumerate(lines):
                draw.blit_centred(line, render.font_small, col, x + cw // 2, y + 100 + j * 26)
        return
    row_h = body_h // LIST_ROWS
    for k in range(window, min(len(entries), window + LIST_ROWS)):
        y = HEADER_H + (k - window) * row_h
        name, kind = entries[k]
        if k == sel:
            draw.fill((12, y + 3, W - 24, row_h - 6), th["sel_border"])
            draw.fill((14, y + 5, W - 28, row_h - 10), th["sel_bg"])
            col = th["sel_text"]
        else:
            col = th["text"]
        draw.blit(kind, render.font_small, th["accent"], 30, y + (row_h - 24) // 2, bold=True)
        draw.blit(draw.shorten(render.font_ui_medium, name, W - 200), render.font_ui_medium, col,
                  130, y + (row_h - 28) // 2)
    if len(entries) > LIST_ROWS:
        track = body_h - 8
        bar = max(20, track * LIST_ROWS // len(entries))
        pos = (track - bar) * window // max(1, len(entries) - LIST_ROWS)
        draw.fill((W - 8, HEADER_H + 4 + pos, 4, bar), th["divider"])


def draw_library(ctx):
    th = lib_theme(ctx)
    draw.fill((0, 0, constants.SCREEN_W, constants.SCREEN_H), th["bg"])
    items = ctx.get_list_items()
    entries = [(it.get("name", ""), _kind(it.get("name", ""), it.get("is_dir"))) for it in items]
    _header(th, "Library", ctx.current_path)
    _entries(entries, ctx.sel_index, ctx.scroll_y, ctx.library_view_mode == "grid", th)
    _footer(th, "A: open   B: list/grid   Y: favourite   X: filter   L1/R1: screens   START: quit")


def draw_favourites(ctx):
    th = lib_theme(ctx)
    draw.fill((0, 0, constants.SCREEN_W, constants.SCREEN_H), th["bg"])
    entries = [(os.path.basename(p), _kind(p, False)) for p in ctx.fav_files]
    _header(th, "Favourites", "%d file(s)" % len(entries))
    _entries(entries, ctx.fav_sel_idx, ctx.fav_scroll_y, ctx.library_view_mode == "grid", th)
    _footer(th, "A: open   Y: remove   B/X: list/grid   L1/R1: screens")


def draw_flashcards(ctx):
    th = lib_theme(ctx)
    W, H = constants.SCREEN_W, constants.SCREEN_H
    draw.fill((0, 0, W, H), th["bg"])
    cards = ctx.flashcards_list
    _header(th, "Flashcards", "%d card(s)" % len(cards))
    body_h = H - HEADER_H - FOOTER_H
    row_h = body_h // CARD_ROWS
    if not cards:
        draw.blit_centred("No flashcards yet", render.font_medium, th["secondary"], W // 2, HEADER_H + body_h // 2)
    top = ctx.flashcards_scroll_y
    for k in range(top, min(len(cards), top + CARD_ROWS)):
        card = cards[k] if isinstance(cards[k], dict) else {}
        y = HEADER_H + (k - top) * row_h
        if k == ctx.flashcards_sel_idx:
            draw.fill((12, y + 4, W - 24, row_h - 8), th["sel_border"])
            draw.fill((14, y + 6, W - 28, row_h - 12), th["sel_bg"])
            col = th["sel_text"]
        else:
            col = th["text"]
        src = "%s, %s, page %s" % (card.get("book_title", ""), card.get("chapter_title", ""), card.get("page", ""))
        draw.blit(draw.shorten(render.font_small, src, W - 80), render.font_small, th["accent"], 30, y + 14)
        for j, line in enumerate(draw.wrap(render.font_ui_medium, str(card.get("text", "")), W - 80, 3)):
            draw.blit(line, render.font_ui_medium, col, 30, y + 44 + j * 30)
    _footer(th, "A: open card   Y: delete   L1/R1: screens")
    if ctx.flashcard_modal_card is not None:
        _card_modal(ctx, th)


def _card_modal(ctx, th):
    W, H = constants.SCREEN_W, constants.SCREEN_H
    card = ctx.flashcard_modal_card if isinstance(ctx.flashcard_modal_card, dict) else {}
    draw.fill_alpha((0, 0, W, H), (0, 0, 0), 150)
    bw, bh = 820, 560
    x, y = (W - bw) // 2, (H - bh) // 2
    draw.fill((x, y, bw, bh), th["sel_border"])
    draw.fill((x + 2, y + 2, bw - 4, bh - 4), th["bg"])
    draw.blit(draw.shorten(render.font_medium, str(card.get("book_title", "")), bw - 60),
              render.font_medium, th["accent"], x + 30, y + 20, bold=True)
    draw.blit(draw.shorten(render.font_small, str(card.get("chapter_title", "")), bw - 60),
              render.font_small, th["secondary"], x + 30, y + 58)
    lines = []
    for para in str(card.get("text", "")).split("\n"):
        lines += textwrap.wrap(para, ui_views.FLASHCARD_MODAL_CHARS) or [""]
    shown = lines[ctx.flashcard_modal_scroll:ctx.flashcard_modal_scroll + ui_views.FLASHCARD_MODAL_LINES]
    for j, line in enumerate(shown):
        draw.blit(line, render.font_ui_medium, th["text"], x + 30, y + 100 + j * 44)
    draw.blit_centred("B: close   L1/R1: scroll   X: open the book   Y: delete", render.font_small,
                      th["secondary"], W // 2, y + bh - 40)
