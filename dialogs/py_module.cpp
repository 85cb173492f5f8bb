#include "dialogs/bindings.h"

QB_MODULE(modalkit, m) {
  // Unguarded: without these names of the host the dialogs cannot be laid out.
  qb::import_names("constants", {"APP_VERSION", "LIBRARY_THEMES", "SCREEN_H", "SCREEN_W", "THEMES"});
  // The SDL binding may be missing (a headless host still loads the module); a
  // painter then fails at its first use of the missing name.
  qb::exec(
      "try:\n"
      "    import sdl2\n"
      "    import sdl2.ext\n"
      "    import sdl2.sdlttf as sdlttf\n"
      "except ImportError:\n"
      "    pass\n");
  modalkit::bind_format_filter_dialog(m);
  modalkit::bind_about_dialog(m);
  modalkit::bind_confirm_dialogs(m);
  modalkit::bind_typography_popup(m);
  modalkit::bind_toast_notification(m);
}
