// Every name switchyard reads: the fields and methods the host's context must hold,
// the module globals it looks up at each use (bound at load by py_module.cpp; the host
// or a test may rebind them), and the names it reads on what the host hands it (the SDL
// binding, events, records, helper objects). Each is interned once, on first use.
#pragma once

#include "host/fast.h"
#include "host/pyhost.h"

namespace switchyard {

// ---------------------------------------------------------------------------
// Context fields.

// The screen, the quit confirmation, the main loop and the controllers.
inline const qb::Name kState("state");
inline const qb::Name kStateBeforeQuit("state_before_quit");
inline const qb::Name kRunning("running");
inline const qb::Name kNeedsRedraw("needs_redraw");
inline const qb::Name kControllers("controllers");

// Held buttons and the repeat counters of the held d-pad.
inline const qb::Name kDpadUpHeld("dpad_up_held");
inline const qb::Name kDpadDownHeld("dpad_down_held");
inline const qb::Name kDpadLeftHeld("dpad_left_held");
inline const qb::Name kDpadRightHeld("dpad_right_held");
inline const qb::Name kDpadTimer("dpad_timer");
inline const qb::Name kDpadHorizTimer("dpad_horiz_timer");
inline const qb::Name kComicZoomInHeld("comic_zoom_in_held");
inline const qb::Name kComicZoomOutHeld("comic_zoom_out_held");
inline const qb::Name kComicZoomInStart("comic_zoom_in_start");
inline const qb::Name kComicZoomOutStart("comic_zoom_out_start");
inline const qb::Name kL2Pressed("l2_pressed");
inline const qb::Name kR2Pressed("r2_pressed");

// The sticks: held flags, the latched direction and the timed steps.
inline const qb::Name kLeftAxisHeld("left_axis_held");
inline const qb::Name kRightAxisHeld("right_axis_held");
inline const qb::Name kAxisDirLatch("axis_dir_latch");
inline const qb::Name kReaderAxisStepCount("reader_axis_step_count");
inline const qb::Name kLastAxisScroll("last_axis_scroll");

// The library and its format filter.
inline const qb::Name kCurrentPath("current_path");
inline const qb::Name kFolders("folders");
inline const qb::Name kFiles("files");
inline const qb::Name kSelIndex("sel_index");
inline const qb::Name kScrollY("scroll_y");  // also the key of a flashcard's place
inline const qb::Name kPrevSelIndex("prev_sel_index");
inline const qb::Name kSelTime("sel_time");
inline const qb::Name kLibraryViewMode("library_view_mode");
inline const qb::Name kLastPrewarmPage("last_prewarm_page");
inline const qb::Name kCoverManager("cover_manager");
inline const qb::Name kActiveFormatFilters("active_format_filters");
inline const qb::Name kFormatFilterSelIndex("format_filter_sel_index");

// Favourites.
inline const qb::Name kFavFiles("fav_files");
inline const qb::Name kFavSelIdx("fav_sel_idx");
inline const qb::Name kFavScrollY("fav_scroll_y");
inline const qb::Name kPrevFavSelIdx("prev_fav_sel_idx");
inline const qb::Name kFavSelTime("fav_sel_time");
inline const qb::Name kLastPrewarmFavPage("last_prewarm_fav_page");

// Flashcards: the list, the open card and a pending deletion.
inline const qb::Name kFlashcardsList("flashcards_list");
inline const qb::Name kFlashcardsSelIdx("flashcards_sel_idx");
inline const qb::Name kFlashcardsScrollY("flashcards_scroll_y");
inline const qb::Name kPrevFlashcardsSelIdx("prev_flashcards_sel_idx");
inline const qb::Name kFlashcardSelTime("flashcard_sel_time");
inline const qb::Name kFlashcardModalCard("flashcard_modal_card");
inline const qb::Name kFlashcardModalScroll("flashcard_modal_scroll");
inline const qb::Name kFlashcardDeleteConfirm("flashcard_delete_confirm");

// The open book, text or comic.
inline const qb::Name kCurrentFilepath("current_filepath");
inline const qb::Name kBookPages("book_pages");
inline const qb::Name kCurrentPageIdx("current_page_idx");
inline const qb::Name kBookImages("book_images");
inline const qb::Name kChapterOffsets("chapter_offsets");
inline const qb::Name kCurrentChIdx("current_ch_idx");

// The text reader and its word cursor.
inline const qb::Name kReaderLines("reader_lines");
inline const qb::Name kLinesPerPage("lines_per_page");
inline const qb::Name kReaderScrollY("reader_scroll_y");
inline const qb::Name kPageItemsDrawn("page_items_drawn");
inline const qb::Name kShowHud("show_hud");
inline const qb::Name kThemeIdx("theme_idx");
inline const qb::Name kReaderRotationIdx("reader_rotation_idx");
inline const qb::Name kReaderCursorMode("reader_cursor_mode");
inline const qb::Name kCursorLine("cursor_line");
inline const qb::Name kCursorWordIdx("cursor_word_idx");
inline const qb::Name kSelectionAnchor("selection_anchor");

// Typography, and the popup's snapshot of it.
inline const qb::Name kShowTypographyPopup("show_typography_popup");
inline const qb::Name kTypographySelIdx("typography_sel_idx");
inline const qb::Name kCurrentFontSize("current_font_size");
inline const qb::Name kLineSpacingMult("line_spacing_mult");
inline const qb::Name kParagraphSpacingMult("paragraph_spacing_mult");
inline const qb::Name kWordSpacingMult("word_spacing_mult");
inline const qb::Name kMarginSide("margin_side");
inline const qb::Name kTextJustify("text_justify");
inline const qb::Name kCurrentFontFile("current_font_file");
inline const qb::Name kCurrentFontIdx("current_font_idx");
inline const qb::Name kOrigFontSize("orig_font_size");
inline const qb::Name kOrigLineSpacing("orig_line_spacing");
inline const qb::Name kOrigParagraphSpacing("orig_paragraph_spacing");
inline const qb::Name kOrigWordSpacing("orig_word_spacing");
inline const qb::Name kOrigMarginSide("orig_margin_side");
inline const qb::Name kOrigThemeIdx("orig_theme_idx");
inline const qb::Name kOrigFontFile("orig_font_file");
inline const qb::Name kOrigFontIdx("orig_font_idx");
inline const qb::Name kOrigTextJustify("orig_text_justify");

// The table of contents.
inline const qb::Name kTocTab("toc_tab");
inline const qb::Name kTocSelIndex("toc_sel_index");
inline const qb::Name kTocScrollY("toc_scroll_y");
inline const qb::Name kTocImgSelIndex("toc_img_sel_index");
inline const qb::Name kVisibleItems("visible_items");

// The image view.
inline const qb::Name kCurrentImageIdx("current_image_idx");
inline const qb::Name kImageZoom("image_zoom");
inline const qb::Name kImagePanX("image_pan_x");
inline const qb::Name kImagePanY("image_pan_y");
inline const qb::Name kImageRotation("image_rotation");
inline const qb::Name kImageViewSource("image_view_source");

// The comic reader and its page select.
inline const qb::Name kComicMode("comic_mode");
inline const qb::Name kComicZoomLevel("comic_zoom_level");
inline const qb::Name kComicPanX("comic_pan_x");
inline const qb::Name kComicPanY("comic_pan_y");
inline const qb::Name kComicPanFx("comic_pan_fx");
inline const qb::Name kComicPanFy("comic_pan_fy");
inline const qb::Name kComicScrollY("comic_scroll_y");
inline const qb::Name kLastComicScrollY("last_comic_scroll_y");
inline const qb::Name kComicImgW("comic_img_w");
inline const qb::Name kComicImgH("comic_img_h");
inline const qb::Name kShowComicHud("show_comic_hud");
inline const qb::Name kLastComicPageTurn("last_comic_page_turn");
inline const qb::Name kLastZoomTicks("last_zoom_ticks");
inline const qb::Name kLastBtnZoomTicks("last_btn_zoom_ticks");
inline const qb::Name kLastPanTicks("last_pan_ticks");
inline const qb::Name kPageSelectTemp("page_select_temp");
inline const qb::Name kComicThumbManager("comic_thumb_manager");

// ---------------------------------------------------------------------------
// Context methods.

inline const qb::Name kSetToast("set_toast");
inline const qb::Name kGetListItems("get_list_items");
inline const qb::Name kInvalidateListItems("invalidate_list_items");
inline const qb::Name kRefreshFavourites("refresh_favourites");
inline const qb::Name kGetReaderViewSize("get_reader_view_size");
inline const qb::Name kRotateReaderDirection("rotate_reader_direction");
inline const qb::Name kGetLineWords("get_line_words");

// ---------------------------------------------------------------------------
// Module globals.

// The screens (the host's constants). A screen's place in kStateNames indexes the
// table State keeps of their values; each name carries that place.
struct StateName : qb::Name {
  StateName(const char* name, int place) : qb::Name(name), index(place) {}
  const int index;
};
constexpr int kStateCount = 11;
inline const StateName kStateNames[kStateCount] = {
    {"STATE_BROWSE", 0},       {"STATE_READER", 1},        {"STATE_TOC", 2},
    {"STATE_QUIT_CONFIRM", 3}, {"STATE_IMAGE_VIEW", 4},    {"STATE_COMIC_READER", 5},
    {"STATE_PAGE_SELECT", 6},  {"STATE_FORMAT_FILTER", 7}, {"STATE_ABOUT", 8},
    {"STATE_FLASHCARDS", 9},   {"STATE_FAVOURITES", 10}};
inline const StateName &gStateBrowse = kStateNames[0], &gStateReader = kStateNames[1], &gStateToc = kStateNames[2],
                       &gStateQuitConfirm = kStateNames[3], &gStateImageView = kStateNames[4],
                       &gStateComicReader = kStateNames[5], &gStatePageSelect = kStateNames[6],
                       &gStateFormatFilter = kStateNames[7], &gStateAbout = kStateNames[8],
                       &gStateFlashcards = kStateNames[9], &gStateFavourites = kStateNames[10];

// The host's other constants.
inline const qb::Name gFormatCategories("FORMAT_CATEGORIES");
inline const qb::Name gAllFormatIds("ALL_FORMAT_IDS");
inline const qb::Name gThemes("THEMES");
inline const qb::Name gComicExts("COMIC_EXTS");
inline const qb::Name gImageExts("IMAGE_EXTS");

// Modules.
inline const qb::Name gOs("os");
inline const qb::Name gSdl2("sdl2");

// The host's storage.
inline const qb::Name gWriteThemeIdx("write_theme_idx");
inline const qb::Name gWriteReaderRotationIdx("write_reader_rotation_idx");
inline const qb::Name gWriteLibraryView("write_library_view");
inline const qb::Name gWriteFormatFilters("write_format_filters");
inline const qb::Name gWriteTypographySettings("write_typography_settings");
inline const qb::Name gWriteSave("write_save");
inline const qb::Name gLoadFlashcards("load_flashcards");
inline const qb::Name gSaveFlashcard("save_flashcard");
inline const qb::Name gDeleteFlashcard("delete_flashcard");
inline const qb::Name gToggleFavourite("toggle_favourite");

// The text engine's operations.
inline const qb::Name gRecalculateLayout("recalculate_layout");
inline const qb::Name gHandleReaderDirection("handle_reader_direction");
inline const qb::Name gSaveCurrentReaderState("save_current_reader_state");
inline const qb::Name gLoadBook("load_book");
inline const qb::Name gLoadChapterLayout("load_chapter_layout");

// The comic engine's operations.
inline const qb::Name gHandleComicPan("handle_comic_pan");
inline const qb::Name gScrollComicWebtoon("scroll_comic_webtoon");
inline const qb::Name gJumpWebtoonPage("jump_webtoon_page");
inline const qb::Name gJumpToComicPage("jump_to_comic_page");
inline const qb::Name gAdjustComicZoom("adjust_comic_zoom");
inline const qb::Name gRotateComicReader("rotate_comic_reader");
inline const qb::Name gGetPageCumY("get_page_cum_y");
inline const qb::Name gLoadComicBook("load_comic_book");
inline const qb::Name gSaveComicProgress("save_comic_progress");
inline const qb::Name gCloseComic("close_comic");

// The host's views and covers.
inline const qb::Name gGetFlashcardModalMaxScroll("get_flashcard_modal_max_scroll");
inline const qb::Name gFindImageReaderLine("find_image_reader_line");

// The keyword arguments those calls pass.
inline const qb::Keywords kPanStepKeyword{"pan_step"};
inline const qb::Keywords kOnlyMetricsKeyword{"only_metrics"};
inline const qb::Keywords kReaderModeKeyword{"reader_mode"};
inline const qb::Keywords kSelIndexKeyword{"sel_index"};  // of the cover managers' prewarm

// ---------------------------------------------------------------------------
// Names read on what the host hands over.

// The SDL binding (sdl2.x): event types, Escape, the axes, the controller calls.
inline const qb::Name kSdlQuit("SDL_QUIT");
inline const qb::Name kSdlKeydown("SDL_KEYDOWN");
inline const qb::Name kSdlControllerDeviceAdded("SDL_CONTROLLERDEVICEADDED");
inline const qb::Name kSdlControllerDeviceRemoved("SDL_CONTROLLERDEVICEREMOVED");
inline const qb::Name kSdlControllerAxisMotion("SDL_CONTROLLERAXISMOTION");
inline const qb::Name kSdlControllerButtonDown("SDL_CONTROLLERBUTTONDOWN");
inline const qb::Name kSdlControllerButtonUp("SDL_CONTROLLERBUTTONUP");
inline const qb::Name kSdlkEscape("SDLK_ESCAPE");
inline const qb::Name kSdlControllerAxisLeftX("SDL_CONTROLLER_AXIS_LEFTX");
inline const qb::Name kSdlControllerAxisLeftY("SDL_CONTROLLER_AXIS_LEFTY");
inline const qb::Name kSdlControllerAxisRightX("SDL_CONTROLLER_AXIS_RIGHTX");
inline const qb::Name kSdlControllerAxisRightY("SDL_CONTROLLER_AXIS_RIGHTY");
inline const qb::Name kSdlControllerAxisTriggerLeft("SDL_CONTROLLER_AXIS_TRIGGERLEFT");
inline const qb::Name kSdlControllerAxisTriggerRight("SDL_CONTROLLER_AXIS_TRIGGERRIGHT");
inline const qb::Name kSdlIsGameController("SDL_IsGameController");
inline const qb::Name kSdlGameControllerOpen("SDL_GameControllerOpen");
inline const qb::Name kSdlGameControllerGetJoystick("SDL_GameControllerGetJoystick");
inline const qb::Name kSdlJoystickInstanceId("SDL_JoystickInstanceID");
inline const qb::Name kSdlGameControllerClose("SDL_GameControllerClose");
inline const qb::Name kSdlEvent("SDL_Event");

// An event's members, where it is not read in place.
inline const qb::Name kType("type");
inline const qb::Name kKey("key");
inline const qb::Name kKeysym("keysym");
inline const qb::Name kSym("sym");
inline const qb::Name kCdevice("cdevice");
inline const qb::Name kWhich("which");
inline const qb::Name kCbutton("cbutton");
inline const qb::Name kButton("button");
inline const qb::Name kCaxis("caxis");
inline const qb::Name kAxis("axis");
inline const qb::Name kValue("value");

// The cover managers' methods (cover_manager and comic_thumb_manager).
inline const qb::Name kPrewarm("prewarm");
inline const qb::Name kPrewarmPaths("prewarm_paths");
inline const qb::Name kCancelPending("cancel_pending");

// Modules imported when an action needs them, and what is taken from them.
inline const qb::Name kAppState("app_state");
inline const qb::Name kGetDirectoryContents("get_directory_contents");
inline const qb::Name kComics("comics");
inline const qb::Name kIsMobiComic("is_mobi_comic");
inline const qb::Name kIsEpubComic("is_epub_comic");

// os.path and its functions.
inline const qb::Name kPath("path");
inline const qb::Name kExists("exists");
inline const qb::Name kJoin("join");
inline const qb::Name kBasename("basename");
inline const qb::Name kDirname("dirname");
inline const qb::Name kSplitext("splitext");

// Keys of the host's records: a library item, a flashcard (and its scroll_y above),
// a format category.
inline const qb::Name kName("name");
inline const qb::Name kIsDir("is_dir");
inline const qb::Name kFilepath("filepath");
inline const qb::Name kId("id");

// Methods of the runtime's own types: dict.get, set.add, set/list.remove,
// list.append, str.strip, str.lower.
inline const qb::Name kGet("get");
inline const qb::Name kAdd("add");
inline const qb::Name kRemove("remove");
inline const qb::Name kAppend("append");
inline const qb::Name kStrip("strip");
inline const qb::Name kLower("lower");

// The values of library_view_mode.
inline const qb::Name kGrid("grid");
inline const qb::Name kList("list");

}  // namespace switchyard
