// The font file stream against the file's own bytes: reads of every size at every kind
// of offset (inside a block, across blocks, past the end), the seeks SDL makes, and the
// paths it must refuse without blocking.
#include "reader/core_font_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = pagewright::fontstream;

namespace {

class FontStream : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qb-font-stream-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/font.ttf";
    // Not a multiple of the block size, and no two blocks alike.
    bytes_.resize(5 * 16 * 1024 + 777);
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<unsigned char>((i * 131 + i / 4099) & 0xff);
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes_.data(), 1, bytes_.size(), f), bytes_.size());
    std::fclose(f);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    std::remove((dir_ + "/fifo").c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_, path_;
  std::vector<unsigned char> bytes_;
};

TEST_F(FontStream, ReadsWhatTheFileHoldsAtAnyOffsetAndLength) {
  fs::RWops* rw = fs::open(path_.c_str());
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(rw->size(rw), static_cast<int64_t>(bytes_.size()));
  const int64_t n = static_cast<int64_t>(bytes_.size());
  struct Case {
    int64_t at;
    size_t len;
  };
  // Inside one block, across one and several block edges, whole-table reads, the end.
  const Case cases[] = {{0, 1},          {5, 12},        {16 * 1024 - 3, 8}, {16 * 1024 - 1, 16 * 1024 + 2},
                        {100, 40000},    {3 * 16384, 4}, {n - 10, 10},       {n - 10, 64},
                        {n, 8},          {n + 100, 8},   {7, 16 * 1024},     {0, bytes_.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.at) + " len " + std::to_string(c.len));
    ASSERT_EQ(rw->seek(rw, c.at, fs::kSeekSet), c.at);
    std::vector<unsigned char> out(c.len, 0xee);
    size_t got = rw->read(rw, out.data(), 1, c.len);
    size_t want = c.at >= n ? 0 : std::min<size_t>(c.len, static_cast<size_t>(n - c.at));
    ASSERT_EQ(got, want);
    for (size_t i = 0; i < got; ++i) ASSERT_EQ(out[i], bytes_[static_cast<size_t>(c.at) + i]) << i;
    EXPECT_EQ(rw->seek(rw, 0, fs::kSeekCur), c.at + static_cast<int64_t>(got));
  }
  EXPECT_EQ(rw->close(rw), 0);
}

TEST_F(FontStream, CountsWholeObjectsAndSeeksAsSdlDoes) {
  fs::RWops* rw = fs::open(path_.c_str());
  ASSERT_NE(rw, nullptr);
  const int64_t n = static_cast<int64_t>(bytes_.size());
  EXPECT_EQ(rw->seek(rw, -4, fs::kSeekEnd), n - 4);
  unsigned char out[16];
  EXPECT_EQ(rw->read(rw, out, 3, 5), 1u);  // 4 bytes left: one whole object of 3
  EXPECT_EQ(rw->seek(rw, 0, fs::kSeekCur), n - 1);
  EXPECT_EQ(rw->seek(rw, -1, fs::kSeekSet), -1);
  EXPECT_EQ(rw->seek(rw, 0, fs::kSeekCur), n - 1);  // a refused seek moves nothing
  EXPECT_EQ(rw->seek(rw, 2, 7), -1);
  EXPECT_EQ(rw->read(rw, out, 0, 4), 0u);
  EXPECT_EQ(rw->write(rw, out, 1, 4), 0u);
  EXPECT_EQ(rw->close(rw), 0);
}

TEST_F(FontStream, RefusesWhatIsNoRegularFileWithoutBlocking) {
  EXPECT_EQ(fs::open((dir_ + "/missing.ttf").c_str()), nullptr);
  EXPECT_EQ(fs::open(dir_.c_str()), nullptr);
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(fs::open((dir_ + "/fifo").c_str()), nullptr);  // no writer: would block if waited on
  EXPECT_EQ(fs::open("/dev/zero"), nullptr);
}

}  // namespace
