// Helpers shared by the comic engine's glue: Python-exact arithmetic of the strip
// width and page heights, and the release of page textures.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/pyhost.h"

namespace panelworks {

// round(a * b) exactly as the runtime computes it: natively where round_mul_ll can,
// else through the runtime (past a C integer, infinities, other number types).
py::object round_mul(py::handle a, py::handle b);
// The strip width for reader_w at this zoom: reader_w itself unless the zoom
// (a value at or below 0 counting as 1.0) is above 1.0, then round(reader_w * zoom).
py::object effective_width(py::handle reader_w, py::handle zoom);
// ctx.comic_default_aspect (0.0 when absent), or 1.42 when it is at or below 0.0.
py::object assumed_aspect(py::handle ctx);
// `a <= 0.0`, `a > 0` and the like, native for plain floats and ints.
bool num_le(py::handle a, double b);
bool num_gt(py::handle a, double b);

// The numeric address behind a texture handle, through the module's `ctypes`.
std::uintptr_t texture_address(py::handle tex);
// SDL_DestroyTexture through the binding; an error of the call is ignored.
void destroy_texture_quietly(py::handle tex);
// When `tex` is the texture the host draws from, clears that field and its page
// index together, so the host never holds a destroyed texture.
void forget_loaded_texture(py::handle ctx, py::handle tex);

// Destroys every page texture once (a handle stored twice is destroyed once) and
// empties the texture and height tables; does nothing when there are no textures.
void teardown_page_textures(py::handle ctx);
// Destroys the textures of pages outside centre-4 .. centre+4 (below `upper`).
void evict_page_textures(py::handle ctx, long long centre, long long upper);

// mapping[key] when present, else a null handle; a plain dict is read directly.
py::object lookup(py::handle mapping, py::handle key);
// str(o), as UTF-8.
std::string text_of(py::handle o);
// log_debug(text) through the module global.
void log_debug(const std::string& text);

// `reader_w, reader_h = ctx.get_reader_view_size()`
std::array<py::object, 2> view_size(py::handle ctx);

// seq[i] as a float (the elements of a cumulative-heights list are ints).
double item_f(py::handle seq, Py_ssize_t i);
// bisect.bisect_right(sorted, x), through the module's `bisect`; natively while that is
// the runtime's own function and the list holds plain ints.
long long bisect_right(py::handle sorted, py::handle x);
// round(a * b) as a C integer when both are plain ints or floats and the result is a
// moderate number; false otherwise (then round_mul takes the runtime's steps).
bool round_mul_ll(py::handle a, py::handle b, long long* out);

// The operations the frame calls through their module globals, and their bodies.
py::object get_comic_cum_heights(py::object ctx, py::object reader_w);
py::object load_single_page_texture(py::object ctx, py::object p_idx, py::object reader_w,
                                    py::object allow_sync_decode);
// get_comic_cum_heights(ctx, reader_w) through the module global (the body directly
// while the global holds the module's own function).
py::object strip_tops(py::handle ctx, py::handle reader_w);

}  // namespace panelworks
