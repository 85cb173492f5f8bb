"""The host application: window, renderer, context, the five modules and the main
loop.

Per frame: the frame's SDL events go to route_events, then
process_continuous_inputs polls what is held; the screen is drawn when
ctx.needs_redraw asks (and while a toast shows or a visible comic page still
waits for its texture), with the painter of whatever overlay shows and the toast
last. The host owns every texture it makes (inline pictures, thumbnails, the
image view, the rotated view) and releases each once."""
import ctypes
import importlib
import os
import sys

import sdl2
from sdl2 import sdlimage, sdlttf

import comics
import constants
import context
import render
import storage
from hostapp import comic_view, draw, keyboard, ledger, library_view, reader_view

MODULES = ("typecase", "pagewright", "panelworks", "switchyard", "modalkit")
FRAME_MS = 16
TOAST_MS = 2000


class HostError(RuntimeError):
    pass


class HostApp:
    def __init__(self, library, title="Quillbox", hidden=False, keyboard_pad=None):
        self.library = os.path.abspath(library)
        self.title = title
        self.hidden = hidden
        self.keyboard_pad = keyboard_pad   # None: only when no controller is plugged in
        self.window = None
        self.sdl_renderer = None
        self.ctx = None
        self.pad = None
        self.mods = {}
        self.view_tex = None
        self.view_tex_size = None
        self.view_image_key = None
        self.view_image_size = (0, 0)
        self.shot_paths = []
        self.force_draw = True
        self.frames = 0
        self.draws = 0
        self.on_frame = None   # called before each frame's events are read (the tour)
        self.clock = None      # the frame's ticks: SDL's tick counter unless a tour sets its own
        self.messages = []     # the lines the host reported while running

    # --- start and stop ---------------------------------------------------------------
    def start(self):
        # The hidden window of a tour never has the focus; controller input counts all the same.
        sdl2.SDL_SetHint(sdl2.SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, b"1")
        flags = sdl2.SDL_INIT_VIDEO | sdl2.SDL_INIT_EVENTS | sdl2.SDL_INIT_GAMECONTROLLER | sdl2.SDL_INIT_JOYSTICK
        if sdl2.SDL_Init(flags) != 0:
            raise HostError("SDL_Init: %s" % sdl2.SDL_GetError().decode())
        sdlimage.IMG_Init(sdlimage.IMG_INIT_PNG | sdlimage.IMG_INIT_JPG)
        if sdlttf.TTF_Init() != 0:
            raise HostError("TTF_Init failed")
        wflags = sdl2.SDL_WINDOW_HIDDEN if self.hidden else sdl2.SDL_WINDOW_SHOWN
        self.window = sdl2.SDL_CreateWindow(self.title.encode(), sdl2.SDL_WINDOWPOS_CENTERED,
                                            sdl2.SDL_WINDOWPOS_CENTERED, constants.SCREEN_W,
                                            constants.SCREEN_H, wflags)
        if not self.window:
            raise HostError("SDL_CreateWindow: %s" % sdl2.SDL_GetError().decode())
        ren = sdl2.SDL_CreateRenderer(self.window, -1, sdl2.SDL_RENDERER_ACCELERATED
                                      | sdl2.SDL_RENDERER_TARGETTEXTURE)
        if not ren:
            ren = sdl2.SDL_CreateRenderer(self.window, -1, sdl2.SDL_RENDERER_SOFTWARE)
        if not ren:
            raise HostError("SDL_CreateRenderer: %s" % sdl2.SDL_GetError().decode())
        self.sdl_renderer = ren
        render.init(ren)
        self.ctx = context.Context(render.renderer)
        self._restore_settings(self.ctx)
        for name in MODULES:
            try:
                self.mods[name] = importlib.import_module(name)
            except ImportError as e:
                raise HostError("module %s cannot be loaded: %s" % (name, e)) from None
        self.pw = self.mods["pagewright"]
        self.panelworks = self.mods["panelworks"]
        self.router = self.mods["switchyard"]
        self.painters = self.mods["modalkit"]
        self.reader = reader_view.ReaderView(self)
        self.toc = reader_view.TocView(self)
        self.image = reader_view.ImageView(self)
        self.comic = comic_view.ComicView(self)
        self.page_select = comic_view.PageSelectView(self)
        want_pad = self.keyboard_pad
        if want_pad is None:
            want_pad = not any(sdl2.SDL_IsGameController(i) for i in range(sdl2.SDL_NumJoysticks()))
        if want_pad:
            self.pad = keyboard.VirtualPad()
            self.pad.attach()
        return self

    def video_driver(self):
        name = sdl2.SDL_GetCurrentVideoDriver()
        return name.decode() if name else ""

    def _restore_settings(self, ctx):
        ctx.theme_idx = int(storage.load_setting("theme_idx", 0) or 0)
        ctx.reader_rotation_idx = int(storage.load_setting("reader_rotation_idx", 0) or 0) % 4
        view = storage.load_setting("library_view", "list")
        ctx.library_view_mode = "grid" if view == "grid" else "list"
        filters = storage.load_setting("format_filters", None)
        if isinstance(filters, list):
            ctx.active_format_filters = set(f for f in filters if f in constants.ALL_FORMAT_IDS)
        ctx.library_root = self.library
        ctx.open_folder(self.library)

    def shutdown(self):
        ctx = self.ctx
        if ctx is not None:
            if ctx.comic_page_textures and "panelworks" in self.mods:
                self.mods["panelworks"].close_comic(ctx)
            comics.ComicPreloader.clear()
            comics.ComicPreloader.wait_idle(5.0)
            comics.ComicArchive.close_active()
            ctx.clear_inline_image_cache()
            ctx.clear_book_img_thumb_cache()
            if ctx.loaded_image_tex:
                sdl2.SDL_DestroyTexture(ctx.loaded_image_tex)
                ctx.loaded_image_tex = None
                ctx.loaded_image_idx = -1
            ctx.comic_thumb_manager.clear()
            self._close_reading_fonts(ctx)
            for c in list(ctx.controllers):
                sdl2.SDL_GameControllerClose(c)
            ctx.controllers = []
        if getattr(self, "reader", None) is not None:
            self.reader.close()
        if self.view_tex:
            sdl2.SDL_DestroyTexture(self.view_tex)
            self.view_tex = None
        if self.pad is not None:
            self.pad.close()
            self.pad = None
        render.close()
        if self.sdl_renderer:
            sdl2.SDL_DestroyRenderer(self.sdl_renderer)
            self.sdl_renderer = None
        if self.window:
            sdl2.SDL_DestroyWindow(self.window)
            self.window = None
        sdlttf.TTF_Quit()
        sdlimage.IMG_Quit()
        sdl2.SDL_Quit()

    def _close_reading_fonts(self, ctx):
        closed = set()
        handles = [entry[0] for entry in ctx.font_cache.values() if entry]
        handles.append(getattr(ctx, "font_medium", None))
        for font in handles:
            a = ledger.address(font) if font else 0
            if a and a not in closed:
                closed.add(a)
                sdlttf.TTF_CloseFont(font)
        ctx.font_cache = {}
        ctx.font_medium = None

    # --- the main loop -------------------------------------------------------------------
    def poll_events(self):
        events = []
        while True:
            ev = sdl2.SDL_Event()
            if not sdl2.SDL_PollEvent(ctypes.byref(ev)):
                break
            if ev.type in (sdl2.SDL_WINDOWEVENT, sdl2.SDL_RENDER_TARGETS_RESET):
                self.force_draw = True   # uncovered, restored, or the view texture lost
            if self.pad is not None:
                if self.pad.is_own_sampled_event(ev):
                    continue
                events.append(ev)
                events.extend(self.pad.handle_key(ev))
            else:
                events.append(ev)
        return events

    def frame(self):
        if self.on_frame is not None:
            self.on_frame(self)
        events = self.poll_events()
        ctx = self.ctx
        ticks = self.clock() if self.clock is not None else sdl2.SDL_GetTicks()
        try:
            self.router.route_events(ctx, events, ticks)
        except OSError as e:
            # A record that cannot be written (a full or read-only disk): the router
            # stops at the failing event. On a quit the book is still closed and the
            # reader still quits; otherwise reading goes on.
            if self._asks_quit(ctx, events):
                self.report("the open book's position was not saved: %s" % e)
                self._close_open_comic(ctx)
                ctx.running = False
            else:
                self._not_saved(ctx, e, ticks)
        if ctx.running:
            try:
                self.router.process_continuous_inputs(ctx, ticks)
            except OSError as e:
                self._not_saved(ctx, e, ticks)
        if ctx.running and self.wants_draw(ticks):
            self.draw(ticks)
        self.frames += 1

    def report(self, text):
        """One line of the host's output about something that went wrong."""
        self.messages.append(text)
        print("quillbox: %s" % text, file=sys.stderr, flush=True)

    def _not_saved(self, ctx, error, ticks):
        # Reading goes on: the window says it too, or the loss goes unseen there.
        line = "a record was not saved: %s" % error
        self.report(line)
        ctx.set_toast(line, ticks)
        ctx.needs_redraw = True

    @staticmethod
    def _asks_quit(ctx, events):
        # Quit and Escape leave the state as it was; the confirmed quit (B) leaves
        # the confirmation showing.
        for ev in events:
            if ev.type == sdl2.SDL_QUIT:
                return True
            if ev.type == sdl2.SDL_KEYDOWN and ev.key.keysym.sym == sdl2.SDLK_ESCAPE:
                return True
            if (ev.type == sdl2.SDL_CONTROLLERBUTTONDOWN and ev.cbutton.button == sdl2.SDL_CONTROLLER_BUTTON_B
                    and ctx.state == constants.STATE_QUIT_CONFIRM):
                return True
        return False

    def _close_open_comic(self, ctx):
        if ctx.comic_page_textures or ctx.loaded_comic_texture:
            self.panelworks.close_comic(ctx)

    def run(self, max_frames=None):
        while self.ctx.running and (max_frames is None or self.frames < max_frames):
            t0 = sdl2.SDL_GetTicks()
            self.frame()
            spent = sdl2.SDL_GetTicks() - t0
            if spent < FRAME_MS:
                sdl2.SDL_Delay(FRAME_MS - spent)

    def wants_draw(self, ticks):
        ctx = self.ctx
        if ctx.needs_redraw or self.force_draw or self.shot_paths or ctx.toast_message:
            return True
        return ctx.state == constants.STATE_COMIC_READER and self.comic.missing

    # --- drawing ------------------------------------------------------------------------
    def draw(self, ticks):
        ctx = self.ctx
        ren = self.sdl_renderer
        sdl2.SDL_SetRenderTarget(ren, None)
        sdl2.SDL_SetRenderDrawColor(ren, 0, 0, 0, 255)
        sdl2.SDL_RenderClear(ren)
        state = ctx.state
        base = ctx.state_before_quit if state == constants.STATE_QUIT_CONFIRM else state
        if base in (constants.STATE_FORMAT_FILTER, constants.STATE_ABOUT, constants.STATE_QUIT_CONFIRM):
            base = constants.STATE_BROWSE
        if base == constants.STATE_READER:
            self._in_view(self.reader.draw_page)
        elif base == constants.STATE_COMIC_READER:
            self._in_view(self.comic.draw)
        elif base == constants.STATE_TOC:
            self.toc.draw(ctx)
        elif base == constants.STATE_IMAGE_VIEW:
            self.image.draw(ctx)
        elif base == constants.STATE_PAGE_SELECT:
            self.page_select.draw(ctx)
        elif base == constants.STATE_FAVOURITES:
            library_view.draw_favourites(ctx)
        elif base == constants.STATE_FLASHCARDS:
            library_view.draw_flashcards(ctx)
        else:
            library_view.draw_library(ctx)
        self._overlays(ctx, state, base)
        ctx.toast_message = self.painters.draw_toast_notification(
            render.renderer, ctx.toast_message, ctx.toast_ticks, ticks, render.font_small, render.render_text)
        for path in self.shot_paths:
            self._save_screenshot(path)
        self.shot_paths = []
        sdl2.SDL_RenderPresent(ren)
        ctx.needs_redraw = False
        self.force_draw = False
        self.draws += 1

    def _in_view(self, paint):
        """Paints a reading view at its rotated size, turned onto the screen."""
        ctx = self.ctx
        vw, vh = ctx.get_reader_view_size()
        rot = ctx.reader_rotation_idx % 4
        if rot == 0:
            paint(ctx, vw, vh)
            return
        ren = self.sdl_renderer
        if self.view_tex is None or self.view_tex_size != (vw, vh):
            if self.view_tex:
                sdl2.SDL_DestroyTexture(self.view_tex)
            self.view_tex = sdl2.SDL_CreateTexture(ren, sdl2.SDL_PIXELFORMAT_ARGB8888,
                                                   sdl2.SDL_TEXTUREACCESS_TARGET, vw, vh)
            self.view_tex_size = (vw, vh)
        if not self.view_tex:
            self.view_tex = None
            paint(ctx, vw, vh)
            return
        sdl2.SDL_SetRenderTarget(ren, self.view_tex)
        try:
            paint(ctx, vw, vh)
        finally:
            sdl2.SDL_SetRenderTarget(ren, None)
        x = (constants.SCREEN_W - vw) // 2
        y = (constants.SCREEN_H - vh) // 2
        draw.copy(self.view_tex, (x, y, vw, vh), angle=90 * rot)

    def _overlays(self, ctx, state, base):
        mk = self.painters
        ren = render.renderer
        theme = reader_view.theme(ctx)
        if base == constants.STATE_READER and ctx.show_typography_popup:
            mk.draw_typography_popup(ren, theme, ctx.current_font_size, ctx.line_spacing_mult,
                                     getattr(ctx, "paragraph_spacing_mult", 1.0), ctx.word_spacing_mult,
                                     ctx.margin_side, ctx.theme_idx, ctx.typography_sel_idx,
                                     render.font_ui_medium, render.font_small, render.render_text,
                                     current_font_name=self._font_name(ctx),
                                     text_justify=getattr(ctx, "text_justify", True))
        if base == constants.STATE_FLASHCARDS and ctx.flashcard_delete_confirm is not None:
            mk.draw_delete_confirm_dialog(ren, theme, render.font_large, render.font_ui_medium, render.render_text)
        if state == constants.STATE_FORMAT_FILTER:
            mk.draw_format_filter_dialog(ren, ctx.theme_idx, ctx.active_format_filters,
                                         ctx.format_filter_sel_index, constants.ALL_FORMAT_IDS,
                                         constants.FORMAT_CATEGORIES, render.font_medium,
                                         render.font_small, render.render_text)
        elif state == constants.STATE_ABOUT:
            mk.draw_about_dialog(ren, ctx.theme_idx, render.font_medium, render.font_large,
                                 render.font_small, render.render_text)
        elif state == constants.STATE_QUIT_CONFIRM:
            mk.draw_quit_confirm_dialog(ren, theme, render.font_large, render.font_ui_medium, render.render_text)

    def _font_name(self, ctx):
        fonts = getattr(ctx, "available_fonts", None) or []
        idx = getattr(ctx, "current_font_idx", 0)
        if 0 <= idx < len(fonts):
            return fonts[idx].get("name", "")
        return ""

    # --- pictures the host's views show ------------------------------------------------
    def ensure_view_image(self, ctx):
        """Keeps ctx.loaded_image_tex on the picture the image view shows."""
        idx = ctx.current_image_idx
        key = (ctx.current_filepath, idx, id(ctx.image_loader))
        if key == self.view_image_key and (ctx.loaded_image_tex or ctx.loaded_image_idx == idx):
            return
        if ctx.loaded_image_tex:
            sdl2.SDL_DestroyTexture(ctx.loaded_image_tex)
            ctx.loaded_image_tex = None
        tex, w, h = draw.texture_from_bytes(self._image_bytes(ctx, idx))
        ctx.loaded_image_tex = tex
        ctx.loaded_image_idx = idx
        self.view_image_key = key
        self.view_image_size = (w, h)

    def thumb(self, ctx, idx, max_w, max_h):
        """The table of contents' thumbnail of picture `idx` (kept in the context's cache)."""
        entry = ctx.book_img_thumb_cache.get(idx)
        if entry is None:
            tex, w, h = draw.texture_from_bytes(self._image_bytes(ctx, idx))
            tw, th = draw.fit(w, h, max_w, max_h, upscale=True)
            entry = {"tex": tex, "w": tw, "h": th}
            ctx.book_img_thumb_cache[idx] = entry
        return entry

    def _image_bytes(self, ctx, idx):
        loader = ctx.image_loader
        if loader is None or not 0 <= idx < len(ctx.book_images):
            return None
        try:
            return loader(idx)
        except Exception as e:  # a broken picture shows as missing
            comics.log_debug("picture %r: %s" % (idx, e))
            return None

    # --- screenshots ---------------------------------------------------------------------
    def screenshot(self, path):
        """Asks for the next drawn frame to be written to `path` as PNG."""
        self.shot_paths.append(path)

    def _save_screenshot(self, path):
        ren = self.sdl_renderer
        w, h = ctypes.c_int(), ctypes.c_int()
        sdl2.SDL_GetRendererOutputSize(ren, ctypes.byref(w), ctypes.byref(h))
        surf = sdl2.SDL_CreateRGBSurfaceWithFormat(0, w.value, h.value, 32, sdl2.SDL_PIXELFORMAT_ABGR8888)
        if not surf:
            raise HostError("screenshot surface: %s" % sdl2.SDL_GetError().decode())
        try:
            s = surf.contents
            if sdl2.SDL_RenderReadPixels(ren, None, sdl2.SDL_PIXELFORMAT_ABGR8888, s.pixels, s.pitch) != 0:
                raise HostError("SDL_RenderReadPixels: %s" % sdl2.SDL_GetError().decode())
            os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
            if sdlimage.IMG_SavePNG(surf, os.fsencode(path)) != 0:
                raise HostError("IMG_SavePNG: %s" % sdl2.SDL_GetError().decode())
        finally:
            sdl2.SDL_FreeSurface(surf)
