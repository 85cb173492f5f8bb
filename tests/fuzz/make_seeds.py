"""Writes the committed seed corpora (tests/fuzz/corpus/<target>/). Run again only to
change the seeds: /usr/bin/python3 tests/fuzz/make_seeds.py"""
import hashlib
import marshal
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    for data in seeds:
        with open(os.path.join(d, hashlib.sha1(data).hexdigest()[:16]), "wb") as f:
            f.write(data)


def sfnt(records, strings, tag=b"name"):
    """An sfnt with one table: a name table of (plat, enc, lang, name id, string) records."""
    storage = b"".join(strings)
    offs, at = [], 0
    for s in strings:
        offs.append(at)
        at += len(s)
    recs = b"".join(struct.pack(">6H", p, e, l, n, len(strings[i]), offs[i]) for i, (p, e, l, n) in enumerate(records))
    table = struct.pack(">3H", 0, len(records), 6 + len(recs)) + recs + storage
    head = struct.pack(">IHHHH", 0x00010000, 1, 16, 0, 0)
    return head + struct.pack(">4sIII", tag, 0, 12 + 16, len(table)) + table


write("font_names", [
    sfnt([(3, 1, 0x409, 1), (3, 1, 0x409, 4)], ["Seed".encode("utf-16-be"), "Seed Regular".encode("utf-16-be")]),
    sfnt([(1, 0, 0, 1), (1, 0, 0, 2)], [b"Mac Name", b"Bold"]),
    sfnt([(0, 3, 0, 4)], ["Unicode".encode("utf-16-be")]),
    sfnt([(3, 1, 0x409, 1)], [b""], tag=b"head"),
    b"\x00\x01\x00\x00\x00",
])

parsed_text = {"raw_chapters": [("One", "first text"), ("Two", "second\n[[INLINE_IMAGE:a.png]]")],
               "book_images": ["OEBPS/a.png"], "opf_dir": "OEBPS"}
parsed_meta = {"raw_chapters_meta": [("One", "OEBPS/Text/ch000.xhtml"), ("Two", ["a.xhtml", "b.xhtml"]), ("X", "")],
               "book_images": [], "opf_dir": ""}
parsed_mixed = dict(parsed_meta, raw_chapters_text=["intro", None, None])
layout = {"reader_lines": ["      Hello world", "", {"type": "image", "src": "a.png"},
                           {"type": "footnote", "marker": "1", "lines": ["note text", "more"]}, "wrapped line"],
          "chapter_offsets": [("One", 0), ("Two", 1), ("Caf\xe9 \u1ec7", 2)]}
write("cache_records", [marshal.dumps(r) for r in (parsed_text, parsed_meta, parsed_mixed, layout)]
      + [marshal.dumps(parsed_text, 2), marshal.dumps({"raw_chapters": [], "raw_chapters_meta": [("a", "")]})])


def breaker_seed(widths, space, max_w, words_before, width, text):
    return bytes(widths) + bytes([space]) + struct.pack("<HH", max_w, words_before) + bytes([width]) + text


w = list(range(1, 17))
write("line_breaker", [
    breaker_seed(w, 5, 100, 3, 0, b"alpha beta gamma delta epsilon\n\n  second para  \n"),
    breaker_seed(w, 4, 300, 0, 1, b"[[INLINE_IMAGE: pic.png ]]\n[[INLINE_FOOTNOTE:1|note words here]]\n"
                                   b"[[INLINE_FOOTNOTE:no bar]]\ntext [[INLINE_IMAGE:x]] caption"),
    breaker_seed(w, 3, 60, 40, 2, b"tab\tsep\x0b\x0c\x1c\x1d w\xf1\x00x\xfe\x05y \xf0\x85z\r\nend"),
    breaker_seed([0] * 16, 0, 0, 0, 1, b"zero widths everywhere\n"),
])

write("page_bounds", [
    bytes([0, 0x00, 0x03, 16]) + bytes([0, 0, 1, 0, 2, 6, 3, 0, 0, 0, 1, 1]),
    bytes([1]) + struct.pack("<d", 768.0) + bytes([14]) + bytes([2, 0x04]) + struct.pack("<d", 5000.0) + bytes([0] * 40),
    bytes([1]) + struct.pack("<d", float("nan")) + bytes([14]) + bytes([2, 0x04]) + struct.pack("<d", float("inf")) + bytes([1, 0]),
])

write("comic_geometry", [
    struct.pack("<ii", 4096, 6000) + bytes([3]) + struct.pack("<iii", 1460, 2900, 1460) + struct.pack("<i", 1)
    + struct.pack("<dd", 1.5, 2.0) + struct.pack("<HHii", 1024, 768, 800, 1200) + struct.pack("<d", 30.0)
    + struct.pack("<ii", 20, 5) + struct.pack("<iii", 0, 23360, 70000) + struct.pack("<d", 100.0) + struct.pack("<i", 0),
    struct.pack("<ii", 2048, 1) + bytes([0]) + struct.pack("<i", 0) + struct.pack("<dd", -1.0, float("nan")),
])
