// The font name reader over any bytes: every record's string is read, and none may be
// longer than its record says.
#include "fonts/core_sfnt_names.h"

#include "tests/fuzz/fuzz_util.h"

namespace {

class Bytes : public typecase::ByteSource {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  void seek(std::uint64_t offset) override { pos_ = offset; }
  std::string read(std::size_t n) override {
    if (pos_ >= n_) return std::string();
    size_t k = std::min<uint64_t>(n, n_ - pos_);
    std::string out(reinterpret_cast<const char*>(d_ + pos_), k);
    pos_ += k;
    return out;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  uint64_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes src(data, size);
  try {
    size_t records = 0;
    typecase::visit_name_records(src, [&](const typecase::NameRecord& rec, typecase::StringStore& strings) {
      if (++records % 3 == 0) strings.fetch(rec);
      std::string s = strings.read(rec);
      FUZZ_CHECK(s.size() <= rec.length);
      FUZZ_CHECK(strings.read(rec) == s);  // asking again gives the same string
    });
  } catch (const typecase::FontError&) {
  }
  return 0;
}
