// Index arithmetic as the host's unbounded ints give it, for any C long long input.
// A result clamped into a range (by a length, or by 0) is exact with a saturating
// step: the end of the C range it stops at lies past every bound it is compared
// with. A result kept as it is takes 128 bits, exact for a sum of a few C long longs;
// the glue stores one past the C range as the runtime's own int.
#pragma once

#include <climits>

namespace switchyard {

__extension__ typedef __int128 wide;

inline bool fits_ll(wide v) { return v >= LLONG_MIN && v <= LLONG_MAX; }

inline long long sat_add(long long a, long long b) {
  long long r;
  if (__builtin_add_overflow(a, b, &r)) return b < 0 ? LLONG_MIN : LLONG_MAX;
  return r;
}

inline long long sat_sub(long long a, long long b) {
  long long r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? LLONG_MAX : LLONG_MIN;
  return r;
}

}  // namespace switchyard
