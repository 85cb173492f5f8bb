#include "input/core_book_screens.h"

#include <algorithm>

namespace sy {

long long toc_scroll_for(long long sel, long long visible, long long n_chapters) {
  if (sel < visible) return 0;
  // visible // 2 as the runtime floors it.
  long long half = visible / 2;
  if (visible % 2 != 0 && visible < 0) --half;
  return std::max(0LL, std::min(sel - half, std::max(0LL, n_chapters - visible)));
}

long long clamp_scroll(long long line, long long n_lines, long long lines_per_page) {
  return std::max(0LL, std::min(line, std::max(0LL, n_lines - lines_per_page)));
}

std::string rotation_toast(long long rotation_idx) {
  return "Rotate: " + std::to_string(rotation_idx * 90) + "\u00b0";
}

static long long floor_mod(long long a, long long n) {
  long long r = a % n;
  return (r != 0 && ((r < 0) != (n < 0))) ? r + n : r;
}

static void image_fit(ImageView& v) {
  v.zoom = -1.0;
  v.pan_x = 0;
  v.pan_y = 0;
}

void image_step(ImageView& v, long long d, long long n) {
  v.idx = floor_mod(floor_mod(v.idx, n) + d, n);
  image_fit(v);
}

void image_zoom_toggle(ImageView& v) {
  const bool fitted = v.zoom <= 0;
  v.zoom = fitted ? 1.5 : -1.0;
  v.pan_x = 0;
  v.pan_y = 0;
}

void image_rotate(ImageView& v) {
  v.rotation = floor_mod(v.rotation + 1, 4);
  image_fit(v);
}

bool image_pan(ImageView& v, int dx, int dy) {
  if (!(v.zoom > 0)) return false;
  // Each button moves the offset against its own direction.
  v.pan_x -= 60LL * dx;
  v.pan_y -= 60LL * dy;
  return true;
}

std::string_view path_basename(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

size_t ext_start(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return name.size();
  const size_t first = name.find_first_not_of('.');
  if (first == std::string_view::npos || first > dot) return name.size();
  return dot;
}

bool is_kindle_path(std::string_view path) {
  const std::string_view name = path_basename(path);
  std::string ext(name.substr(ext_start(name)));
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return ext == ".mobi" || ext == ".azw" || ext == ".azw3";
}

std::string_view title_from_path(std::string_view path) {
  const std::string_view name = path_basename(path);
  return name.substr(0, ext_start(name));
}

}  // namespace sy
