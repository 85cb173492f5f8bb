// The functions of `pagewright`, bound in this order by py_module.cpp.
#pragma once
#include "host/pyhost.h"

namespace pagewright {
// _cleanup_old_cache, _get_layout_cache_path, _load_layout_cache, _save_layout_cache,
// _make_epub_chapter_loader, _get_parsed_cache_path, _load_parsed_book_cache,
// _save_parsed_book_cache
void bind_cache_functions(py::module_& m);
// _ensure_font_loaded, apply_book_font, format_chapter_lines, recalculate_layout
void bind_layout_functions(py::module_& m);
// load_chapter_layout, compute_page_forward, compute_page_backward,
// handle_reader_direction, save_current_reader_state, load_book
void bind_book_functions(py::module_& m);

// The book's archive opened once for the steps of one opening: while a hold is alive,
// the member check of the parsed-book cache leaves the archive it opened here, and a
// chapter read of the same book takes it instead of opening the archive again.
class ArchiveHold {
 public:
  ArchiveHold();
  ~ArchiveHold();  // closes what is left; an error then is reported as unraisable
  ArchiveHold(const ArchiveHold&) = delete;
  ArchiveHold& operator=(const ArchiveHold&) = delete;
  void close();    // closes the archive now; an ordinary error is dropped, as a read's is

  static ArchiveHold* current() { return current_; }
  bool empty() const { return !archive_; }
  void keep(py::handle path, py::handle archive);
  // The archive held for `path` (borrowed), or null.
  PyObject* archive_for(py::handle path) const;

 private:
  static inline thread_local ArchiveHold* current_ = nullptr;  // holds end in the order they began on one stack only
  ArchiveHold* outer_;
  py::object path_, archive_;
};
}  // namespace pagewright
