// Word counting of the text reader: the target's vector steps against the plain loop, on
// chapter-sized texts of one-byte (English) and two-byte (Vietnamese) code units.
// Prints nanoseconds per thousand code units, the best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "reader/core_layout.h"

using namespace pagewright;

namespace {

template <class F>
double best_ns_per_k(const TextRef& t, F&& count, size_t& sink) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int rep = 0; rep < 20; ++rep) sink += count(t);
    auto t1 = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / 20;
    best = std::min(best, ns * 1000.0 / static_cast<double>(t.len));
  }
  return best;
}

void run(const char* name, const TextRef& t) {
  size_t sink = 0;
  double vec = best_ns_per_k(t, count_words, sink);
  double plain = best_ns_per_k(t, count_words_plain, sink);
  std::printf("%-22s %8zu units  %s %8.1f ns/1000 units   plain %8.1f ns/1000 units   x%.1f  (%zu)\n", name,
              t.len, count_words_vector(), vec, plain, plain / vec, sink % 10);
}

}  // namespace

int main() {
  const size_t target = 200000;  // about a long chapter
  std::string latin;
  const std::string para = "The quick brown fox jumps over the lazy dog, and then it runs\tback home. ";
  while (latin.size() < target) latin += para;
  std::u16string viet;
  const std::u16string vpara = u"Ti\u1ebfng Vi\u1ec7t c\u00f3 nhi\u1ec1u d\u1ea5u, "
                               u"m\u1ed7i t\u1eeb ng\u1eafn v\u00e0 c\u00e1ch nhau m\u1ed9t kho\u1ea3ng. ";
  while (viet.size() < target) viet += vpara;
  run("one-byte (English)", TextRef::of(latin));
  run("two-byte (Vietnamese)", TextRef{viet.data(), viet.size(), 2});
  return 0;
}
