// Shape checks of the reader's cache records, on the bytes of a cache file before the
// runtime's deserialiser sees them. Plain C++: the file is read as the `marshal` stream
// it is (format version 4 and older) into a small tree, and the tree is held against
// the record the engine writes. A file that fails is a miss; so is anything the stream
// reader does not know or cannot read to its very end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagewright {

enum class ParsedRecord {
  kInvalid,
  kText,  // "raw_chapters": a non-empty list of (title, text) string pairs
  kMeta,  // "raw_chapters_meta": (title, item path) pairs, item path a string or strings
};

// A parsed-book record: a mapping whose "raw_chapters" (when present) is a list, taken
// when non-empty; else a non-empty "raw_chapters_meta", with "raw_chapters_text" (when
// present) a list as long of texts or None; "book_images" a list and "opf_dir" a
// string when present. Other entries may hold any value the stream can carry.
ParsedRecord check_parsed_record(const uint8_t* data, size_t size);

// A layout record: a mapping with "reader_lines", a list of line items (strings, image
// items {"type": "image", "src": str}, footnote items {"type": "footnote", "marker":
// str, "lines": [str]}, keys exactly these and in this order), and "chapter_offsets", a
// list of (title, index) pairs, title a string and index the pair's own position.
bool check_layout_record(const uint8_t* data, size_t size);

}  // namespace pagewright
