#include "input/core_comic_buttons.h"

#include <cmath>

namespace switchyard {

ComicDpad comic_dpad(bool webtoon, double zoom, double vw, long long log_dx) {
  if (log_dx == 0) return ComicDpad::NONE;
  if (webtoon) return zoom > 1.0 ? ComicDpad::PAN : ComicDpad::JUMP;
  // round() of the scaled width, halves to even, as the runtime rounds.
  const double scaled_w = std::nearbyint(vw * effective_zoom(zoom));
  if (scaled_w <= vw + 5) return log_dx < 0 ? ComicDpad::PAGE_BACK : ComicDpad::PAGE_FORWARD;
  return ComicDpad::PAN;
}

}  // namespace switchyard
