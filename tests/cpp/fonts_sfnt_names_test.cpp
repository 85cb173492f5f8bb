// The sfnt name-record reader over small fonts built here byte by byte.
#include "fonts/core_sfnt_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using typecase::ByteSource;
using typecase::FontError;
using typecase::NameRecord;
using typecase::NameTable;
using typecase::StringStore;

namespace {

void put16(std::string& b, std::uint32_t v) {
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
  b.push_back(static_cast<char>(v & 0xFF));
}
void put32(std::string& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

struct Rec {
  std::uint16_t plat, enc, lang, id;
  std::string text;       // stored in the pool unless at/len are given
  int at = -1, len = -1;  // explicit rec_off / length
};

// An sfnt file: offset table, table records (the "name" one at `name_index` among
// `num_tables` dummies), then the name table: header, records, string pool.
std::string build_font(const std::vector<Rec>& recs, int num_tables = 3, int name_index = 1) {
  const std::uint32_t dir_end = 12 + 16 * num_tables;
  std::string f;
  put32(f, 0x00010000);
  put16(f, num_tables);
  put16(f, 0);
  put16(f, 0);
  put16(f, 0);
  for (int i = 0; i < num_tables; ++i) {
    f += (i == name_index) ? "name" : "glyf";
    put32(f, 0);
    put32(f, i == name_index ? dir_end : 0);
    put32(f, 0);
  }
  std::string pool, records;
  for (const Rec& r : recs) {
    std::uint32_t at = r.at >= 0 ? r.at : pool.size();
    std::uint32_t len = r.len >= 0 ? r.len : r.text.size();
    if (r.at < 0) pool += r.text;
    put16(records, r.plat);
    put16(records, r.enc);
    put16(records, r.lang);
    put16(records, r.id);
    put16(records, len);
    put16(records, at);
  }
  put16(f, 0);
  put16(f, recs.size());
  put16(f, 6 + records.size());
  return f + records + pool;
}

std::string utf16be(const std::string& ascii) {
  std::string s;
  for (char c : ascii) {
    s.push_back('\0');
    s.push_back(c);
  }
  return s;
}

// Bytes in memory, with a count of what was asked of them.
class MemSource : public ByteSource {
 public:
  explicit MemSource(std::string data) : data_(std::move(data)) {}
  void seek(std::uint64_t offset) override {
    ++seeks;
    pos_ = offset;
  }
  std::string read(std::size_t n) override {
    ++reads;
    std::string out = pos_ >= data_.size() ? std::string() : data_.substr(pos_, n);
    pos_ += out.size();
    bytes_read += out.size();
    return out;
  }
  int reads = 0, seeks = 0;
  std::uint64_t bytes_read = 0;

 private:
  std::string data_;
  std::uint64_t pos_ = 0;
};

struct Seen {
  NameRecord rec;
  std::string raw;
};

// Visits every record and reads every string.
std::vector<Seen> all_records(ByteSource& src, NameTable* result = nullptr) {
  std::vector<Seen> out;
  NameTable r = typecase::visit_name_records(src, [&](const NameRecord& rec, StringStore& s) {
    out.push_back({rec, s.read(rec)});
  });
  if (result) *result = r;
  return out;
}

}  // namespace

TEST(SfntNames, RecordsComeInTableOrderWithTheirFields) {
  MemSource src(build_font({{3, 1, 0x409, 4, utf16be("Full")},
                            {1, 0, 0, 1, "Mac Family"},
                            {3, 1, 0x40C, 1, utf16be("Win Family")},
                            {2, 0, 0, 2, "x"}}));
  NameTable r;
  auto seen = all_records(src, &r);
  EXPECT_EQ(r, NameTable::read);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].rec.plat_id, 3);
  EXPECT_EQ(seen[0].rec.enc_id, 1);
  EXPECT_EQ(seen[0].rec.lang_id, 0x409);
  EXPECT_EQ(seen[0].rec.name_id, 4);
  EXPECT_EQ(seen[0].raw, utf16be("Full"));
  EXPECT_EQ(seen[1].rec.plat_id, 1);
  EXPECT_EQ(seen[1].raw, "Mac Family");
  EXPECT_EQ(seen[2].rec.lang_id, 0x40C);
  EXPECT_EQ(seen[2].raw, utf16be("Win Family"));
  EXPECT_EQ(seen[3].rec.name_id, 2);
  EXPECT_EQ(seen[3].raw, "x");
}

TEST(SfntNames, TheFirstTableTaggedNameIsUsed) {
  std::string f = build_font({{1, 0, 0, 1, "A"}}, 4, 2);
  // A second "name" record after the first pointing nowhere useful is never looked at.
  f.replace(12 + 16 * 3, 4, "name");
  MemSource src(f);
  auto seen = all_records(src);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].raw, "A");
}

