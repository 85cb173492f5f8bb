#include "comic/bindings.h"

QB_MODULE(panelworks, m) {
  // The host's names, bound once at load in this order; nothing is caught, so a
  // missing module or name fails the load with the runtime's import error.
  qb::exec(
      "import bisect\n"
      "import ctypes\n"
      "import sdl2\n"
      "import sdl2.sdlimage\n"
      "from sdl2 import sdlimage\n");
  qb::import_names("storage", {"load_save", "write_reader_rotation_idx", "write_save"});
  qb::import_names("comics", {"ComicArchive", "ComicPreloader", "load_image_surface", "log_debug"});
  qb::import_names("ui_views", {"reset_comic_hud_cache"});
  panelworks::bind_geometry_functions(m);
  panelworks::bind_navigation_functions(m);
  panelworks::bind_book_functions(m);
  panelworks::bind_texture_functions(m);
  panelworks::bind_residency_functions(m);
  panelworks::bind_zoom_functions(m);
}
