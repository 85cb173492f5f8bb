"""The comic reader's views: one page with zoom and pan, the webtoon strip, and the
page select screen. Page textures are the engine's; this only copies them."""
import bisect

import comics
import constants
import render
from hostapp import draw

BG = (12, 12, 14)
HUD_TEXT = (240, 240, 240)


def _round(x):
    return int(round(x))


class ComicView:
    def __init__(self, app):
        self.app = app
        self.missing = False   # a visible page had no texture yet on the last draw

    def draw(self, ctx, vw, vh):
        self.app.panelworks.ensure_comic_page_texture(ctx)
        draw.fill((0, 0, vw, vh), BG)
        self.missing = False
        if not ctx.book_pages:
            draw.blit_centred("No pages", render.font_medium, HUD_TEXT, vw // 2, vh // 2)
            return
        if ctx.comic_mode == 0:
            self._single(ctx, vw, vh)
        else:
            self._strip(ctx, vw, vh)
        if getattr(ctx, "show_comic_hud", True):
            self._hud(ctx, vw)

    def _single(self, ctx, vw, vh):
        p = ctx.current_page_idx
        rec = ctx.comic_page_textures.get(p)
        if not rec or not rec.get("tex"):
            self._wait_for(ctx, p)
            draw.blit_centred("Page %d" % (p + 1), render.font_large, HUD_TEXT, vw // 2, vh // 2 - 16)
            return
        zoom = ctx.comic_zoom_level if ctx.comic_zoom_level > 0 else 1.0
        sw = _round(vw * zoom)
        aspect = rec["h"] / rec["w"] if rec["w"] > 0 else 1.0
        sh = _round(sw * aspect)
        x = -ctx.comic_pan_x if sw > vw else (vw - sw) // 2
        y = -ctx.comic_pan_y if sh > vh else (vh - sh) // 2
        draw.copy(rec["tex"], (x, y, sw, sh))

    def _strip(self, ctx, vw, vh):
        pw = self.app.panelworks
        cum = pw.get_comic_cum_heights(ctx, vw)
        zoom = ctx.comic_zoom_level
        eff_w = _round(vw * zoom) if zoom > 1.0 else vw
        x = -ctx.comic_pan_x if eff_w > vw else 0
        top = ctx.comic_scroll_y
        first = max(0, bisect.bisect_right(cum, top) - 1)
        for p in range(first, len(cum) - 1):
            y0 = cum[p] - top
            if y0 >= vh:
                break
            h = cum[p + 1] - cum[p]
            rec = ctx.comic_page_textures.get(p)
            if rec and rec.get("tex"):
                draw.copy(rec["tex"], (x, _round(y0), eff_w, h))
            else:
                self._wait_for(ctx, p)
                draw.frame((x + 8, _round(y0) + 8, eff_w - 16, h - 16), (70, 70, 76), 2)
                draw.blit_centred("Page %d" % (p + 1), render.font_large, HUD_TEXT, vw // 2,
                                  _round(y0) + min(h, vh) // 2 - 16)

    def _wait_for(self, ctx, p):
        # A page still to come keeps the view drawing; one that failed does not.
        if not (0 <= p < len(ctx.book_pages)
                and comics.ComicArchive.has_failed(ctx.current_filepath, ctx.book_pages[p])):
            self.missing = True

    def _hud(self, ctx, vw):
        n = len(ctx.book_pages)
        mode = "Webtoon" if ctx.comic_mode else "Page"
        zoom = "fit" if ctx.comic_zoom_level <= 0 else "%d%%" % _round(ctx.comic_zoom_level * 100)
        label = "%s %d / %d   zoom %s" % (mode, ctx.current_page_idx + 1, n, zoom)
        draw.fill_alpha((0, 0, vw, 40), (0, 0, 0), 150)
        draw.blit(label, render.font_small, HUD_TEXT, 16, 9)


class PageSelectView:
    COLS, ROWS = 5, 3

    def __init__(self, app):
        self.app = app

    def draw(self, ctx):
        W, H = constants.SCREEN_W, constants.SCREEN_H
        draw.fill((0, 0, W, H), BG)
        n = len(ctx.book_pages) if ctx.book_pages else 1
        sel = max(0, min(ctx.page_select_temp, n - 1))
        draw.blit("Go to page %d / %d" % (sel + 1, n), render.font_medium, HUD_TEXT, 30, 20, bold=True)
        per = self.COLS * self.ROWS
        first = (sel // per) * per
        cw, ch = (W - 60) // self.COLS, (H - 160) // self.ROWS
        for k in range(first, min(n, first + per)):
            r, c = divmod(k - first, self.COLS)
            x, y = 30 + c * cw, 80 + r * ch
            if k == sel:
                draw.fill((x - 4, y - 4, cw - 8, ch - 8), (90, 160, 255))
            draw.fill((x, y, cw - 16, ch - 16), (40, 40, 46))
            rec = ctx.comic_page_textures.get(k)
            if rec and rec.get("tex"):
                tw, th = draw.fit(rec["w"], rec["h"], cw - 24, ch - 48, upscale=True)
                draw.copy(rec["tex"], (x + (cw - 16 - tw) // 2, y + 4, tw, th))
            draw.blit_centred(str(k + 1), render.font_small, HUD_TEXT, x + (cw - 16) // 2, y + ch - 44)
        draw.blit_centred("A: go   B: back   X: current page   L1/R1: ten pages   L2/R2: close",
                          render.font_small, HUD_TEXT, W // 2, H - 34)
