/*
 * Defines the extension module's load step, which fills its namespace with the host's functions
 * and constants before registering its own bindings. The other sources reach those names through
 * global_ref or the module's dict, so a host name they use has to be imported here first.
 */
#include "input/bindings.h"
#include "input/py_continuous.h"

QB_MODULE(switchyard, m) {
  // The host's names, bound once at load in this order; nothing is caught, so a
  // missing module or name fails the load with the runtime's import error.
  qb::exec(
      "import os\n"
      "import sdl2\n"
      "import sdl2.ext\n");
  // state_values looks the screen constants up in this module's dict and reads them again when the
  // dict's version changes, so rebinding one here takes effect at the next test.
  qb::import_names("constants", {"SCREEN_W", "SCREEN_H", "STATE_BROWSE", "STATE_READER", "STATE_TOC",
                                 "STATE_QUIT_CONFIRM", "STATE_IMAGE_VIEW", "STATE_COMIC_READER",
                                 "STATE_PAGE_SELECT", "STATE_FORMAT_FILTER", "STATE_ABOUT", "STATE_FLASHCARDS",
                                 "STATE_FAVOURITES", "FORMAT_CATEGORIES", "ALL_FORMAT_IDS", "THEMES",
                                 "COMIC_EXTS", "IMAGE_EXTS"});
  qb::import_names("storage", {"write_theme_idx", "write_reader_rotation_idx", "write_library_view",
                               "write_format_filters", "write_typography_settings", "write_save",
                               "load_flashcards", "save_flashcard", "delete_flashcard", "toggle_favourite"});
  qb::import_names("pagewright", {"recalculate_layout", "handle_reader_direction", "save_current_reader_state",
                                  "load_book", "load_chapter_layout"});
  qb::import_names("panelworks", {"handle_comic_direction", "handle_comic_pan", "close_comic", "load_comic_book",
                                  "save_comic_progress", "get_page_cum_y", "scroll_comic_webtoon",
                                  "jump_webtoon_page", "jump_to_comic_page", "rotate_comic_reader",
                                  "adjust_comic_zoom"});
  qb::import_names("covers", {"find_image_reader_line"});
  qb::import_names("ui_views", {"get_flashcard_modal_max_scroll"});
  qb::import_names("app_state", {"APP_DIR"});
  // Bound after the imports, so a load that fails on a host name stops before either set of
  // bindings is registered.
  switchyard::bind_route_events(m);
  switchyard::bind_continuous(m);
}
