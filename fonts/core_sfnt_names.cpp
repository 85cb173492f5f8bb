/*
 * Finds the name table of an sfnt file and offers its complete records to a visitor, along with a
 * store that reads strings on request. The store keeps a partly filled copy of the string storage
 * and a map of the ranges it has read: fill reads the gaps and mark_known merges them into the
 * map. String reads move the source's position, so the record bytes are all taken in before the
 * first visit.
 */
#include "fonts/core_sfnt_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace typecase {

namespace {
// The casts stop a signed char from extending its sign: bytes 01 80 must give 0x0180, not 0xFF80.
// There is no bounds check, so callers test the length first.
std::uint16_t be16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                    static_cast<unsigned char>(b[at + 1]));
}
std::uint32_t be32(const std::string& b, std::size_t at) {
  return (static_cast<std::uint32_t>(be16(b, at)) << 16) | be16(b, at + 2);
}
}  // namespace

StringStore::StringStore(ByteSource& src, std::uint64_t pool_offset) : src_(src), pool_(pool_offset) {}

// Keeps the ranges disjoint and non-touching. With [0, 10) and [20, 30) known, adding [10, 20)
// leaves just [0, 30).
void StringStore::mark_known(std::uint32_t from, std::uint32_t to) {
  if (from >= to) return;
  auto it = known_.upper_bound(from);
  if (it != known_.begin()) {
    auto prev = std::prev(it);
    if (prev->second >= from) {  // touches or overlaps the range before
      from = prev->first;
      to = std::max(to, prev->second);
      it = known_.erase(prev);
    }
  }
  while (it != known_.end() && it->first <= to) {
    to = std::max(to, it->second);
    it = known_.erase(it);
  }
  known_.emplace(from, to);
}

// With [10, 20) known, a request for [5, 30) reads 5 to 10, jumps to 20 and reads 20 to 30.
void StringStore::fill(std::uint32_t from, std::uint32_t to) {
  if (bytes_.empty()) bytes_.resize(kSpan);
  std::uint32_t pos = from;
  while (pos < to && pos < end_of_data_) {
    auto next = known_.upper_bound(pos);
    if (next != known_.begin()) {
      auto prev = std::prev(next);
      if (prev->second > pos) {  // already read
        pos = prev->second;
        continue;
      }
    }
    std::uint32_t gap_end = std::min(to, end_of_data_);
    if (next != known_.end() && next->first < gap_end) gap_end = next->first;
    const std::size_t want = gap_end - pos;
    src_.seek(pool_ + pos);
    std::string got = src_.read(want);
    // Bounds the copy to the gap, even if a source returns more than was asked for.
    const std::size_t n = std::min(got.size(), want);
    std::memcpy(bytes_.data() + pos, got.data(), n);
    mark_known(pos, pos + static_cast<std::uint32_t>(n));
    if (n < want) {
      // Remembered for later calls: fill no longer asks beyond this point and read cuts strings
      // here.
      end_of_data_ = pos + static_cast<std::uint32_t>(n);
      break;
    }
    pos = gap_end;
  }
}

void StringStore::fetch(const NameRecord& rec) {
  const std::uint32_t from = rec.rec_off;
  const std::uint32_t to = from + rec.length;
  if (from < to) fill(from, to);
}

std::string StringStore::read(const NameRecord& rec) {
  fetch(rec);
  const std::uint32_t from = rec.rec_off;
  // Must follow fetch, which may lower end_of_data_. If the data ends at 100, a string at 90 of
  // length 30 gives 10 bytes, and one at 100 or later is empty.
  const std::uint32_t to = std::min<std::uint32_t>(from + rec.length, end_of_data_);
  if (from >= to) return std::string();
  return std::string(bytes_.data() + from, to - from);
}

NameTable visit_name_records(ByteSource& src, const NameVisitor& visit) {
  const std::string header = src.read(12);
  if (header.size() < 12) throw FontError("File too small");
  const std::size_t num_tables = be16(header, 4);
  const std::string table_records = src.read(num_tables * 16);

  bool found = false;
  std::uint32_t name_table_offset = 0;
  for (std::size_t i = 0; i < num_tables; ++i) {
    const std::size_t at = i * 16;
    if (at + 4 > table_records.size() || std::memcmp(table_records.data() + at, "name", 4) != 0)
      continue;
    // The tag is whole but the offset after it is not, so the table cannot be located.
    if (at + 12 > table_records.size()) throw FontError("unpack requires a buffer of 4 bytes");
    name_table_offset = be32(table_records, at + 8);
    found = true;
    break;
  }
  if (!found) return NameTable::missing;

  src.seek(name_table_offset);
  const std::string name_header = src.read(6);
  if (name_header.size() < 6) return NameTable::short_header;
  const std::size_t rec_count = be16(name_header, 2);
  const std::uint16_t str_offset_rel = be16(name_header, 4);
  const std::string records_data = src.read(rec_count * 12);
  // Widened before adding, since a large table offset plus str_offset_rel could wrap in 32 bits.
  StringStore strings(src, static_cast<std::uint64_t>(name_table_offset) + str_offset_rel);

  for (std::size_t r = 0; r < rec_count; ++r) {
    const std::size_t at = r * 12;
    if (at + 12 > records_data.size()) break;  // this and every later record is cut short
    NameRecord rec;
    rec.plat_id = be16(records_data, at);
    rec.enc_id = be16(records_data, at + 2);
    rec.lang_id = be16(records_data, at + 4);
    rec.name_id = be16(records_data, at + 6);
    rec.length = be16(records_data, at + 8);
    rec.rec_off = be16(records_data, at + 10);
    visit(rec, strings);
  }
  return NameTable::read;
}

}  // namespace typecase
