// Reading a fuzzer's input as a stream of small values, and stopping at the first
// broken rule with a message the fuzzer keeps beside the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* rest() const { return p_; }

  // The next n bytes as an unsigned number (zeros once the input has run out).
  uint64_t bits(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n && p_ < end_; ++i) v |= uint64_t(*p_++) << (8 * i);
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(bits(1)); }
  uint16_t u16() { return static_cast<uint16_t>(bits(2)); }
  int32_t i32() {
    uint32_t u = static_cast<uint32_t>(bits(4));
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  // Any double, NaN and infinities included.
  double any_double() {
    uint64_t u = bits(8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  // A finite double of moderate size, as a pixel count or a zoom from the host can be.
  double pixels() {
    int32_t whole = i32();
    return whole / 16.0;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

[[noreturn]] inline void broken(const char* rule) {
  std::fprintf(stderr, "broken rule: %s\n", rule);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzz::broken(#cond); \
  } while (0)
