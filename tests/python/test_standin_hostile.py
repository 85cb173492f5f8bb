"""The stand-in host against hostile files: pictures that declare more than may be
decoded, and book documents that declare entities."""
import struct
import xml.etree.ElementTree as ET
import zipfile
import zlib

import pytest

import comics
import epub
import imagesize
import members
from comicfixtures import comic_env_fixture, page_png
from pagewright_book_util import PNG, make_epub
from zipfixtures import MiB, deflated_zeros, write_zip

pytestmark = pytest.mark.filterwarnings("ignore:Duplicate name")


def png(w, h):
    """A PNG header for w x h with a real (tiny) image body: only the header lies."""
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 9)) + chunk(b"IEND", b"")


def jpeg(w, h, app_len=16):
    app = b"\xff\xe0" + struct.pack(">H", app_len) + b"\0" * (app_len - 2)
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 11, 8, h, w, 1) + b"\x01\x11\x00"
    return b"\xff\xd8" + app + b"\xff\xff" + sof + b"\xff\xd9"


def gif(sw, sh, w, h, ext=True):
    head = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0x80, 0, 0) + b"\0" * 6
    gce = b"\x21\xf9\x04\x00\x00\x00\x00\x00" if ext else b""
    return head + gce + b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x02\x02\x44\x01\x00\x3b"


def bmp(w, h, header=40):
    if header == 12:
        dib = struct.pack("<IHHHH", 12, w, h, 1, 24)
    else:
        dib = struct.pack("<IiiHH", header, w, h, 1, 24) + b"\0" * (header - 16)
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + 4, 0, 0, 14 + len(dib)) + dib + b"\0" * 4


def webp(chunk, body):
    data = chunk + struct.pack("<I", len(body)) + body
    return b"RIFF" + struct.pack("<I", 4 + len(data)) + b"WEBP" + data


@pytest.mark.parametrize("data,want", [
    (png(1, 1), ("PNG", 1, 1)),
    (png(65535, 65535), ("PNG", 65535, 65535)),
    (jpeg(640, 480), ("JPG", 640, 480)),
    (jpeg(300, 200, app_len=60000), ("JPG", 300, 200)),
    (gif(10, 10, 4, 5), ("GIF", 10, 10)),
    (gif(1, 1, 60000, 60000, ext=False), ("GIF", 60000, 60000)),
    (bmp(20, -30), ("BMP", 20, 30)),
    (bmp(7, 9, header=12), ("BMP", 7, 9)),
    (bmp(5, 5, header=124), ("BMP", 5, 5)),
    (webp(b"VP8 ", b"\0\0\0\x9d\x01\x2a" + struct.pack("<HH", 0xC000 | 320, 240)), ("WEBP", 320, 240)),
    (webp(b"VP8L", b"\x2f" + struct.pack("<I", (99 << 14) | 199) + b"\0" * 5), ("WEBP", 200, 100)),
    (webp(b"VP8X", b"\0" * 4 + (70000 - 1).to_bytes(3, "little") + (2 - 1).to_bytes(3, "little")),
     ("WEBP", 70000, 2)),
    (PNG[:20], None),                                  # cut inside the header
    (b"\x89PNG\r\n\x1a\n" + PNG[8:16].replace(b"IHDR", b"IDAT") + PNG[16:], None),
    (b"\xff\xd8\xff\xda\0\x02", None),                 # scan before any frame header
    (b"\xff\xd8\x00\x00\xff\xc0", None),               # garbage between markers
    (b"GIF89a" + b"\0" * 7 + b"\x3b", None),           # no image at all
    (b"BMxxxxxxxxxxxx" + struct.pack("<I", 20) + b"\0" * 8, None),
    (b"\0\0\x02\0" + b"\0" * 40, None),                # TGA-like: no header this reader knows
    (b"", None),
])
def test_declared_size(data, want):
    assert imagesize.declared_size(data) == want


@pytest.mark.parametrize("size,ok", [
    (("PNG", 2048, 24414), True), (("PNG", 800, 62500), True), (("PNG", 65535, 65535), False),
    (("PNG", 65536, 1), False), (("PNG", 0, 10), False), (("BMP", -5, 10), False),
    (("JPG", 10000, 5001), False), (None, False),
])
def test_acceptable_sizes(size, ok):
    assert imagesize.acceptable(size) is ok


@pytest.fixture
def sdl_image(sdl_video):
    from sdl2 import sdlimage
    return sdlimage