TEST(SfntNames, ShorterThanTheOffsetTableIsTooSmall) {
  for (std::size_t n : {0u, 1u, 11u}) {
    MemSource src(std::string(n, '\0'));
    try {
      all_records(src);
      FAIL() << n;
    } catch (const FontError& e) {
      EXPECT_STREQ(e.what(), "File too small");
    }
  }
}

TEST(SfntNames, NoNameTable) {
  std::string f = build_font({{1, 0, 0, 1, "A"}});
  f.replace(12 + 16, 4, "nAme");  // compared byte for byte
  MemSource src(f);
  NameTable r;
  EXPECT_TRUE(all_records(src, &r).empty());
  EXPECT_EQ(r, NameTable::missing);

  std::string no_tables(12, '\0');
  MemSource empty(no_tables);
  all_records(empty, &r);
  EXPECT_EQ(r, NameTable::missing);
}

TEST(SfntNames, TruncatedDirectory) {
  std::string f = build_font({{1, 0, 0, 1, "A"}}, 3, 2);
  // The tag past the end of the data compares unequal.
  MemSource cut_tag(f.substr(0, 12 + 16 * 2 + 3));
  NameTable r;
  all_records(cut_tag, &r);
  EXPECT_EQ(r, NameTable::missing);
  // A matching record too short to hold its offset is an error.
  MemSource cut_offset(f.substr(0, 12 + 16 * 2 + 10));
  EXPECT_THROW(all_records(cut_offset), FontError);
  // With the offset whole, it is read (the name table itself is then past the end).
  MemSource whole_offset(f.substr(0, 12 + 16 * 2 + 12));
  all_records(whole_offset, &r);
  EXPECT_EQ(r, NameTable::short_header);
}

TEST(SfntNames, ShortNameHeader) {
  std::string f = build_font({{1, 0, 0, 1, "A"}});
  const std::size_t name_at = 12 + 16 * 3;
  MemSource src(f.substr(0, name_at + 5));
  NameTable r;
  all_records(src, &r);
  EXPECT_EQ(r, NameTable::short_header);
}

TEST(SfntNames, RecordsPastTheEndAreSkipped) {
  std::string f = build_font({{1, 0, 0, 1, "A"}, {1, 0, 0, 4, "B"}, {1, 0, 0, 1, "C"}});
  const std::size_t recs_at = 12 + 16 * 3 + 6;
  MemSource src(f.substr(0, recs_at + 12 * 2 + 11));
  auto seen = all_records(src);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].rec.name_id, 4);
  EXPECT_EQ(seen[1].raw, "");  // its string lay past the cut
}

TEST(SfntNames, StringsPastTheEndAreShorter) {
  std::string f = build_font({{1, 0, 0, 1, "Family"}, {1, 0, 0, 4, "", 2, 100}, {1, 0, 0, 4, "", 500, 3}});
  MemSource src(f);
  auto seen = all_records(src);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].raw, "Family");
  EXPECT_EQ(seen[1].raw, "mily");
  EXPECT_EQ(seen[2].raw, "");
}

TEST(SfntNames, SharedAndOverlappingStringsReadAsIfEachWereReadAlone) {
  std::string f = build_font({{1, 0, 0, 1, "", 0, 0},
                              {1, 0, 0, 1, "abcdefghij"},
                              {1, 0, 0, 4, "", 3, 4},
                              {1, 0, 0, 4, "", 0, 10},
                              {1, 0, 0, 4, "", 8, 6},
                              {1, 0, 0, 4, "", 1, 2}});
  MemSource src(f);
  auto seen = all_records(src);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].raw, "");
  EXPECT_EQ(seen[1].raw, "abcdefghij");
  EXPECT_EQ(seen[2].raw, "defg");
  EXPECT_EQ(seen[3].raw, "abcdefghij");
  EXPECT_EQ(seen[4].raw, "ij");
  EXPECT_EQ(seen[5].raw, "bc");
}

TEST(SfntNames, GapsBetweenKnownStringsAreFilled) {
  std::string pool;
  for (int i = 0; i < 64; ++i) pool.push_back(static_cast<char>('A' + (i % 26)));
  std::vector<Rec> recs = {{1, 0, 0, 1, pool}};
  recs[0].len = 0;  // keep the pool, ask for nothing
  for (auto [at, len] : std::vector<std::pair<int, int>>{{10, 5}, {30, 5}, {50, 5}, {0, 64}, {20, 40}})
    recs.push_back({1, 0, 0, 4, "", at, len});
  MemSource src(build_font(recs));
  auto seen = all_records(src);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1].raw, pool.substr(10, 5));
  EXPECT_EQ(seen[2].raw, pool.substr(30, 5));
  EXPECT_EQ(seen[3].raw, pool.substr(50, 5));
  EXPECT_EQ(seen[4].raw, pool);
  EXPECT_EQ(seen[5].raw, pool.substr(20, 40));
}

