// Shape checks of cache records over hand-written stream bytes and bytes the runtime's
// own writer made.
#include "reader/core_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace pagewright;

namespace {

using Bytes = std::string;

// Stops at the end of the string or at a lone last digit, which is dropped. h[i] is tested before
// h[i + 1], so the loop does not read past the terminator.
Bytes hex(const char* h) {
  Bytes out;
  for (size_t i = 0; h[i] && h[i + 1]; i += 2) out.push_back(static_cast<char>(std::stoi(std::string(h + i, 2), nullptr, 16)));
  return out;
}

// Low byte first. Going through uint32_t gives a negative value its two's complement bytes, so -1
// becomes FF FF FF FF.
Bytes le32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  return Bytes{char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
}

// A small writer of the stream's forms.
Bytes S(const Bytes& s) { return "z" + Bytes(1, char(s.size())) + s; }   // short ASCII
// The length counts bytes and not characters: "Caf\xc3\xa9" is written with 5.
Bytes U(const Bytes& s) { return "u" + le32(int32_t(s.size())) + s; }    // UTF-8
Bytes I(int32_t v) { return "i" + le32(v); }
const Bytes N = "N", True = "T";
// The count is taken from the items and always matches them, so the huge-list and negative-list
// cases write their headers by hand.
Bytes seq(char code, const std::vector<Bytes>& items) {
  Bytes out(1, code);
  out += le32(int32_t(items.size()));
  for (const auto& i : items) out += i;
  return out;
}
Bytes L(const std::vector<Bytes>& items) { return seq('[', items); }
Bytes T(const std::vector<Bytes>& items) { return seq('(', items); }
// No count is written: a closing "0" ends the entries. Order and duplicate keys are kept as given,
// which the duplicate and keys-out-of-order cases need.
Bytes D(const std::vector<std::pair<Bytes, Bytes>>& entries) {
  Bytes out = "{";
  for (const auto& [k, v] : entries) out += k + v;
  return out + "0";
}
// i is a slot number from 0, handed out to flagged objects in the order the stream reaches them.
Bytes ref(int32_t i) { return "r" + le32(i); }
// Sets the top bit of the code byte, which asks the reader to keep the object in its reference
// table: 'z' (0x7A) becomes 0xFA. b must hold at least that byte, because substr(1) throws on an
// empty string.
Bytes flagged(const Bytes& b) { return Bytes(1, char(b[0] | 0x80)) + b.substr(1); }

// Passes pointer and length, since a record contains zero bytes, such as those in a small le32
// count.
ParsedRecord parsed(const Bytes& b) {
  return check_parsed_record(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}
bool layout(const Bytes& b) { return check_layout_record(reinterpret_cast<const uint8_t*>(b.data()), b.size()); }

// The other two entries are valid, so the verdict turns on chapters alone.
Bytes text_record(const Bytes& chapters) {
  return D({{S("raw_chapters"), chapters}, {S("book_images"), L({})}, {S("opf_dir"), S("")}});
}
Bytes meta_record(const Bytes& meta) {
  return D({{S("raw_chapters_meta"), meta}, {S("book_images"), L({})}, {S("opf_dir"), S("")}});
}
// Carries one good offset, title "A" at index 0, so that only lines can make the record fail.
Bytes lines_record(const Bytes& lines) {
  return D({{S("reader_lines"), lines}, {S("chapter_offsets"), L({T({S("A"), I(0)})})}});
}
Bytes image(const Bytes& src) { return D({{S("type"), S("image")}, {S("src"), src}}); }
// The keys go out in a fixed order; for an image the keys-out-of-order case shows that the order
// counts.
Bytes note(const Bytes& marker, const Bytes& lines) {
  return D({{S("type"), S("footnote")}, {S("marker"), marker}, {S("lines"), lines}});
}

// Bytes of the runtime's writer (format 4, with its back references).
const char* kRuntimeText =
    "7bda0c7261775f63686170746572735b02000000a902da034f6e65da0474657874a902da0354776fda046d6f7265da0b"
    "626f6f6b5f696d616765735b01000000fa05612e706e67da076f70665f646972da054f4542505330";
const char* kRuntimeLayout =
    "fbda0c7265616465725f6c696e65735b05000000fa082020202020204869da007bda0474797065da05696d616765da03"
    "737263fa05612e706e67307b7204000000da08666f6f746e6f7465da066d61726b6572da0131da056c696e65735b0100"
    "0000da016e307b720400000072050000007206000000fa05622e706e6730da0f636861707465725f6f6666736574735b"
    "02000000a902da034f6e65e900000000a902da0354776fe90100000030";

}  // namespace

// The cut lengths start at 0, so empty input is checked as well.
TEST(ParsedRecordCheck, RuntimeBytes) {
  const Bytes b = hex(kRuntimeText);
  EXPECT_EQ(parsed(b), ParsedRecord::kText);
  // Any cut of the file, and a byte after it, is a miss.
  for (size_t n = 0; n < b.size(); ++n) EXPECT_EQ(parsed(b.substr(0, n)), ParsedRecord::kInvalid) << n;
  EXPECT_EQ(parsed(b + "N"), ParsedRecord::kInvalid);
}

struct ParsedCase {
  const char* name;
  Bytes bytes;
  ParsedRecord want;
};

class ParsedShapes : public ::testing::TestWithParam<ParsedCase> {};

// The name goes into the message because the suite has no name generator and its tests are known
// by number only.
TEST_P(ParsedShapes, Verdict) { EXPECT_EQ(parsed(GetParam().bytes), GetParam().want) << GetParam().name; }

// A title and text tuple that passes on its own, reused so that the part under test is what
// decides a case.
const auto kGoodPair = T({S("One"), S("text")});

// A non-empty raw_chapters list gives kText; with an empty one raw_chapters_meta decides, and an
// empty list there gives kInvalid. texts-short has one meta entry but no text, so the lengths
// differ, whereas mixed-texts pairs two with two and may hold None. Among the byte sequences the
// encoded surrogate ED A0 80 is accepted, while C3 28 and the overlong C0 AF are refused.
// huge-list announces 0x7fffffff items that the stream does not hold, and null-item puts the
// mapping's end code inside a list.
INSTANTIATE_TEST_SUITE_P(
    Records, ParsedShapes,
    ::testing::Values(
        ParsedCase{"text", text_record(L({kGoodPair})), ParsedRecord::kText},
        ParsedCase{"text-utf8", text_record(L({T({U("Caf\xc3\xa9"), U("\xed\xa0\x80")})})), ParsedRecord::kText},
        ParsedCase{"bare-text", D({{S("raw_chapters"), L({kGoodPair})}}), ParsedRecord::kText},
        ParsedCase{"meta-str", meta_record(L({T({S("A"), S("a.xhtml")})})), ParsedRecord::kMeta},
        ParsedCase{"meta-list", meta_record(L({T({S("A"), L({S("a"), S("b")})}), T({S("B"), S("")})})),
                   ParsedRecord::kMeta},
        ParsedCase{"empty-text-then-meta",
                   D({{S("raw_chapters"), L({})}, {S("raw_chapters_meta"), L({T({S("A"), S("")})})}}),
                   ParsedRecord::kMeta},
        ParsedCase{"mixed-texts",
                   D({{S("raw_chapters_meta"), L({T({S("A"), S("")}), T({S("B"), S("b")})})},
                      {S("raw_chapters_text"), L({S("a text"), N})}}),
                   ParsedRecord::kMeta},
        ParsedCase{"extra-entry", D({{S("raw_chapters"), L({kGoodPair})}, {I(5), L({D({})})}}), ParsedRecord::kText},
        // Later duplicate keys replace the value, as the runtime's mapping does.
        ParsedCase{"duplicate-fixes", D({{S("raw_chapters"), S("x")}, {U("raw_chapters"), L({kGoodPair})}}),
                   ParsedRecord::kText},
        ParsedCase{"duplicate-breaks", D({{S("raw_chapters"), L({kGoodPair})}, {S("raw_chapters"), S("x")}}),
                   ParsedRecord::kInvalid},
        ParsedCase{"chapters-a-string", text_record(S("chapters")), ParsedRecord::kInvalid},
        ParsedCase{"chapters-a-tuple", text_record(T({kGoodPair})), ParsedRecord::kInvalid},
        ParsedCase{"pair-a-list", text_record(L({L({S("One"), S("text")})})), ParsedRecord::kInvalid},
        ParsedCase{"pair-of-three", text_record(L({T({S("a"), S("b"), S("c")})})), ParsedRecord::kInvalid},
        ParsedCase{"text-an-int", text_record(L({T({S("One"), I(3)})})), ParsedRecord::kInvalid},
        ParsedCase{"title-none", text_record(L({T({N, S("t")})})), ParsedRecord::kInvalid},
        ParsedCase{"images-a-string", D({{S("raw_chapters"), L({kGoodPair})}, {S("book_images"), S("a")}}),
                   ParsedRecord::kInvalid},
        ParsedCase{"opf-an-int", D({{S("raw_chapters"), L({kGoodPair})}, {S("opf_dir"), I(1)}}),
                   ParsedRecord::kInvalid},
        ParsedCase{"meta-empty", meta_record(L({})), ParsedRecord::kInvalid},
        ParsedCase{"meta-path-int", meta_record(L({T({S("A"), I(1)})})), ParsedRecord::kInvalid},
        ParsedCase{"meta-path-mixed", meta_record(L({T({S("A"), L({S("a"), N})})})), ParsedRecord::kInvalid},
        ParsedCase{"texts-short",
                   D({{S("raw_chapters_meta"), L({T({S("A"), S("")})})}, {S("raw_chapters_text"), L({})}}),
                   ParsedRecord::kInvalid},
        ParsedCase{"no-chapters", D({{S("book_images"), L({})}}), ParsedRecord::kInvalid},
        ParsedCase{"a-list", L({kGoodPair}), ParsedRecord::kInvalid},
        ParsedCase{"bad-utf8", text_record(L({T({S("One"), U("\xc3\x28")})})), ParsedRecord::kInvalid},
        ParsedCase{"overlong-utf8", text_record(L({T({S("One"), U("\xc0\xaf")})})), ParsedRecord::kInvalid},
        ParsedCase{"unhashable-key", D({{L({}), N}, {S("raw_chapters"), L({kGoodPair})}}), ParsedRecord::kInvalid},
        ParsedCase{"code-object", D({{S("raw_chapters"), L({kGoodPair})}, {S("x"), "c"}}), ParsedRecord::kInvalid},
        ParsedCase{"huge-list", D({{S("raw_chapters"), "[" + le32(0x7fffffff)}}), ParsedRecord::kInvalid},
        ParsedCase{"negative-list", D({{S("raw_chapters"), "[" + le32(-1)}}), ParsedRecord::kInvalid},
        ParsedCase{"null-item", text_record(L({"0"})), ParsedRecord::kInvalid}));

// A container takes its slot before its items are read, which is how ref(0) inside a flagged list
// or tuple can point back at the container itself.
TEST(ParsedRecordCheck, BackReferences) {
  // The same string object twice: the writer flags the first and refers back to it.
  const Bytes shared = text_record(L({T({flagged(S("T")), ref(0)})}));
  // The flagged title takes slot 0 and ref(0) supplies the same string as the text, so the tuple
  // still holds two strings.
  EXPECT_EQ(parsed(shared), ParsedRecord::kText);
  // A reference past the table, and one to a singleton (which takes no slot), are misses.
  EXPECT_EQ(parsed(text_record(L({T({S("T"), ref(0)})}))), ParsedRecord::kInvalid);
  EXPECT_EQ(parsed(text_record(L({T({flagged(N), ref(0)})}))), ParsedRecord::kInvalid);
  // A list that holds itself is read, but is no chapter list.
  EXPECT_EQ(parsed(D({{S("raw_chapters"), flagged(L({ref(0)}))}})), ParsedRecord::kInvalid);
  // A tuple still being read, used as a key, would be hashed with empty slots.
  EXPECT_EQ(parsed(D({{S("raw_chapters"), L({kGoodPair})}, {S("k"), flagged(T({D({{ref(0), N}})}))}})),
            ParsedRecord::kInvalid);
  // A finished tuple is a fine key.
  EXPECT_EQ(parsed(D({{S("raw_chapters"), L({kGoodPair})}, {T({S("a"), I(1)}), N}})), ParsedRecord::kText);
}

// Every level adds 5 bytes, so 5000 lists around a 3-byte string make 25003 bytes. An unknown key
// is otherwise accepted, as extra-entry shows, so the depth alone turns this record into kInvalid.
TEST(ParsedRecordCheck, NestingIsBounded) {
  Bytes deep = S("x");
  for (int i = 0; i < 5000; ++i) deep = L({deep});
  EXPECT_EQ(parsed(D({{S("raw_chapters"), L({kGoodPair})}, {S("deep"), deep}})), ParsedRecord::kInvalid);
}

TEST(LayoutRecordCheck, RuntimeBytes) {
  const Bytes b = hex(kRuntimeLayout);
  EXPECT_TRUE(layout(b));
  for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(layout(b.substr(0, n))) << n;
}

// A bool is enough here, since a layout has no second kind to tell apart as ParsedRecord does.
struct LayoutCase {
  const char* name;
  Bytes bytes;
  bool want;
};

class LayoutShapes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutShapes, Verdict) { EXPECT_EQ(layout(GetParam().bytes), GetParam().want) << GetParam().name; }

