// Plain rules of the text book's screens (reader, table of contents) and the trigger
// thresholds. No Python here.
#pragma once

#include <string>

namespace switchyard {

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

}  // namespace switchyard