TEST(SfntNames, AStringIsReadOnlyWhenAskedFor) {
  std::vector<Rec> recs;
  for (int i = 0; i < 50; ++i) recs.push_back({3, 1, 0x409, 1, utf16be("Family " + std::to_string(i))});
  MemSource src(build_font(recs));
  int visited = 0;
  typecase::visit_name_records(src, [&](const NameRecord&, StringStore&) { ++visited; });
  EXPECT_EQ(visited, 50);  // every record is offered
  EXPECT_EQ(src.reads, 4);  // offset table, directory, name header, records: no string
  EXPECT_EQ(src.seeks, 1);  // to the name table
}

// 65535 records of the same name ID, each 65535 bytes long: read one by one, that
// would be 4 GiB. Asking for the first string only reads that one; even asking for all
// of them reads each byte of the string storage once.
TEST(SfntNames, ACraftedFontWithHugeRecordsIsNotReadWhole) {
  std::string pool(0xFFFF + 0xFFFF, '!');
  std::vector<Rec> recs;
  for (int i = 0; i < 0xFFFF; ++i) recs.push_back({3, 1, 0x409, 1, "", i % 0x10000, 0xFFFF});
  recs[0].text = pool;
  recs[0].at = 0;
  std::string f = build_font(recs);
  f += pool;  // the pool itself, after the records

  MemSource first(f);
  bool have = false;
  std::size_t visited = 0;
  typecase::visit_name_records(first, [&](const NameRecord& rec, StringStore& s) {
    ++visited;
    if (!have) {
      EXPECT_EQ(s.read(rec).size(), 0xFFFFu);
      have = true;
    }
  });
  EXPECT_EQ(visited, 0xFFFFu);
  const std::uint64_t structure = 12 + 16 * 3 + 6 + 12ull * 0xFFFF;
  EXPECT_EQ(first.bytes_read, structure + 0xFFFF);
  EXPECT_EQ(first.reads, 5);

  MemSource all(f);
  std::uint64_t handed_out = 0;
  typecase::visit_name_records(all, [&](const NameRecord& rec, StringStore& s) { handed_out += s.read(rec).size(); });
  EXPECT_EQ(handed_out, 0xFFFFull * 0xFFFF);
  EXPECT_LE(all.bytes_read, structure + 0xFFFF + 0xFFFF);
  EXPECT_LE(all.reads, 4 + 0xFFFF);  // at most one read per record, each of new bytes only
}

TEST(SfntNames, TheEndOfDataIsFoundOnce) {
  std::vector<Rec> recs = {{1, 0, 0, 1, "abc"}};
  for (int i = 0; i < 1000; ++i) recs.push_back({1, 0, 0, 4, "", 1000 + i, 5000});
  MemSource src(build_font(recs));
  auto seen = all_records(src);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].raw, "");
  EXPECT_EQ(seen[0].raw, "abc");
  EXPECT_LE(src.reads, 6);
}

TEST(SfntNames, SourceErrorsPassThrough) {
  struct Failing : MemSource {
    using MemSource::MemSource;
    void seek(std::uint64_t) override { throw std::runtime_error("seek failed"); }
  } src(build_font({{1, 0, 0, 1, "A"}}));
  EXPECT_THROW(all_records(src), std::runtime_error);
}

TEST(SfntNames, ReadingStartsAtTheSourcePositionWithoutSeeking) {
  MemSource src(build_font({{1, 0, 0, 1, "A"}}));
  typecase::visit_name_records(src, [&](const NameRecord& rec, StringStore& s) { s.read(rec); });
  EXPECT_EQ(src.seeks, 2);  // the name table, then the string
}

TEST(SfntNames, FetchReadsWithoutHandingOut) {
  MemSource src(build_font({{2, 0, 0, 1, "abcdef"}, {1, 0, 0, 1, "", 2, 3}}));
  std::vector<std::string> got;
  typecase::visit_name_records(src, [&](const NameRecord& rec, StringStore& s) {
    if (rec.plat_id == 2) {
      s.fetch(rec);
    } else {
      const std::uint64_t before = src.bytes_read;
      got.push_back(s.read(rec));
      EXPECT_EQ(src.bytes_read, before);  // already fetched
    }
  });
  EXPECT_EQ(got, std::vector<std::string>{"cde"});
}