// Offsets count up from 0 by position: ("A", 1) in first place is refused, and so is False
// although it equals 0 in the runtime. offset-long-index gives index 1 as a single long digit, 01
// 00, and passes, whereas a long whose top digit is zero is refused; both pass an explicit length
// to Bytes so that the zero bytes are kept. The passing case has no lines at all, so an index is
// not tied to the number of lines. An unknown key is accepted at the top level but not in an image
// mapping.
INSTANTIATE_TEST_SUITE_P(
    Records, LayoutShapes,
    ::testing::Values(
        LayoutCase{"all-kinds", lines_record(L({S("      Hi"), S(""), image(S("a.png")), note(S("1"), L({S("n")}))})),
                   true},
        LayoutCase{"empty", D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({})}}), true},
        LayoutCase{"extra-entry", D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({})}, {S("x"), True}}),
                   true},
        LayoutCase{"no-offsets", D({{S("reader_lines"), L({})}}), false},
        LayoutCase{"no-lines", D({{S("chapter_offsets"), L({})}}), false},
        LayoutCase{"lines-a-string", lines_record(S("abc")), false},
        LayoutCase{"line-an-int", lines_record(L({I(4)})), false},
        LayoutCase{"image-no-src", lines_record(L({D({{S("type"), S("image")}})})), false},
        LayoutCase{"image-src-none", lines_record(L({image(N)})), false},
        LayoutCase{"image-extra-key", lines_record(L({D({{S("type"), S("image")}, {S("src"), S("")}, {S("w"), I(1)}})})),
                   false},
        LayoutCase{"keys-out-of-order", lines_record(L({D({{S("src"), S("a")}, {S("type"), S("image")}})})), false},
        LayoutCase{"type-unknown", lines_record(L({D({{S("type"), S("picture")}, {S("src"), S("a")}})})), false},
        LayoutCase{"note-lines-string", lines_record(L({note(S("1"), S("n"))})), false},
        LayoutCase{"note-line-int", lines_record(L({note(S("1"), L({I(1)}))})), false},
        LayoutCase{"note-marker-list", lines_record(L({note(L({}), L({}))})), false},
        LayoutCase{"offset-index-wrong", D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({T({S("A"), I(1)})})}}),
                   false},
        LayoutCase{"offset-index-bool", D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({T({S("A"), "F"})})}}),
                   false},
        LayoutCase{"offset-a-list", D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({L({S("A"), I(0)})})}}),
                   false},
        LayoutCase{"offset-long-index",
                   D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({T({S("A"), I(0)}), T({S("B"), "l" + le32(1) + Bytes("\x01\x00", 2)})})}}),
                   true},
        LayoutCase{"offset-unnormalised-long",
                   D({{S("reader_lines"), L({})}, {S("chapter_offsets"), L({T({S("A"), "l" + le32(1) + Bytes("\x00\x00", 2)})})}}),
                   false}));
