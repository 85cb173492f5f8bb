/*
 * Serves reads of one open font file through a table of function pointers whose state sits behind
 * the table in the same allocation. Seeks only move a stored position; reads start at that
 * position and go through the cached blocks when small, or directly to the file when large. Reads
 * replace slots and move the position without a lock, so calls on one stream must not overlap.
 */
#include "reader/core_font_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace pagewright::fontstream {
namespace {

constexpr size_t kBlock = 16 * 1024;
constexpr int kSlots = 8;  // 128 KiB a font, however large its file

struct Slot {
  int64_t block = -1;  // block index held, -1 for none
  size_t len = 0;      // bytes held (short at the end of the file)
  uint64_t used = 0;   // last use, for replacing the least recent
  unsigned char data[kBlock];
};

struct Stream {
  RWops ops;  // first, so an RWops* is a Stream*
  int fd;
  int64_t pos = 0;
  uint64_t clock = 0;
  Slot slots[kSlots];
};

Stream* self(RWops* rw) { return reinterpret_cast<Stream*>(rw); }

// Repeats short reads until n bytes or the end of the file. An error after some bytes returns the
// count so far; -1 means nothing was read.
ssize_t pread_full(int fd, unsigned char* out, size_t n, int64_t at) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return got ? static_cast<ssize_t>(got) : -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

int64_t file_size(Stream* s) {
  struct stat st;
  return ::fstat(s->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// One pass looks for the block and notes the least recent slot. The clock is raised before use, so
// filled slots have at least 1 and empty ones, at 0, go first. The result holds only until the
// next call.
const Slot* block_of(Stream* s, int64_t block) {
  Slot* victim = &s->slots[0];
  for (Slot& slot : s->slots) {
    if (slot.block == block) {
      slot.used = ++s->clock;
      return &slot;
    }
    if (slot.used < victim->used) victim = &slot;
  }
  ssize_t r = pread_full(s->fd, victim->data, kBlock, block * static_cast<int64_t>(kBlock));
  if (r < 0) {
    victim->block = -1;
    victim->used = 0;
    return nullptr;
  }
  victim->block = block;
  victim->len = static_cast<size_t>(r);
  victim->used = ++s->clock;
  return victim;
}

int64_t size_fn(RWops* rw) { return file_size(self(rw)); }

int64_t seek_fn(RWops* rw, int64_t offset, int whence) {
  Stream* s = self(rw);
  int64_t base;
  switch (whence) {
    case kSeekSet: base = 0; break;
    case kSeekCur: base = s->pos; break;
    case kSeekEnd:
      base = file_size(s);
      if (base < 0) return -1;
      break;
    default: return -1;
  }
  // The base is never negative, so only a positive offset can overflow. A refused seek leaves the
  // position alone.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  s->pos = base + offset;
  return s->pos;
}

size_t read_fn(RWops* rw, void* ptr, size_t size, size_t maxnum) {
  Stream* s = self(rw);
  if (size == 0 || maxnum == 0) return 0;
  if (maxnum > SIZE_MAX / size) maxnum = SIZE_MAX / size;
  const size_t want = size * maxnum;
  unsigned char* out = static_cast<unsigned char*>(ptr);
  size_t got = 0;
  if (want >= kBlock) {  // whole tables: straight into the caller's buffer
    ssize_t r = pread_full(s->fd, out, want, s->pos);
    got = r > 0 ? static_cast<size_t>(r) : 0;
  } else {
    while (got < want) {
      // A read may cross blocks: at 16380 for 10 bytes, block 0 gives 4 and block 1 gives 6.
      const int64_t at = s->pos + static_cast<int64_t>(got);
      const Slot* slot = block_of(s, at / static_cast<int64_t>(kBlock));
      const size_t off = static_cast<size_t>(at % static_cast<int64_t>(kBlock));
      if (!slot || slot->len <= off) break;
      size_t n = slot->len - off;
      if (n > want - got) n = want - got;
      std::memcpy(out + got, slot->data + off, n);
      got += n;
    }
  }
  // Whole objects only, the position after them, as SDL's file stream leaves it.
  const size_t objects = got / size;
  // With size 4, maxnum 3 and 10 bytes left, this returns 2 and advances 8.
  s->pos += static_cast<int64_t>(objects * size);
  return objects;
}

size_t write_fn(RWops*, const void*, size_t, size_t) { return 0; }

int close_fn(RWops* rw) {
  Stream* s = self(rw);
  // The stream is freed even when closing fails, so rw is dead afterwards.
  int r = ::close(s->fd);
  delete s;
  return r == 0 ? 0 : -1;
}

}  // namespace

RWops* open(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  Stream* s = new (std::nothrow) Stream;
  if (!s) {
    ::close(fd);
    return nullptr;
  }
  s->ops = RWops{&size_fn, &seek_fn, &read_fn, &write_fn, &close_fn, 0};
  s->fd = fd;
  return &s->ops;
}

}  // namespace pagewright::fontstream
