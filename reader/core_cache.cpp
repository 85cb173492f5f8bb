/*
 * Checks the raw bytes of a cached record, without making a Python object, and tells whether they
 * hold the shape a parsed-book or a layout record must have. StreamReader walks the serialized
 * stream once and turns it into a flat tree of nodes named by index; Shape then asks questions of
 * that finished tree. The two check functions at the end run these steps in that order, since the
 * tree may be queried only after read_all() has succeeded. A malformed stream and a well-formed
 * one of the wrong shape both end as a plain refusal, not an exception.
 */
#include "reader/core_cache.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagewright {
namespace {

// kOther stands for values that can be read past but that no shape check accepts, such as complex
// numbers.
enum class Kind : uint8_t { kNone, kBool, kInt, kFloat, kBytes, kStr, kTuple, kList, kDict, kOther };

// Nodes refer to others by index, not by pointer, because the vectors that hold them grow while
// reading. Back references let several parents share one node, so the tree can be a graph and even
// hold cycles.
struct Node {
  Kind kind;
  // When false on a kInt, `value` has only the lowest four digits and must not be compared.
  bool small = false;     // kInt: `value` holds it exactly
  bool building = false;  // a container whose items are still being read
  int64_t value = 0;
  uint32_t first = 0;  // kStr: offset in the string pool; containers: first slot in kids
  // For a kStr this is the length in the pool, which can exceed the input's: the Latin-1 byte 0xE9
  // counts as 2.
  uint32_t count = 0;  // kStr: bytes; kTuple/kList: items; kDict: entries (two slots each)
};

// Deeper nesting than any record needs; the runtime's own limit is higher, so this only
// ever turns a readable file into a miss.
constexpr int kMaxDepth = 200;
// Set on a type code when the object takes the next back-reference slot: 0xE9 is 'i' (0x69) with
// the flag.
constexpr uint8_t kFlagRef = 0x80;

// kNull is the stream's end mark for a dict, not a value; anywhere else it makes the read fail.
enum class Got { kObject, kNull, kBad };

// Reads one stream object the way the runtime's reader does: the same type codes, the
// same back references (a container is referable before its items are read, a leaf
// after), a dict's later duplicate key replacing the value in the first one's place.
class StreamReader {
 public:
  StreamReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  // The whole input is one object and nothing after it.
  bool read_all(uint32_t* root) { return object(0, root) == Got::kObject && p_ == end_; }

  const Node& node(uint32_t id) const { return nodes_[id]; }
  uint32_t kid(const Node& n, uint32_t i) const { return kids_[n.first + i]; }
  // A view into the pool, valid only until the next string is read, since appending may move the
  // pool.
  std::string_view text(const Node& n) const { return std::string_view(pool_).substr(n.first, n.count); }

 private:
  size_t left() const { return static_cast<size_t>(end_ - p_); }

  bool take(size_t n, const uint8_t** out) {
    // Tested before the pointer moves, so p_ never passes end_ and left() cannot wrap.
    if (left() < n) return false;
    *out = p_;
    p_ += n;
    return true;
  }
  bool u8(uint32_t* v) {
    const uint8_t* b;
    if (!take(1, &b)) return false;
    *v = b[0];
    return true;
  }
  bool i32(int32_t* v) {
    const uint8_t* b;
    if (!take(4, &b)) return false;
    // Little-endian, built byte by byte so that the host's own byte order and alignment do not
    // matter.
    const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    std::memcpy(v, &u, 4);
    return true;
  }
  // A length that must be >= 0 and leave room for `min_each` bytes per element.
  bool length(bool short_form, size_t min_each, uint32_t* n) {
    if (short_form) {
      if (!u8(n)) return false;
    } else {
      int32_t v;
      if (!i32(&v) || v < 0) return false;
      *n = static_cast<uint32_t>(v);
    }
    // Bounds a count by the bytes really left, so a few bytes claiming two billion items fail
    // before anything is reserved. Dividing avoids the overflow a multiplication could have.
    return *n <= left() / min_each;
  }

  uint32_t add(Node n) {
    nodes_.push_back(n);
    return static_cast<uint32_t>(nodes_.size() - 1);
  }
  // For values whose content no check looks at; only the kind is kept, and the caller has already
  // moved past the bytes.
  uint32_t leaf(Kind k, bool ref) {
    Node n{};
    n.kind = k;
    const uint32_t id = add(n);
    if (ref) refs_.push_back(id);
    return id;
  }

