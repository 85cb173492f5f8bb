#include "reader/bindings.h"

QB_MODULE(pagewright, m) {
  // The host's names, bound once at load; a missing one fails the load as the import would.
  qb::import_names("storage", {"load_save", "load_typography_settings", "write_save"});
  qb::import_names("parsers", {"Chapter", "clean_html_to_clean_text", "get_parser",
                               "make_epub_image_loader", "make_kindle_image_loader",
                               "process_inline_footnotes"});
  qb::import_names("app_state", {"APP_DIR", "FONT_PATH", "READING_FONT_PATH", "ROOT_DIR"});
  qb::exec(
      "import os\n"
      "import zipfile\n"
      "import ctypes\n"
      "import hashlib\n"
      "import marshal\n"
      "import sdl2\n"
      "import sdl2.sdlttf\n"
      "from sdl2 import sdlttf\n"
      "CACHE_DIR = os.path.join(ROOT_DIR, '.cache', 'books')\n");
  pagewright::bind_cache_functions(m);
  pagewright::bind_layout_functions(m);
  pagewright::bind_book_functions(m);
}
