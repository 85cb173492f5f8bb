// What panelworks reads of its host: the context's fields and methods, and the names
// it finds in its own module dict (bound at load by py_module.cpp, or its own
// operations, which the host may rebind). Each name is declared here once.
#pragma once

#include "host/pyhost.h"

namespace panelworks {

// ---------------------------------------------------------------------------
// Context fields.

// The open comic: its file, its page names and the page shown.
inline const qb::Name kCurrentFilepath("current_filepath");
inline const qb::Name kBookPages("book_pages");
inline const qb::Name kCurrentPageIdx("current_page_idx");
// Saved with the progress; the comic reader does not use it otherwise.
inline const qb::Name kCurrentFontSize("current_font_size");
// 0 one page at a time, 1 webtoon (a vertical strip of every page).
inline const qb::Name kComicMode("comic_mode");
inline const qb::Name kReaderRotationIdx("reader_rotation_idx");
inline const qb::Name kNeedsRedraw("needs_redraw");

// Zoom and pan of the single page; the float pans carry what the integer ones round.
inline const qb::Name kComicZoomLevel("comic_zoom_level");
inline const qb::Name kComicPanX("comic_pan_x");
inline const qb::Name kComicPanY("comic_pan_y");
inline const qb::Name kComicPanFx("comic_pan_fx");
inline const qb::Name kComicPanFy("comic_pan_fy");

// The webtoon strip: its scroll position and direction, and the page under its top edge.
inline const qb::Name kComicScrollY("comic_scroll_y");
inline const qb::Name kLastComicScrollY("last_comic_scroll_y");
inline const qb::Name kComicScrollDir("comic_scroll_dir");
inline const qb::Name kLastActiveP("_last_active_p");

// Page shapes: measured aspect (h / w) and strip height per page, the ratio assumed for
// pages not yet measured, and the cached page tops with the key they were made for.
inline const qb::Name kComicPageAspects("comic_page_aspects");
inline const qb::Name kComicDefaultAspect("comic_default_aspect");
inline const qb::Name kComicPageHeights("comic_page_heights");
inline const qb::Name kCachedCumKey("_cached_cum_key");
inline const qb::Name kCachedCumHeights("_cached_cum_heights");

// Page textures: the resident records by page, the one the host draws and its size.
inline const qb::Name kComicPageTextures("comic_page_textures");
inline const qb::Name kLoadedComicTexture("loaded_comic_texture");
inline const qb::Name kLoadedComicPageIdx("loaded_comic_page_idx");
inline const qb::Name kComicImgW("comic_img_w");
inline const qb::Name kComicImgH("comic_img_h");

// Background decoding: the last request's key and the host's refresh flag.
inline const qb::Name kLastPreloadKey("_last_preload_key");
inline const qb::Name kNeedsPreloaderRefresh("_needs_preloader_refresh");

// Held input: while the strip scrolls, pages off the current one are not decoded here.
inline const qb::Name kLeftAxisHeld("left_axis_held");
inline const qb::Name kDpadUpHeld("dpad_up_held");
inline const qb::Name kDpadDownHeld("dpad_down_held");
inline const qb::Name kDpadLeftHeld("dpad_left_held");
inline const qb::Name kDpadRightHeld("dpad_right_held");
inline const qb::Name kDpadTimer("dpad_timer");
inline const qb::Name kDpadHorizTimer("dpad_horiz_timer");
inline const qb::Name kComicZoomInHeld("comic_zoom_in_held");
inline const qb::Name kComicZoomOutHeld("comic_zoom_out_held");

// The host's objects on the context: its renderer (the SDL renderer is its
// `sdlrenderer`) and the thumbnail manager.
inline const qb::Name kRenderer("renderer");
inline const qb::Name kSdlrenderer("sdlrenderer");
inline const qb::Name kComicThumbManager("comic_thumb_manager");

// ---------------------------------------------------------------------------
// Context methods.

inline const qb::Name kGetReaderViewSize("get_reader_view_size");
inline const qb::Name kRotateReaderDirection("rotate_reader_direction");
inline const qb::Name kSetToast("set_toast");

// ---------------------------------------------------------------------------
// Module globals.

// The runtime's modules.
inline const qb::Name gBisect("bisect");
inline const qb::Name gCtypes("ctypes");
// From the host's `storage`.
inline const qb::Name gLoadSave("load_save");
inline const qb::Name gWriteReaderRotationIdx("write_reader_rotation_idx");
inline const qb::Name gWriteSave("write_save");
// From the host's `comics`.
inline const qb::Name gComicArchive("ComicArchive");
inline const qb::Name gComicPreloader("ComicPreloader");
inline const qb::Name gLoadImageSurface("load_image_surface");
inline const qb::Name gLogDebug("log_debug");
// From the host's `ui_views`.
inline const qb::Name gResetComicHudCache("reset_comic_hud_cache");
// The module's own operations that others reach through the module dict.
inline const qb::Name gLoadSinglePageTexture("_load_single_page_texture");
inline const qb::Name gGetComicCumHeights("get_comic_cum_heights");
inline const qb::Name gGetPageCumY("get_page_cum_y");
inline const qb::Name gJumpToComicPage("jump_to_comic_page");
inline const qb::Name gHandleComicPan("handle_comic_pan");

// ---------------------------------------------------------------------------
// Keys of a page texture record, interned as a Python literal's are: every frame reads them.

inline const qb::Name kTex("tex");
inline const qb::Name kW("w");
inline const qb::Name kH("h");

// ---------------------------------------------------------------------------
// Methods of the host's objects above.

// ComicArchive
inline const qb::Name kGetPages("get_pages");
inline const qb::Name kGetDecodedSurface("get_decoded_surface");
inline const qb::Name kReadImageData("read_image_data");
inline const qb::Name kSetActiveFilepath("set_active_filepath");
inline const qb::Name kCloseActive("close_active");
// ComicPreloader
inline const qb::Name kRequestPreload("request_preload");
// ComicPreloader and the thumbnail manager (and the context's tables, being mappings)
inline const qb::Name kClear("clear");
// the thumbnail manager
inline const qb::Name kCleanupCache("cleanup_cache");

}  // namespace panelworks