  // UTF-8 as the runtime decodes it with "surrogatepass": strict, but the encoded forms
  // of lone surrogates pass.
  static bool utf8_ok(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
      const uint8_t c = s[i];
      size_t len;
      uint32_t cp, min;
      if (c < 0x80) {
        ++i;
        continue;
      } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
      } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
      } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
      } else {
        return false;
      }
      if (n - i < len) return false;
      for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return false;
        cp = cp << 6 | (s[i + k] & 0x3F);
      }
      // `min` refuses overlong forms: C0 80 decodes to 0, below 0x80. A lone surrogate such as ED
      // A0 80 gives 0xD800, which is above 0x800 and passes.
      if (cp < min || cp > 0x10FFFF) return false;
      i += len;
    }
    return true;
  }

  // Strings are kept as UTF-8 so that equal texts compare equal whatever their type code.
  bool str(size_t n, bool latin1, bool ref, uint32_t* out) {
    const uint8_t* s;
    if (!take(n, &s)) return false;
    Node node{};
    node.kind = Kind::kStr;
    node.first = static_cast<uint32_t>(pool_.size());
    if (latin1) {
      for (size_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) {
          pool_.push_back(static_cast<char>(s[i]));
        } else {
          // A Latin-1 byte from 0x80 up becomes two UTF-8 bytes: 0xE9 turns into C3 A9.
          pool_.push_back(static_cast<char>(0xC0 | s[i] >> 6));
          pool_.push_back(static_cast<char>(0x80 | (s[i] & 0x3F)));
        }
      }
    } else {
      if (!utf8_ok(s, n)) return false;
      pool_.append(reinterpret_cast<const char*>(s), n);
    }
    node.count = static_cast<uint32_t>(pool_.size() - node.first);
    *out = add(node);
    if (ref) refs_.push_back(*out);
    return true;
  }

  // An int of 15-bit digits, as the runtime writes those beyond 32 bits.
  bool long_int(bool ref, uint32_t* out) {
    int32_t n;
    // The sign of the number is carried by the digit count: -2 means two digits and a negative
    // value.
    if (!i32(&n) || n == INT32_MIN) return false;
    const uint32_t digits = n < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(n)) : static_cast<uint32_t>(n);
    if (digits > left() / 2) return false;
    Node node{};
    node.kind = Kind::kInt;
    // Four digits of 15 bits fit an int64_t with its sign. Longer numbers are still read and
    // checked digit by digit, but their value is cut.
    node.small = digits <= 4;  // 60 bits
    uint64_t mag = 0;
    for (uint32_t j = 0; j < digits; ++j) {
      const uint8_t* b = p_;
      p_ += 2;
      const uint32_t d = uint32_t(b[0]) | uint32_t(b[1]) << 8;
      if (d >= 0x8000) return false;
      if (j == digits - 1 && d == 0) return false;  // unnormalised
      // Lowest digit first: the digits 1, 1 give 1 + (1 << 15) = 32769.
      if (j < 4) mag |= uint64_t(d) << (15 * j);
    }
    node.value = n < 0 ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
    *out = add(node);
    if (ref) refs_.push_back(*out);
    return true;
  }

  // Mirrors which keys a dict could take: lists and dicts cannot be hashed, nor can a tuple that
  // holds one at any level. The depth limit also ends the walk over a tuple that contains itself.
  bool hashable(uint32_t id, int depth) const {
    const Node& n = nodes_[id];
    if (n.kind == Kind::kList || n.kind == Kind::kDict) return false;
    if (n.kind != Kind::kTuple) return true;
    // A tuple still being read has empty slots: the runtime must never hash it.
    if (n.building || depth > kMaxDepth) return false;
    for (uint32_t i = 0; i < n.count; ++i)
      if (!hashable(kid(n, i), depth + 1)) return false;
    return true;
  }

  bool sequence(int depth, Kind kind, uint32_t n, bool ref, uint32_t* out) {
    Node node{};
    node.kind = kind;
    node.building = true;
    // Only the index is kept across the item reads: a nested add() may move nodes_, and a Node
    // reference would then dangle.
    const uint32_t id = add(node);
    // Taken before the items are read, so an item may refer back to this container and later slot
    // numbers come out right.
    if (ref) refs_.push_back(id);
    std::vector<uint32_t> items;
    items.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t item;
      if (object(depth + 1, &item) != Got::kObject) return false;  // a NULL item is an error too
      items.push_back(item);
    }
    // Nested containers have put their own slots into kids_ by now. Gathering the items aside
    // first keeps this container's slots in one unbroken run, which kid() depends on.
    nodes_[id].first = static_cast<uint32_t>(kids_.size());
    nodes_[id].count = n;
    nodes_[id].building = false;
    kids_.insert(kids_.end(), items.begin(), items.end());
    *out = id;
    return true;
  }

  bool dict(int depth, bool ref, uint32_t* out) {
    Node node{};
    node.kind = Kind::kDict;
    node.building = true;
    const uint32_t id = add(node);
    if (ref) refs_.push_back(id);
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    // Maps a key's text to its place in `entries`. Only string keys are folded this way; the
    // lookups in Shape go by string keys alone.
    std::unordered_map<std::string, size_t> str_keys;
    for (;;) {
      uint32_t key, value;
      Got g = object(depth + 1, &key);
      if (g == Got::kBad) return false;
      if (g == Got::kNull) break;
      g = object(depth + 1, &value);
      if (g == Got::kBad) return false;
      if (g == Got::kNull) break;  // the runtime ends the mapping there, dropping the key
      if (!hashable(key, 0)) return false;
      const Node& k = nodes_[key];
      if (k.kind == Kind::kStr) {
        auto [it, fresh] = str_keys.emplace(std::string(text(k)), entries.size());
        if (!fresh) {
          // The later value wins but the first position stays: a, b, a gives the order a, b with
          // a's second value. keys_are() depends on that order.
          entries[it->second].second = value;
          continue;
        }
      }
      entries.emplace_back(key, value);
    }
    nodes_[id].first = static_cast<uint32_t>(kids_.size());
    nodes_[id].count = static_cast<uint32_t>(entries.size());
    nodes_[id].building = false;
    // Key and value alternate, so entry e has its key in slot 2e and its value in slot 2e + 1.
    for (auto& [k, v] : entries) {
      kids_.push_back(k);
      kids_.push_back(v);
    }
    *out = id;
    return true;
  }

  Got object(int depth, uint32_t* out) {
    // The root is at depth 0. Each container level is a native call, so this bounds the stack a
    // hostile or damaged nesting could use.
    if (depth > kMaxDepth) return Got::kBad;
    uint32_t code;
    if (!u8(&code)) return Got::kBad;
    const bool ref = code & kFlagRef;
    const uint8_t* b;
    uint32_t n;
    bool ok = false;
    switch (code & ~kFlagRef) {
      case '0':
        return Got::kNull;
      // The singletons never take a back-reference slot, whatever their flag says.
      case 'N':
        *out = leaf(Kind::kNone, false);
        return Got::kObject;
      case 'F':
      case 'T':
        *out = leaf(Kind::kBool, false);
        return Got::kObject;
      case 'S':  // StopIteration
      case '.':  // Ellipsis
        *out = leaf(Kind::kOther, false);
        return Got::kObject;
      case 'i': {
        int32_t v;
        if (!i32(&v)) return Got::kBad;
        Node node{};
        node.kind = Kind::kInt;
        node.small = true;
        node.value = v;
        *out = add(node);
        if (ref) refs_.push_back(*out);
        return Got::kObject;
      }
      case 'l':
        ok = long_int(ref, out);
        break;
      case 'g':
        ok = take(8, &b);
        if (ok) *out = leaf(Kind::kFloat, ref);
        break;
      case 'f':
        ok = length(true, 1, &n) && take(n, &b);
        if (ok) *out = leaf(Kind::kFloat, ref);
        break;
      case 'y':
        ok = take(16, &b);
        if (ok) *out = leaf(Kind::kOther, ref);
        break;
      case 'x':
        // Two short texts, real and imaginary part, each with its own length byte.
        ok = length(true, 1, &n) && take(n, &b) && length(true, 1, &n) && take(n, &b);
        if (ok) *out = leaf(Kind::kOther, ref);
        break;
      case 's':
        ok = length(false, 1, &n) && take(n, &b);
        if (ok) *out = leaf(Kind::kBytes, ref);
        break;
      case 'u':
      case 't':
        ok = length(false, 1, &n) && str(n, false, ref, out);
        break;
      case 'a':
      case 'A':
        ok = length(false, 1, &n) && str(n, true, ref, out);
        break;
      case 'z':
      case 'Z':
        ok = length(true, 1, &n) && str(n, true, ref, out);
        break;
      case '(':
        ok = length(false, 1, &n) && sequence(depth, Kind::kTuple, n, ref, out);
        break;
      case ')':
        ok = length(true, 1, &n) && sequence(depth, Kind::kTuple, n, ref, out);
        break;
      case '[':
        ok = length(false, 1, &n) && sequence(depth, Kind::kList, n, ref, out);
        break;
      case '{':
        ok = dict(depth, ref, out);
        break;
      case 'r': {
        int32_t idx;
        // Only slots already handed out can be named. The existing node is returned, no copy is
        // made and no new slot is taken.
        ok = i32(&idx) && idx >= 0 && static_cast<size_t>(idx) < refs_.size();
        if (ok) *out = refs_[static_cast<size_t>(idx)];
        break;
      }
      default:  // code objects, sets and anything unknown: never part of a record
        return Got::kBad;
    }
    return ok ? Got::kObject : Got::kBad;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> kids_;
  // Node ids in the order the slots were taken. A push missed or added for any type code would
  // shift every later reference to a wrong node.
  std::vector<uint32_t> refs_;
  std::string pool_;
};

