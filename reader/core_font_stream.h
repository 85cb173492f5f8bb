// A font file as an SDL_RWops stream of our own, for TTF_OpenFontRW. SDL's own file
// stream goes through stdio, which makes several lseek and read calls for each glyph
// the font engine loads; measuring a new text size loads a few hundred glyphs, and the
// system calls were most of that pass. This stream reads with pread through a small
// block cache: no seek is a system call, and a glyph is mostly served from memory.
//
// The struct is only the head of SDL2's SDL_RWops: its five function pointers, then the
// type. The union of SDL's own stream data that follows them is left out: SDL reaches a
// stream it did not make through those pointers alone, and this stream keeps its own
// state after the head. The module does not link SDL, so the head is written here.
// The font owns the stream once it is opened with freesrc=1: SDL_RWclose, from
// TTF_CloseFont or a failed open, closes the file and frees the stream, exactly once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagewright::fontstream {

struct RWops {
  int64_t (*size)(RWops*);
  int64_t (*seek)(RWops*, int64_t offset, int whence);
  size_t (*read)(RWops*, void* ptr, size_t size, size_t maxnum);
  size_t (*write)(RWops*, const void* ptr, size_t size, size_t num);
  int (*close)(RWops*);
  uint32_t type;
};

// SDL's whence values.
constexpr int kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2;

// Opens `path` for reading as a stream: null when it cannot be opened or is not a
// regular file (the caller then opens it the usual way, which fails or blocks as it
// always did). The file is opened without waiting, so a FIFO never blocks here.
RWops* open(const char* path);

}  // namespace pagewright::fontstream
