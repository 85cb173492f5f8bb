// Plain rules of the text book's screens (reader, table of contents, image view), the
// trigger thresholds and the file-name tests the screens make. No Python here.
#pragma once

#include <string>
#include <string_view>

namespace sy {

// Trigger positions: above 16000 a pull fires, below 8000 the latch re-arms, and
// anything from 8000 to 16000 changes nothing.
enum class TriggerZone { PULLED, BETWEEN, RELEASED };
constexpr long long kTriggerPress = 16000;
constexpr long long kTriggerRelease = 8000;
inline TriggerZone trigger_zone(long long value) {
  if (value > kTriggerPress) return TriggerZone::PULLED;
  if (value < kTriggerRelease) return TriggerZone::RELEASED;
  return TriggerZone::BETWEEN;
}

// First chapter row shown when the table of contents opens on chapter `sel`: the
// chapter centred in a window of `visible` rows, never past the last full window.
long long toc_scroll_for(long long sel, long long visible, long long n_chapters);

// Reader position that shows line `line` while keeping the last page full.
long long clamp_scroll(long long line, long long n_lines, long long lines_per_page);

// The reader's rotation toast for the new quarter-turn index.
std::string rotation_toast(long long rotation_idx);

// The image view's fields, the ones its buttons step.
struct ImageView {
  long long idx;
  double zoom;
  long long pan_x, pan_y;
  long long rotation;
};
// Previous / next image with wrap-around (n > 0); zoom and pan back to fitted.
void image_step(ImageView& v, long long d, long long n);
void image_zoom_toggle(ImageView& v);
void image_rotate(ImageView& v);
// Pan by one d-pad step, only when enlarged. Returns whether it moved.
bool image_pan(ImageView& v, int dx, int dy);

// Path tests on UTF-8 text, as the runtime's posix path functions see a str path.
// The last component (after the last '/').
std::string_view path_basename(std::string_view path);
// Where the extension of `name` begins (name.size() when it has none): the last '.',
// unless only dots stand before it.
size_t ext_start(std::string_view name);
// ".mobi", ".azw" or ".azw3", in any letter case.
bool is_kindle_path(std::string_view path);
// The file name without its directories and its last extension (not yet stripped).
std::string_view title_from_path(std::string_view path);

}  // namespace sy