// The record's shapes, asked of the tree the reader made.
class Shape {
 public:
  // Keeps a reference only, so the reader must outlive the Shape. The checks go down a fixed
  // number of levels, so a list that contains itself cannot make them loop.
  explicit Shape(const StreamReader& r) : r_(r) {}

  Kind kind(uint32_t id) const { return r_.node(id).kind; }
  uint32_t len(uint32_t id) const { return r_.node(id).count; }
  uint32_t item(uint32_t id, uint32_t i) const { return r_.kid(r_.node(id), i); }
  bool is(uint32_t id, Kind k) const { return kind(id) == k; }
  bool is_text(uint32_t id, std::string_view want) const {
    return is(id, Kind::kStr) && r_.text(r_.node(id)) == want;
  }

  // The value under a string key, or -1.
  int64_t get(uint32_t dict, std::string_view key) const {
    // Ids are 32 bits wide, so in an int64_t -1 can never be mistaken for one. The caller must
    // pass a dict, as its slots are read in pairs.
    for (uint32_t e = 0; e < len(dict); ++e)
      if (is_text(item(dict, 2 * e), key)) return item(dict, 2 * e + 1);
    return -1;
  }

  // A two-item tuple whose first item is a string; `second` is the test for the other one.
  bool pair_of(uint32_t id, bool (Shape::*second)(uint32_t) const) const {
    return is(id, Kind::kTuple) && len(id) == 2 && is(item(id, 0), Kind::kStr) && (this->*second)(item(id, 1));
  }
  bool str(uint32_t id) const { return is(id, Kind::kStr); }
  bool str_or_none(uint32_t id) const { return is(id, Kind::kStr) || is(id, Kind::kNone); }
  bool strings(uint32_t id) const {
    if (!is(id, Kind::kList) && !is(id, Kind::kTuple)) return false;
    // An empty list or tuple passes.
    for (uint32_t i = 0; i < len(id); ++i)
      if (!str(item(id, i))) return false;
    return true;
  }
  bool str_list(uint32_t id) const { return is(id, Kind::kList) && strings(id); }
  bool item_path(uint32_t id) const { return str(id) || strings(id); }

