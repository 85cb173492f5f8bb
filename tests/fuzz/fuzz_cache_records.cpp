// The cache record checks over any bytes. A record that passes is one whole object:
// without its last byte it never passes.
#include "reader/core_cache.h"

#include "tests/fuzz/fuzz_util.h"

using namespace pagewright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ParsedRecord parsed = check_parsed_record(data, size);
  const bool layout = check_layout_record(data, size);
  if (size > 0) {
    if (parsed != ParsedRecord::kInvalid) FUZZ_CHECK(check_parsed_record(data, size - 1) == ParsedRecord::kInvalid);
    if (layout) FUZZ_CHECK(!check_layout_record(data, size - 1));
  }
  return 0;
}
