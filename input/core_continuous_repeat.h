// Held d-pad repeats: the frame-count repeat rules. The moves they repeat are the
// d-pad's own (core_dpad.h). Plain integers only.
#pragma once

namespace switchyard::cont {

// Whether a held direction moves in the frame whose counter (before this frame's
// increment) is `timer`: at once for 0, then after a pause every second frame, then
// every frame; the page ramp keeps the every-second-frame stretch longer.
inline bool should_step_repeat(long long timer, bool page_step = false) {
  if (timer == 0) return true;
  if (timer <= 5) return false;
  long long every_frame_from = page_step ? 15 : 11;
  if (timer < every_frame_from) return (timer - 5) % 2 == 0;
  return true;
}

// The comic reader's held page turn: the first firing at counter 1 once 250 ms have
// passed since the previous firing, then at 25, 41, 57, ... with a 200 ms guard.
inline bool comic_page_fires(long long timer, double now, double last_turn) {
  if (timer == 1) return now - last_turn >= 250;
  if (timer < 25) return false;
  return (timer - 25) % 16 == 0 && now - last_turn >= 200;
}

}  // namespace switchyard::cont