  bool list_of(int64_t id, bool (Shape::*each)(uint32_t) const) const {
    // Takes the result of get() directly: a missing key, -1, fails here. An empty list passes, so
    // callers that need entries test the length too.
    if (id < 0 || !is(uint32_t(id), Kind::kList)) return false;
    for (uint32_t i = 0; i < len(uint32_t(id)); ++i)
      if (!(this->*each)(item(uint32_t(id), i))) return false;
    return true;
  }

  // Keys exactly `keys`, in that order; values are checked by the caller.
  bool keys_are(uint32_t dict, std::initializer_list<std::string_view> keys) const {
    if (len(dict) != keys.size()) return false;
    uint32_t e = 0;
    for (std::string_view k : keys)
      if (!is_text(item(dict, 2 * e++), k)) return false;
    return true;
  }

  bool line_item(uint32_t id) const {
    if (is(id, Kind::kStr)) return true;
    if (!is(id, Kind::kDict)) return false;
    // Values sit in the odd slots: 1 for "type", 3 for "src" or "marker", 5 for "lines".
    if (keys_are(id, {"type", "src"})) return is_text(item(id, 1), "image") && str(item(id, 3));
    if (keys_are(id, {"type", "marker", "lines"}))
      return is_text(item(id, 1), "footnote") && str(item(id, 3)) && str_list(item(id, 5));
    return false;
  }

