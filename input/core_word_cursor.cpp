/*
 * Orders two (line, word) positions and cuts the stretch between them into one span per line.
 */
#include "input/core_word_cursor.h"

namespace switchyard {

std::vector<Span> selection_spans(std::pair<long long, long long> a, std::pair<long long, long long> b) {
  const auto start = std::min(a, b);
  const auto end = std::max(a, b);
  std::vector<Span> out;
  if (start.first == end.first) {
    out.push_back({start.first, start.second, end.second + 1, false});
    return out;
  }
  out.push_back({start.first, start.second, 0, true});
  for (long long line = start.first + 1; line < end.first; ++line) out.push_back({line, 0, 0, true});
  out.push_back({end.first, 0, end.second + 1, false});
  return out;
}

}  // namespace switchyard
