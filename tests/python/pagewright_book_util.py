"""Helpers shared by the text reader's book tests and benchmark: real EPUB files built
with zipfile, a scratch host root, and small test doubles for the reader's
collaborators."""
import html
import os
import shutil
import types
import zipfile

import pytest

import context

CONTAINER = """<?xml version="1.0" encoding="UTF-8"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
"""

# A 1x1 PNG.
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
    "1f15c4890000000d49444154789c6360606060000000050001a5f645400000000049454e44ae426082")


def xhtml(title, body):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
            "<head><title>%s</title></head><body>%s</body></html>" % (html.escape(title), body))


def paragraphs(words_per_para, n_paras, seed=0):
    """Plain paragraphs of made-up words, as XHTML."""
    out = []
    for p in range(n_paras):
        words = ["w%d" % ((seed + p * 31 + i * 7) % 997) for i in range(words_per_para)]
        out.append("<p>%s</p>" % " ".join(words))
    return "".join(out)


def make_epub(path, chapters, images=None, toc=True, extra_members=None):
    """chapters: [(title, xhtml body)]; written as OEBPS/Text/chNNN.xhtml with an NCX
    table of contents (when `toc`) and the images under OEBPS/Images."""
    images = images or {}
    items, refs, points = [], [], []
    for i, (title, _) in enumerate(chapters):
        items.append('<item id="c%d" href="Text/ch%03d.xhtml" media-type="application/xhtml+xml"/>' % (i, i))
        refs.append('<itemref idref="c%d"/>' % i)
        points.append('<navPoint id="p%d" playOrder="%d"><navLabel><text>%s</text></navLabel>'
                      '<content src="Text/ch%03d.xhtml"/></navPoint>' % (i, i + 1, html.escape(title), i))
    for j, name in enumerate(images):
        items.append('<item id="img%d" href="Images/%s" media-type="image/png"/>' % (j, name))
    items.append('<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>')
    opf = ('<?xml version="1.0" encoding="UTF-8"?>\n'
           '<package xmlns="http://www.idpf.org/2007/opf" version="2.0">'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Test Book</dc:title>'
           '<dc:creator>Tester</dc:creator></metadata>'
           '<manifest>%s</manifest><spine toc="ncx">%s</spine></package>' % ("".join(items), "".join(refs)))
    ncx = ('<?xml version="1.0" encoding="UTF-8"?>\n<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/">'
           '<navMap>%s</navMap></ncx>' % "".join(points if toc else []))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        zf.writestr("META-INF/container.xml", CONTAINER)
        zf.writestr("OEBPS/content.opf", opf)
        zf.writestr("OEBPS/toc.ncx", ncx)
        for i, (title, body) in enumerate(chapters):
            zf.writestr("OEBPS/Text/ch%03d.xhtml" % i, xhtml(title, body))
        for name, data in images.items():
            zf.writestr("OEBPS/Images/" + name, data)
        for name, data in (extra_members or {}).items():
            zf.writestr(name, data)
    return str(path)


def make_zip(path, members):
    """A zip with the given members, in the given order."""
    with zipfile.ZipFile(path, "w") as zf:
        for name, data in members:
            zf.writestr(name, data)
    return str(path)


class Recorder:
    """A callable that records its calls and answers with `result(*args, **kw)`."""

    def __init__(self, result=None):
        self.calls = []
        self.result = result

    def __call__(self, *args, **kw):
        self.calls.append((args, kw))
        return self.result(*args, **kw) if callable(self.result) else self.result


def scratch_root(tmp_path, monkeypatch, fonts, paragraph_spacing=1.0):
    """A scratch host root under tmp_path: storage records, the cache directory and an
    application folder whose font catalogue holds `fonts`, with the text reader's
    stored typography at 20 pt and 1.5 line spacing (30 px lines: 22 on the 768 px
    page)."""
    import app_state
    import pagewright
    import storage
    root = tmp_path / "root"
    catalogue = root / "System" / "fonts"
    catalogue.mkdir(parents=True)
    for font in fonts:
        shutil.copyfile(font, catalogue / os.path.basename(font))
    monkeypatch.setattr(app_state, "ROOT_DIR", str(root))
    monkeypatch.setattr(pagewright, "APP_DIR", str(root / "System"))
    monkeypatch.setattr(pagewright, "CACHE_DIR", str(root / ".cache" / "books"))
    storage.write_typography_settings(20, 1.5, 1.0, 20, paragraph_spacing, "", True)
    return root


@pytest.fixture
def host(tmp_path, monkeypatch, ttf):
    """The text reader's scratch host root, its font catalogue holding DejaVu Sans and
    DejaVu Serif."""
    from conftest import DEJAVU_SANS, DEJAVU_SERIF
    root = scratch_root(tmp_path, monkeypatch, (DEJAVU_SANS, DEJAVU_SERIF))
    return types.SimpleNamespace(root=root, tmp=tmp_path, cache=root / ".cache" / "books")


class ReaderCtx(context.Context):
    """The host's context with a reading area whose height a test may set."""

    def __init__(self, view_h=None):
        super().__init__(None)
        self.view_h = view_h

    def get_reader_view_size(self):
        w, h = super().get_reader_view_size()
        return (w, self.view_h) if self.view_h else (w, h)
