"""The application context: one object whose named fields carry the application
state, plus the methods the engines call. Fields are plain attributes, so the
engines read, write and test them by name."""
import os

import sdl2

import app_state
import constants
import covers
import storage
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
        self._init_frame_fields()

    def _init_frame_fields(self):
        """Every field the engines and the input handling read, at its start value:
        each exists before the first frame and before the first book opens. The
        host replaces the stored settings (theme, rotation, view mode, filters) with
        the saved ones when it starts."""
        # main loop, controllers, held input
        self.running = True
        self.controllers = []
        self.state_before_quit = constants.STATE_BROWSE
        self.dpad_up_held = False
        self.dpad_down_held = False
        self.dpad_left_held = False
        self.dpad_right_held = False
        self.dpad_timer = 0
        self.dpad_horiz_timer = 0
        self.l2_pressed = False
        self.r2_pressed = False
        self.left_axis_held = False
        self.right_axis_held = False
        self.axis_dir_latch = None
        self.last_axis_scroll = 0
        self.reader_axis_step_count = 0
        self.last_pan_ticks = 0
        self.last_zoom_ticks = 0
        self.last_btn_zoom_ticks = 0
        self.comic_zoom_in_start = 0
        self.comic_zoom_out_start = 0
        # library, favourites, flashcards, format filter
        self.library_root = app_state.ROOT_DIR
        self.current_path = app_state.ROOT_DIR
        self.folders = []
        self.files = []
        self.sel_index = 0
        self.prev_sel_index = 0
        self.sel_time = 0
        self.scroll_y = 0
        self.library_view_mode = "list"
        self.active_format_filters = set(constants.ALL_FORMAT_IDS)
        self.format_filter_sel_index = 0
        self.cover_manager = covers.CoverManager()
        self._list_items = None
        self.fav_files = []
        self.fav_sel_idx = 0
        self.prev_fav_sel_idx = 0
        self.fav_sel_time = 0
        self.fav_scroll_y = 0
        self.flashcards_list = []
        self.flashcards_sel_idx = 0
        self.prev_flashcards_sel_idx = 0
        self.flashcard_sel_time = 0
        self.flashcards_scroll_y = 0
        self.flashcard_modal_card = None
        self.flashcard_modal_scroll = 0
        self.flashcard_delete_confirm = None
        # text reader: popup, word cursor, HUD (the engine writes the book's fields
        # and the typography when a book opens)
        self.show_typography_popup = False
        self.typography_sel_idx = 0
        self.reader_cursor_mode = False
        self.cursor_line = 0
        self.cursor_word_idx = 0
        self.selection_anchor = None
        self.show_hud = True
        # the open book as an empty one leaves it, the typography at the stored
        # defaults and the popup's snapshot equal to them
        self.raw_chapters = []
        self.current_ch_idx = 0
        self.reader_lines = []
        self.reader_scroll_y = 0
        self.chapter_offsets = []
        self.line_height = 0
        self.lines_per_page = 0
        self.page_items_drawn = 0
        self.space_width = 0
        typo = storage.DEFAULT_TYPOGRAPHY
        self.current_font_size = typo["font_size"]
        self.line_spacing_mult = float(typo["line_spacing"])
        self.paragraph_spacing_mult = float(typo["paragraph_spacing"])
        self.word_spacing_mult = float(typo["word_spacing"])
        self.margin_side = int(typo["margin_side"])
        self.text_justify = bool(typo["text_justify"])
        self.available_fonts = []
        self.current_font_idx = 0
        self.current_font_file = typo["font_file"]
        self.reading_font_bytes = None
        self.orig_font_size = self.current_font_size
        self.orig_line_spacing = self.line_spacing_mult
        self.orig_paragraph_spacing = self.paragraph_spacing_mult
        self.orig_word_spacing = self.word_spacing_mult
        self.orig_margin_side = self.margin_side
        self.orig_text_justify = self.text_justify
        self.orig_theme_idx = self.theme_idx
        self.orig_font_idx = self.current_font_idx
        self.orig_font_file = self.current_font_file
        # table of contents, image view, page select, comic HUD
        self.toc_tab = 0
        self.toc_sel_index = 0
        self.toc_scroll_y = 0
        self.toc_img_sel_index = 0
        self.visible_items = 12
        self.book_images = []
        self.image_loader = None
        self.current_image_idx = 0
        self.image_zoom = -1.0
        self.image_pan_x = 0
        self.image_pan_y = 0
        self.image_rotation = 0
        self.image_view_source = "reader"
        self.page_select_temp = 0
        self.show_comic_hud = True
        # comic strip geometry, preloading and page-turn bookkeeping; the values are
        # the ones the engines take for an absent field
        self._cached_cum_heights = None
        self._cached_cum_key = None
        self._last_preload_key = None
        self._last_active_p = None
        self._needs_preloader_refresh = False
        self.last_comic_page_turn = 0
        # the cover warm-up's last pages: none yet
        self.last_prewarm_page = -1
        self.last_prewarm_fav_page = -1

    # --- the library -------------------------------------------------------
    def open_folder(self, path):
        """Shows `path` in the library, listed with the current format filter."""
        self.current_path = path
        self.folders, self.files = app_state.get_directory_contents(path, self.active_format_filters)
        self.invalidate_list_items()
        self.sel_index = 0
        self.scroll_y = 0

    def get_list_items(self):
        """The library's entries in display order: ".." below the library's root,
        then the folders, then the files. Built once per listing."""
        if self._list_items is None:
            items = []
            if os.path.normpath(self.current_path) != os.path.normpath(self.library_root):
                items.append({"name": "..", "is_dir": True})
            items.extend({"name": n, "is_dir": True} for n in self.folders)
            items.extend({"name": n, "is_dir": False} for n in self.files)
            self._list_items = items
        return self._list_items

    def invalidate_list_items(self):
        self._list_items = None

    def refresh_favourites(self):
        """Reloads the favourites; the selection stays inside the list."""
        self.fav_files = storage.load_favourites()
        self.fav_sel_idx = max(0, min(self.fav_sel_idx, len(self.fav_files) - 1))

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

    # --- the text reader's lines ---------------------------------------------
    def get_line_words(self, line):
        """The words shown on line `line` of the open chapter; pictures, notes and
        lines outside the chapter show none."""
        lines = getattr(self, "reader_lines", None) or []
        if 0 <= line < len(lines) and isinstance(lines[line], str):
            return lines[line].split()
        return []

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
