"""The application context: one object whose named fields carry the application
state, plus the methods the engines call. Fields are plain attributes, so the
engines read, write and test them by name."""
import sdl2

import constants
import thumbs


class Context:
    def __init__(self, renderer=None):
        self.state = constants.STATE_BROWSE
        self.needs_redraw = True
        self.renderer = renderer
        self.reader_rotation_idx = 0
        self.theme_idx = 0
        self.toast_message = None
        self.toast_ticks = 0
        self.toasts = []  # every toast shown, in order (the host's log of them)
        self.font_cache = {}
        self.font_medium = None
        self.inline_image_cache = {}
        self.book_img_thumb_cache = {}
        self.loaded_image_tex = None
        self.loaded_image_idx = -1
        self.current_filepath = ""
        self.current_font_size = 28
        # The comic reader's view state (the engine resets it on every open).
        self.book_pages = []
        self.current_page_idx = 0
        self.comic_mode = 0
        self.comic_zoom_level = -1.0
        self.comic_pan_x = 0
        self.comic_pan_y = 0
        self.comic_pan_fx = 0.0
        self.comic_pan_fy = 0.0
        self.comic_scroll_y = 0.0
        self.last_comic_scroll_y = 0.0
        self.comic_scroll_dir = 1
        self.comic_page_textures = {}
        self.comic_page_heights = {}
        self.comic_page_aspects = {}
        self.comic_default_aspect = 0.0
        self.comic_img_w = 0
        self.comic_img_h = 0
        self.loaded_comic_texture = None
        self.loaded_comic_page_idx = -1
        self.comic_zoom_in_held = False
        self.comic_zoom_out_held = False
        self.comic_thumb_manager = thumbs.ComicThumbManager()

    # --- toasts -------------------------------------------------------------
    def set_toast(self, message, ticks=None):
        if ticks is None:
            ticks = sdl2.SDL_GetTicks()
        self.toast_message = message
        self.toast_ticks = ticks
        self.toasts.append(message)

    # --- the rotated reading view -------------------------------------------
    def get_reader_view_size(self):
        if self.reader_rotation_idx % 2:
            return constants.SCREEN_H, constants.SCREEN_W
        return constants.SCREEN_W, constants.SCREEN_H

    def rotate_reader_direction(self, dx, dy):
        """A physical direction turned into the frame of the view, which is drawn
        turned clockwise by reader_rotation_idx quarter turns."""
        r = self.reader_rotation_idx % 4
        if r == 0:
            return dx, dy
        if r == 1:
            return dy, -dx
        if r == 2:
            return -dx, -dy
        return -dy, dx

    # --- the text reader's image caches --------------------------------------
    def clear_inline_image_cache(self):
        for entry in self.inline_image_cache.values():
            tex = entry.get("tex") if isinstance(entry, dict) else None
            if tex:
                sdl2.SDL_DestroyTexture(tex)
        self.inline_image_cache = {}

    def clear_book_img_thumb_cache(self):
        for entry in self.book_img_thumb_cache.values():
            tex = entry.get("tex") if isinstance(entry, dict) else None
            if tex:
                sdl2.SDL_DestroyTexture(tex)
        self.book_img_thumb_cache = {}