def test_huge_pictures_are_refused_before_decoding(sdl_image, monkeypatch):
    decoded = []
    real = sdl_image.IMG_Load_RW

    def counting(rw, freesrc):
        decoded.append(1)
        return real(rw, freesrc)
    monkeypatch.setattr(sdl_image, "IMG_Load_RW", counting)
    for data in (png(65535, 65535), jpeg(60000, 60000), gif(1, 1, 65535, 65535), bmp(1 << 20, 1 << 20),
                 b"not a picture", b"\0\0\x02\0" + b"\0" * 40):
        assert comics.load_image_surface(data) is None
    assert decoded == []
    surf = comics.load_image_surface(PNG)
    assert surf and (surf.contents.w, surf.contents.h) == (1, 1) and decoded == [1]
    import sdl2
    sdl2.SDL_FreeSurface(surf)


def test_a_refused_page_counts_as_failed_in_the_archive(tmp_path, sdl_image):
    path = str(tmp_path / "c.cbz")
    with zipfile.ZipFile(path, "w") as zf:
        zf.writestr("01.png", PNG)
        zf.writestr("02.png", png(65535, 65535))
    comics.ComicArchive.set_active_filepath(path)
    try:
        pages = comics.ComicArchive.get_pages(path)
        comics.ComicPreloader.request_preload(path, pages)
        assert comics.ComicPreloader.wait_idle()
        assert comics.ComicArchive.has_decoded(path, "01.png")
        assert not comics.ComicArchive.has_decoded(path, "02.png")
    finally:
        comics.ComicArchive.close_active()


# --- book documents with entities ---------------------------------------------------

LAUGHS = ('<?xml version="1.0"?><!DOCTYPE package [<!ENTITY a "aaaaaaaaaa">'
          + "".join('<!ENTITY %s "%s">' % (chr(98 + i), ("&%s;" % chr(97 + i)) * 10) for i in range(8))
          + ']><package xmlns="http://www.idpf.org/2007/opf"><metadata><title>&i;</title></metadata></package>')
EXTERNAL = ('<?xml version="1.0"?><!DOCTYPE package [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
            '<package xmlns="http://www.idpf.org/2007/opf"><metadata><title>&x;</title></metadata></package>')
PARAMETER = ('<?xml version="1.0"?><!DOCTYPE package [<!ENTITY % p SYSTEM "http://example.invalid/x.dtd"> %p;]>'
             '<package xmlns="http://www.idpf.org/2007/opf"/>')


@pytest.mark.parametrize("doc", [LAUGHS, EXTERNAL, PARAMETER], ids=["expansion", "external", "parameter"])
def test_package_documents_with_entities_are_refused(tmp_path, doc):
    path = make_epub(tmp_path / "e.epub", [("A", "<p>text</p>")], extra_members={"OEBPS/content.opf": doc})
    with pytest.raises(epub.EpubError):
        epub.EpubParser().parse(path)


def test_entities_in_the_container_and_table_of_contents(tmp_path):
    ncx = ('<?xml version="1.0"?><!DOCTYPE ncx [<!ENTITY t "Evil">]><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/">'
           '<navMap><navPoint><navLabel><text>&t;</text></navLabel><content src="Text/ch000.xhtml"/></navPoint>'
           '</navMap></ncx>')
    path = make_epub(tmp_path / "n.epub", [("A", "<p>text</p>")], extra_members={"OEBPS/toc.ncx": ncx})
    book = epub.EpubParser().parse(path)
    # The table of contents is refused, so the chapter keeps its file name as its title.
    assert [c.title for c in book.chapters] == ["ch000"]
    with pytest.raises(ET.ParseError):
        epub._xml(b'<!DOCTYPE c [<!ENTITY a "x">]><c>&a;</c>')


def test_a_plain_doctype_still_reads():
    root = epub._xml(b'<?xml version="1.0"?><!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" '
                     b'"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd"><ncx><a>x</a></ncx>')
    assert root.find("a").text == "x"


# --- archive members that inflate to more than may be read ---------------------------

comic_env = pytest.fixture(comic_env_fixture)


class CountingZip(zipfile.ZipFile):
    """Counts the inflated bytes handed out by the members it opens."""

    def __init__(self, *args):
        super().__init__(*args)
        self.inflated = 0

    def open(self, *args, **kw):
        f = super().open(*args, **kw)
        real = f.read

        def read(n=-1):
            data = real(n)
            self.inflated += len(data)
            return data
        f.read = read
        return f


BIG_PNG_HEAD = png(2000, 2000)[:33]      # a header of a picture that may be decoded


