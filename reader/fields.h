// Every name pagewright reads or writes on the host's objects and in its own module
// dict: what the host's context must hold for this module, and what it must have
// bound at module level. Each name is declared here once; the glue uses these.
#pragma once

#include "host/fast.h"
#include "host/pyhost.h"

namespace pagewright {

// Context fields: the open book and its chapters.
inline const qb::Name kCurrentFilepath("current_filepath");
inline const qb::Name kRawChapters("raw_chapters");
inline const qb::Name kChapterOffsets("chapter_offsets");
inline const qb::Name kCurrentChIdx("current_ch_idx");
inline const qb::Name kBookImages("book_images");
inline const qb::Name kImageLoader("image_loader");
inline const qb::Name kCurrentImageIdx("current_image_idx");
inline const qb::Name kTocTab("toc_tab");
inline const qb::Name kTocSelIndex("toc_sel_index");
inline const qb::Name kLoadedImageTex("loaded_image_tex");
inline const qb::Name kLoadedImageIdx("loaded_image_idx");
inline const qb::Name kImageViewSource("image_view_source");

// Context fields: the laid-out chapter and the reading position.
inline const qb::Name kReaderLines("reader_lines");
inline const qb::Name kReaderScrollY("reader_scroll_y");
inline const qb::Name kLineHeight("line_height");
inline const qb::Name kLinesPerPage("lines_per_page");
inline const qb::Name kPageItemsDrawn("page_items_drawn");
inline const qb::Name kSpaceWidth("space_width");
inline const qb::Name kInlineImageCache("inline_image_cache");

// Context fields: typography and the reading font.
inline const qb::Name kCurrentFontSize("current_font_size");
inline const qb::Name kLineSpacingMult("line_spacing_mult");
inline const qb::Name kParagraphSpacingMult("paragraph_spacing_mult");
inline const qb::Name kWordSpacingMult("word_spacing_mult");
inline const qb::Name kMarginSide("margin_side");
inline const qb::Name kTextJustify("text_justify");
inline const qb::Name kShowTypographyPopup("show_typography_popup");
inline const qb::Name kTypographySelIdx("typography_sel_idx");
inline const qb::Name kAvailableFonts("available_fonts");
inline const qb::Name kCurrentFontIdx("current_font_idx");
inline const qb::Name kCurrentFontFile("current_font_file");
inline const qb::Name kReadingFontBytes("reading_font_bytes");
inline const qb::Name kFontMedium("font_medium");
inline const qb::Name kFontCache("font_cache");

// Context methods.
inline const qb::Name kGetReaderViewSize("get_reader_view_size");
inline const qb::Name kRotateReaderDirection("rotate_reader_direction");
inline const qb::Name kSetToast("set_toast");
inline const qb::Name kClearInlineImageCache("clear_inline_image_cache");
inline const qb::Name kClearBookImgThumbCache("clear_book_img_thumb_cache");

// Fields of the host parser's book and chapter objects (a leading underscore kept).
inline const qb::Name kChapters("chapters");
inline const qb::Name kImages("images");
inline const qb::Name kOpfDir("opf_dir");
inline const qb::Name kTitle("title");
inline const qb::Name kContent("content");
inline const qb::Name k_Content("_content");
inline const qb::Name k_Loader("_loader");
inline const qb::Name k_ItemPath("_item_path");

// Keys of line items, and of an inline image cache entry.
inline const qb::Name kType("type");
inline const qb::Name kSrc("src");
inline const qb::Name kLines("lines");
inline const qb::Name kMarker("marker");
inline const qb::Name kH("h");

// Module globals: the host's functions, bound at load.
inline const qb::Name gLoadSave("load_save");
inline const qb::Name gLoadTypographySettings("load_typography_settings");
inline const qb::Name gWriteSave("write_save");
inline const qb::Name gGetParser("get_parser");
inline const qb::Name gChapter("Chapter");
inline const qb::Name gCleanHtmlToCleanText("clean_html_to_clean_text");
inline const qb::Name gProcessInlineFootnotes("process_inline_footnotes");
inline const qb::Name gMakeEpubImageLoader("make_epub_image_loader");
inline const qb::Name gMakeKindleImageLoader("make_kindle_image_loader");

// Module globals: the host's constants and the module's cache folder.
inline const qb::Name gAppDir("APP_DIR");
inline const qb::Name gFontPath("FONT_PATH");
inline const qb::Name gReadingFontPath("READING_FONT_PATH");
inline const qb::Name gCacheDir("CACHE_DIR");

// Module globals: the runtime's modules imported at load, and builtins.
inline const qb::Name gOs("os");
inline const qb::Name gZipfile("zipfile");
inline const qb::Name gHashlib("hashlib");
inline const qb::Name gMarshal("marshal");
inline const qb::Name gCtypes("ctypes");
inline const qb::Name gSdlttf("sdlttf");
inline const qb::Name gOpen("open");
inline const qb::Name gSorted("sorted");

// Module globals: the module's own operations, called through the module dict so that
// a host's or a test's replacement runs.
inline const qb::Name gRecalculateLayout("recalculate_layout");
inline const qb::Name gFormatChapterLines("format_chapter_lines");
inline const qb::Name gLoadChapterLayout("load_chapter_layout");
inline const qb::Name gApplyBookFont("apply_book_font");
inline const qb::Name g_CleanupOldCache("_cleanup_old_cache");
inline const qb::Name g_GetLayoutCachePath("_get_layout_cache_path");
inline const qb::Name g_GetParsedCachePath("_get_parsed_cache_path");
inline const qb::Name g_LoadParsedBookCache("_load_parsed_book_cache");
inline const qb::Name g_SaveParsedBookCache("_save_parsed_book_cache");
inline const qb::Name g_MakeEpubChapterLoader("_make_epub_chapter_loader");
// The same, run directly while the global still holds the module's own function.
inline const qb::Own gComputePageForward("compute_page_forward");
inline const qb::Own gComputePageBackward("compute_page_backward");

}  // namespace pagewright
