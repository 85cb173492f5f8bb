// Reading the name records of a TrueType/OpenType (sfnt) file over a byte source.
// Plain C++: what the strings mean (decoding, white space, letters) is left to the caller,
// which is asked record by record and reads a string only when it still wants it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace typecase {

// Where the bytes come from. seek() sets the position for the next read(); read(n) gives
// at most n bytes from there and fewer only at the end of the data. Errors are thrown.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual void seek(std::uint64_t offset) = 0;
  virtual std::string read(std::size_t n) = 0;
};

// A malformed file the reader cannot go on with ("File too small", an offset cut short).
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One 12-byte record of the `name` table, fields as stored.
struct NameRecord {
  std::uint16_t plat_id = 0;
  std::uint16_t enc_id = 0;
  std::uint16_t lang_id = 0;
  std::uint16_t name_id = 0;
  std::uint16_t length = 0;
  std::uint16_t rec_off = 0;  // from the start of the string storage
};

// The string storage of one `name` table. A string is read only when asked for, and no
// byte of the storage is read from the source more than once (records may share or
// overlap their strings), so however many records there are, one table costs at most
// the 128 KiB its 16-bit offsets and lengths can reach. What a string holds is exactly
// what a seek to its offset and a read of its length would give: shorter past the end.
class StringStore {
 public:
  StringStore(ByteSource& src, std::uint64_t pool_offset);
  // The record's string.
  std::string read(const NameRecord& rec);
  // Reads from the source what read(rec) would need, without handing it out.
  void fetch(const NameRecord& rec);

 private:
  static constexpr std::uint32_t kSpan = 0xFFFFu + 0xFFFFu;  // largest rec_off + length
  void fill(std::uint32_t from, std::uint32_t to);              // reads the unknown bytes
  void mark_known(std::uint32_t from, std::uint32_t to);

  ByteSource& src_;
  std::uint64_t pool_;
  std::vector<char> bytes_;                      // kSpan bytes once anything is read
  std::map<std::uint32_t, std::uint32_t> known_;  // disjoint [start, end) ranges read
  std::uint32_t end_of_data_ = kSpan;             // where a short read found the end
};

enum class NameTable {
  read,          // every record was offered to the visitor
  missing,       // no table record tagged "name"
  short_header,  // fewer than 6 bytes at the table's offset
};

// Called for each complete name record, in table order; the string is read through
// `strings.read(rec)` only if the visitor asks for it.
using NameVisitor = std::function<void(const NameRecord& rec, StringStore& strings)>;

// Reads the offset table, the table directory, the `name` header and the name records,
// from the source's current position on. Throws FontError("File too small") when the
// offset table is cut short, and FontError when the matching table record is too short
// to hold its offset; errors of the source or the visitor pass through.
NameTable visit_name_records(ByteSource& src, const NameVisitor& visit);

}  // namespace typecase