@pytest.mark.parametrize("data,ok,most", [
    (deflated_zeros(1024), False, 0),                        # 1 GiB declared: nothing inflated
    (deflated_zeros(65), False, 0),                          # just over the cap
    (deflated_zeros(3, head=png(65535, 65535)[:33]), False, members.HEAD_BYTES),  # header refused
    (deflated_zeros(3, head=BIG_PNG_HEAD), True, None),      # within the cap, header fine
    (deflated_zeros(0, head=b"not a picture"), False, members.HEAD_BYTES),
])
def test_picture_members_are_read_with_a_cap(tmp_path, data, ok, most):
    path = write_zip(tmp_path / "m.zip", [("p.png", data)])
    with CountingZip(path) as zf:
        if ok:
            assert members.read_picture(zf, "p.png") == BIG_PNG_HEAD + bytes(3 * MiB)
        else:
            with pytest.raises(members.MemberRefused):
                members.read_picture(zf, "p.png")
            assert zf.inflated <= most


def test_a_member_is_refused_by_its_inflated_size_too(tmp_path):
    # A header that declares less than the member holds: no more than the declared
    # size comes out, and a member over the limit is refused whatever it declares.
    raw, crc, _ = deflated_zeros(2)
    path = write_zip(tmp_path / "lie.zip", [("c.xhtml", (raw, crc, MiB // 2)), ("ok.txt", bytes(100))])
    with zipfile.ZipFile(path) as zf:
        with pytest.raises(zipfile.BadZipFile):
            members.read(zf, "c.xhtml")
        assert members.read(zf, "ok.txt", limit=100) == bytes(100)
        with pytest.raises(members.MemberRefused):
            members.read(zf, "ok.txt", limit=99)
        with pytest.raises(KeyError):
            members.read(zf, "missing")


def test_a_refused_comic_page_fails_once(comic_env, tmp_path, monkeypatch):
    env = comic_env
    path = write_zip(tmp_path / "bomb.cbz", [("01.png", page_png(20, 30)), ("02.png", deflated_zeros(1024)),
                                             ("03.png", page_png(20, 30))])
    reads = []
    real = members.read_picture

    def counting(zf, name, *a):
        reads.append(name)
        return real(zf, name, *a)
    monkeypatch.setattr(members, "read_picture", counting)
    assert env.pw.load_comic_book(env.ctx, path)
    env.ctx.current_page_idx = 1
    for _ in range(5):
        env.frame()
    assert reads.count("02.png") == 1 and comics.ComicArchive.has_failed(path, "02.png")
    assert 1 not in env.ctx.comic_page_textures and 0 in env.ctx.comic_page_textures
    comics.ComicPreloader.request_preload(path, ["02.png"])
    assert comics.ComicPreloader.pending() == []
    # Opening the comic anew tries the page again.
    env.pw.close_comic(env.ctx)
    assert env.pw.load_comic_book(env.ctx, path)
    assert not comics.ComicArchive.has_failed(path, "02.png")


def test_an_oversized_chapter_adds_nothing_and_the_book_still_opens(tmp_path):
    good = make_epub(tmp_path / "g.epub", [("One", "<p>first words</p>"), ("Two", "<p>second words</p>")])
    with zipfile.ZipFile(good) as zf:
        entries = [(i.filename, zf.read(i.filename)) for i in zf.infolist()]
    entries = [(n, deflated_zeros(65) if n.endswith("ch001.xhtml") else d) for n, d in entries]
    entries.append(("OEBPS/Images/bomb.png", deflated_zeros(1024)))
    path = write_zip(tmp_path / "b.epub", entries)
    assert not comics.is_epub_comic(path)
    book = epub.EpubParser().parse(path)
    assert [c.title for c in book.chapters] == ["One", "Two"]
    assert "first words" in book.chapters[0].content and book.chapters[1].content == ""
    assert book.image_loader("OEBPS/Images/bomb.png") is None


def test_a_picture_book_with_an_oversized_page_document_is_no_picture_book(tmp_path, monkeypatch):
    # Reading stops at the first piece that holds more text than pictures allow.
    head = b"<html><body>" + b"x" * 2000
    path = write_zip(tmp_path / "p.epub", [("a.png", PNG), ("b.xhtml", deflated_zeros(1024, head=head))])
    opened = []

    def counting(*args):
        opened.append(CountingZip(*args))
        return opened[-1]
    monkeypatch.setattr(comics.zipfile, "ZipFile", counting)
    assert not comics.is_epub_comic(path)
    assert opened and opened[0].inflated <= members.HEAD_BYTES
    monkeypatch.undo()
    small = write_zip(tmp_path / "s.epub", [("a.png", PNG), ("b.xhtml", b"<html><body><img src='a.png'/></body></html>")])
    assert comics.is_epub_comic(small)
