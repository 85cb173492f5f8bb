// The operations of `panelworks`, bound in this order by py_module.cpp.
#pragma once
#include "host/pyhost.h"

namespace panelworks {
// get_comic_cum_heights, get_page_cum_y, scroll_comic_webtoon
void bind_geometry_functions(py::module_& m);
// jump_to_comic_page, jump_webtoon_page, rotate_comic_reader, handle_comic_pan,
// handle_comic_direction
void bind_navigation_functions(py::module_& m);
// close_comic, load_comic_book, save_comic_progress
void bind_book_functions(py::module_& m);
// _load_single_page_texture
void bind_texture_functions(py::module_& m);
// ensure_comic_page_texture
void bind_residency_functions(py::module_& m);
// adjust_comic_zoom
void bind_zoom_functions(py::module_& m);
}  // namespace panelworks
