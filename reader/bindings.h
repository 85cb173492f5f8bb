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
}  // namespace pagewright
