// Page boundaries and line moves over any item heights, NaN and infinities included:
// every walk ends, asks only for items that exist, and lands inside the chapter.
#include <cmath>
#include <vector>

#include "reader/core_pages.h"
#include "tests/fuzz/fuzz_util.h"

using namespace pagewright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const double view_h = in.u8() & 1 ? in.any_double() : in.u16();
  const double line_h = 16 + (in.u8() & 63);
  std::vector<double> h;
  std::vector<bool> blank;
  // The cap bounds the time: the loop below walks from each start in turn, so the work can grow
  // with the square of the item count.
  while (in.left() && h.size() < 4096) {
    const uint8_t kind = in.u8();
    // The low two bits choose the kind of item and the upper six its parameter: 0x61 is a blank
    // line with 24 / 16, or 1.5, as its factor.
    switch (kind & 3) {
      case 0: h.push_back(line_h); blank.push_back(false); break;
      case 1: h.push_back(std::max(0.0, std::nearbyint(blank_step_unrounded(line_h, (kind >> 2) / 16.0))));
              blank.push_back(true); break;
      case 2: {
        double drawn = in.any_double();
        h.push_back(image_step(line_h, kind & 4 ? &drawn : nullptr));
        blank.push_back(false);
        break;
      }
      default: h.push_back(footnote_step(line_h, kind >> 2)); blank.push_back(false);
    }
  }
  const long long n = static_cast<long long>(h.size());
  auto height = [&](long long i) {
    FUZZ_CHECK(i >= 0 && i < n);
    return h[static_cast<size_t>(i)];
  };
  auto is_blank = [&](long long i) {
    FUZZ_CHECK(i >= 0 && i < n);
    return bool(blank[static_cast<size_t>(i)]);
  };
  const long long max_s = n > 0 ? n - 1 : 0;
  // start runs up to n, one past the last item. Even there page_forward must move on, and the
  // bound then allows only n + 1.
  for (long long start = 0; start <= n; ++start) {
    const long long next = page_forward([&] { return h.size(); }, height, start, view_h);
    FUZZ_CHECK(next > start && next <= std::max(n, start + 1));
    const long long prev = page_backward(height, start, view_h);
    FUZZ_CHECK(prev >= 0 && prev <= start && (start == 0 || prev < start));
    if (start > 0 && start <= max_s) {
      const long long up = line_up(start, is_blank);
      FUZZ_CHECK(up >= 0 && up < start);
    }
    if (start < max_s) {
      const long long down = line_down(start, max_s, is_blank);
      FUZZ_CHECK(down > start && down <= max_s);
    }
    // The low bit of start serves as has_next, so neighbouring starts try both answers. Testing n
    // first keeps back() off an empty vector.
    const ForwardMove m = page_forward_move(next, max_s, n > 0 && blank.back(), start & 1);
    FUZZ_CHECK(m != ForwardMove::kScroll || next <= max_s);
  }
  return 0;
}