  bool text_pair(uint32_t id) const { return pair_of(id, &Shape::str); }
  bool meta_pair(uint32_t id) const { return pair_of(id, &Shape::item_path); }

 private:
  const StreamReader& r_;
};

}  // namespace

// Tells which form the record has: kText when "raw_chapters" has entries, kMeta when the chapters
// come from "raw_chapters_meta", kInvalid for all else.
ParsedRecord check_parsed_record(const uint8_t* data, size_t size) {
  StreamReader r(data, size);
  uint32_t root;
  if (!r.read_all(&root)) return ParsedRecord::kInvalid;
  Shape s(r);
  if (!s.is(root, Kind::kDict)) return ParsedRecord::kInvalid;
  // Both keys may be absent; a wrong type is refused only when the key is there.
  const int64_t images = s.get(root, "book_images"), opf = s.get(root, "opf_dir");
  if (images >= 0 && !s.is(uint32_t(images), Kind::kList)) return ParsedRecord::kInvalid;
  if (opf >= 0 && !s.str(uint32_t(opf))) return ParsedRecord::kInvalid;

  const int64_t text = s.get(root, "raw_chapters");
  if (text >= 0) {
    if (!s.is(uint32_t(text), Kind::kList)) return ParsedRecord::kInvalid;
    // Entries here settle the answer and the meta keys are not looked at. An empty list counts
    // like a missing one and falls through to them.
    if (s.len(uint32_t(text)) > 0)
      return s.list_of(text, &Shape::text_pair) ? ParsedRecord::kText : ParsedRecord::kInvalid;
  }
  const int64_t meta = s.get(root, "raw_chapters_meta");
  // list_of() must come before len(): it rules out a value that is not a list.
  if (meta < 0 || !s.list_of(meta, &Shape::meta_pair) || s.len(uint32_t(meta)) == 0)
    return ParsedRecord::kInvalid;
  const int64_t texts = s.get(root, "raw_chapters_text");
  // The texts are optional, but when present they run parallel to the meta list: 12 chapters need
  // 12 entries, each a string or None.
  if (texts >= 0 && !(s.list_of(texts, &Shape::str_or_none) && s.len(uint32_t(texts)) == s.len(uint32_t(meta))))
    return ParsedRecord::kInvalid;
  return ParsedRecord::kMeta;
}

// Needs both "reader_lines" and "chapter_offsets"; other keys are ignored, and either list may be
// empty.
bool check_layout_record(const uint8_t* data, size_t size) {
  StreamReader r(data, size);
  uint32_t root;
  if (!r.read_all(&root)) return false;
  Shape s(r);
  if (!s.is(root, Kind::kDict)) return false;
  if (!s.list_of(s.get(root, "reader_lines"), &Shape::line_item)) return false;
  const int64_t offsets = s.get(root, "chapter_offsets");
  if (offsets < 0 || !s.is(uint32_t(offsets), Kind::kList)) return false;
  for (uint32_t i = 0; i < s.len(uint32_t(offsets)); ++i) {
    const uint32_t pair = s.item(uint32_t(offsets), i);
    if (!s.is(pair, Kind::kTuple) || s.len(pair) != 2 || !s.str(s.item(pair, 0))) return false;
    const Node& index = r.node(s.item(pair, 1));
    // Each pair's number must equal its own position, so the third one has to carry 2. `small` is
    // tested first because a longer int has a cut value that could match by chance.
    if (index.kind != Kind::kInt || !index.small || index.value != int64_t(i)) return false;
  }
  return true;
}

}  // namespace pagewright
