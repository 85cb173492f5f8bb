"""EPUB books: the package document, its spine and table of contents, and chapter
text made from each XHTML document. Opening a book reads only the container, the
package document and the table of contents; a chapter's documents are read from the
archive the first time the chapter is shown. Every member is read with a cap
(members): a chapter document over it adds nothing to its chapter, a picture over
it, or whose header cannot be sized, is not there."""
import html.parser
import posixpath
import re
import urllib.parse
import xml.etree.ElementTree as ET
import xml.parsers.expat
import zipfile
import zlib

import members

IMAGE_OPEN = "[[INLINE_IMAGE:"
FOOTNOTE_OPEN = "[[INLINE_FOOTNOTE:"

_DOC_TYPES = ("application/xhtml+xml", "text/html", "application/xml", "text/xml")


class EpubError(ValueError):
    """The file is not an EPUB book this parser can read."""


def _local(tag):
    return tag.rsplit("}", 1)[-1] if isinstance(tag, str) else ""


def _resolve(base_dir, href):
    """Archive path of `href` as written in a document of `base_dir`."""
    path = urllib.parse.unquote(href.split("#", 1)[0])
    joined = posixpath.normpath(posixpath.join(base_dir, path)) if base_dir else posixpath.normpath(path)
    return joined.lstrip("/") if joined != "." else ""


def _match_member(names, ref, base_dir=""):
    """The member meant by `ref`: as written, unquoted, relative to `base_dir`, or else
    the first member with the same file name regardless of case."""
    if not isinstance(ref, str) or not ref:
        return None
    members = set(names)
    unq = urllib.parse.unquote(ref.split("#", 1)[0])
    for cand in (ref, unq, _resolve(base_dir, ref), unq.lstrip("/")):
        if cand in members:
            return cand
    base = posixpath.basename(unq).lower()
    if not base:
        return None
    for n in names:
        if posixpath.basename(n).lower() == base:
            return n
    return None


_XML_ENCODING = re.compile(rb"""^\s*<\?xml[^>]*encoding=["']([A-Za-z0-9._-]+)["']""")


def _decode(raw):
    if raw.startswith(b"\xef\xbb\xbf"):
        return raw[3:].decode("utf-8", "replace")
    if raw.startswith((b"\xff\xfe", b"\xfe\xff")):
        return raw.decode("utf-16", "replace")
    m = _XML_ENCODING.match(raw[:200])
    enc = m.group(1).decode("ascii") if m else "utf-8"
    try:
        return raw.decode(enc, "replace")
    except LookupError:
        return raw.decode("utf-8", "replace")


def _xml(raw):
    """The element tree of a package, container or navigation document. A document
    that declares entities (the road to entity expansion and to external entities) is
    refused with ET.ParseError before the tree is built; a plain DOCTYPE is fine."""
    check = xml.parsers.expat.ParserCreate()

    def refuse(*args):
        raise ET.ParseError("entity declarations are not accepted")
    check.EntityDeclHandler = refuse
    check.UnparsedEntityDeclHandler = refuse
    check.ExternalEntityRefHandler = refuse
    check.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)
    try:
        check.Parse(raw, True)
    except xml.parsers.expat.ExpatError as e:
        raise ET.ParseError(str(e)) from None
    return ET.fromstring(raw)


# --- XHTML to reader text -------------------------------------------------------

_BLOCKS = {
    "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "blockquote", "pre", "tr", "td", "th",
    "section", "article", "header", "footer", "figure", "figcaption", "dt", "dd", "table", "ul",
    "ol", "dl", "hr", "address", "aside", "nav", "main", "body", "caption", "center", "html",
}
_SKIPPED = {"head", "style", "script", "title", "template", "noscript"}
_NOTE_TYPES = {"footnote", "endnote", "rearnote", "note"}
_NOTE_ROLES = {"doc-footnote", "doc-endnote"}
_VOID = {"br", "img", "hr", "meta", "link", "input", "col", "area", "base", "wbr", "source", "image"}


def _words(text):
    return " ".join(text.split())


class _Cleaner(html.parser.HTMLParser):
    """Collects paragraphs, pictures and notes of one document in reading order."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.items = []        # ("text", join, pieces, refs, pre) | ("image", src) | ("note", id)
        self.notes = {}        # note id -> note text
        self.pieces = []
        self.refs = []         # (marker, note id) met in the current paragraph
        self.join = "\n\n"
        self.skip = 0          # depth inside skipped elements
        self.mute = 0          # inside a note's back link
        self.pre = 0
        self.stack = []        # open elements: (tag, role) with role in {None, "note", "ref", "backlink"}
        self.note = None       # [id, pieces, depth] of the note being read
        self.ref = None        # [id, pieces] of the note reference being read

    # paragraphs
    def _flush(self, join="\n\n"):
        if self.pieces or self.refs:
            self.items.append(("text", self.join, self.pieces, self.refs, self.pre > 0))
            self.join = join
        elif join == "\n":
            self.join = "\n" if self.join == "\n" else self.join
        self.pieces, self.refs = [], []

    def _text_target(self):
        if self.ref is not None:
            return self.ref[1]
        if self.note is not None:
            return self.note[1]
        return self.pieces

    def handle_starttag(self, tag, attrs):
        tag = tag.lower()
        a = {k.lower(): (v or "") for k, v in attrs}
        if self.skip or tag in _SKIPPED:
            if tag not in _VOID:
                self.skip += 1
            return
        types = set(a.get("epub:type", "").split()) | set(a.get("type", "").split())
        role = a.get("role", "")
        classes = a.get("class", "").lower()
        kind = None
        if tag in ("img", "image"):
            src = a.get("src") or a.get("xlink:href") or a.get("href") or ""
            if src and self.note is None:
                self._flush()
                self.items.append(("image", " ".join(src.split())))
            return
        if tag == "br":
            if self.note is not None:
                self.note[1].append(" ")
            elif self.pre:
                self.pieces.append("\n")
            else:
                self._flush("\n")
            return
        if self.note is None and a.get("id") and (
                types & _NOTE_TYPES or role in _NOTE_ROLES or "footnote" in classes.split()):
            self._flush()
            kind = "note"
            self.note = [a["id"], [], 0]
            self.items.append(("note", a["id"]))
        elif tag == "a" and a.get("href", "").startswith("#") and (
                "noteref" in types or role == "doc-noteref" or "noteref" in classes):
            if self.note is None and self.ref is None:
                kind = "ref"
                self.ref = [a["href"][1:], []]
        elif tag == "a" and self.note is not None and a.get("href", "").startswith("#") \
                and not "".join(self.note[1]).strip():
            kind = "backlink"  # the number at the head of a note that links back
            self.mute += 1
        elif tag in _BLOCKS and self.note is None:
            self._flush()
        if tag == "pre":
            self.pre += 1
        if tag not in _VOID:
            self.stack.append((tag, kind))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag.lower() not in _VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        tag = tag.lower()
        if self.skip:
            self.skip -= 1
            return
        # Close up to the matching open element, forgiving unclosed inner ones.
        for depth in range(len(self.stack) - 1, -1, -1):
            if self.stack[depth][0] == tag:
                break
        else:
            return
        while len(self.stack) > depth:
            t, kind = self.stack.pop()
            if t == "pre":
                self._flush()
                self.pre -= 1
            if kind == "backlink":
                self.mute -= 1
            elif kind == "ref":
                note_id, pieces = self.ref
                self.ref = None
                marker = _words("".join(pieces)).replace("|", "/")
                self.pieces.append("[%s]" % marker if marker and not marker.startswith("[") else marker)
                self.refs.append((marker or "(*)", note_id))
            elif kind == "note":
                note_id, pieces, _ = self.note
                self.note = None
                self.notes.setdefault(note_id, _words("".join(pieces)))
            elif t in _BLOCKS and self.note is None:
                self._flush()

    def handle_data(self, data):
        if self.skip or self.mute:
            return
        self._text_target().append(data)

    def text(self):
        self.close()
        self._flush()
        referenced = {nid for item in self.items if item[0] == "text"
                      for _, nid in item[3] if self.notes.get(nid)}
        out = []
        for item in self.items:
            if item[0] == "image":
                out.append(("\n\n", IMAGE_OPEN + item[1] + "]]"))
            elif item[0] == "note":
                if item[1] not in referenced and self.notes.get(item[1]):
                    out.append(("\n\n", self.notes[item[1]]))
            else:
                _, join, pieces, refs, pre = item
                raw = "".join(pieces)
                if pre:
                    lines = [_words(line) for line in raw.split("\n")]
                    while lines and not lines[0]:
                        lines.pop(0)
                    while lines and not lines[-1]:
                        lines.pop()
                    para = "\n".join(lines)
                else:
                    para = _words(raw)
                if para:
                    out.append((join, para))
                for marker, nid in refs:
                    if self.notes.get(nid):
                        out.append(("\n", "%s%s|%s]]" % (FOOTNOTE_OPEN, marker, self.notes[nid])))
        text = []
        for join, para in out:
            if text:
                text.append(join)
            text.append(para)
        return "".join(text)


def clean_html_to_clean_text(html_text):
    """The reader text of one XHTML document: paragraphs separated by a blank line,
    pictures and footnotes as whole-paragraph markers, each note right after the
    paragraph that refers to it."""
    cleaner = _Cleaner()
    cleaner.feed(html_text)
    return cleaner.text()


# --- the package -------------------------------------------------------------------

def _package_path(zf):
    names = zf.namelist()
    if "META-INF/container.xml" in names:
        try:
            root = _xml(members.read(zf, "META-INF/container.xml"))
            for el in root.iter():
                if _local(el.tag) == "rootfile" and el.get("full-path"):
                    path = el.get("full-path")
                    if path in names:
                        return path
        except (ET.ParseError, members.MemberRefused):
            pass
    for n in names:
        if n.lower().endswith(".opf"):
            return n
    raise EpubError("no package document")


def _toc_titles(zf, opf_dir, manifest, spine_toc):
    """Archive path -> first table-of-contents label, from the navigation document or
    the NCX; empty when the book has neither or they cannot be read."""
    titles = {}

    def add(href, label, base):
        label = _words(label or "")
        path = _resolve(base, href or "")
        if label and path and path not in titles:
            titles[path] = label

    nav = next((m for m in manifest.values() if "nav" in m["properties"]), None)
    if nav is not None:
        try:
            cleaner_base = posixpath.dirname(nav["path"])
            root = _xml(members.read(zf, nav["path"]))
            for el in root.iter():
                if _local(el.tag) == "nav":
                    kind = " ".join(v for k, v in el.attrib.items() if _local(k) == "type")
                    if "toc" in kind.split() or not titles:
                        for a in el.iter():
                            if _local(a.tag) == "a" and a.get("href"):
                                add(a.get("href"), "".join(a.itertext()), cleaner_base)
                    if titles:
                        break
        except (KeyError, ET.ParseError, members.MemberRefused):
            titles.clear()
    if not titles:
        ncx = manifest.get(spine_toc) if spine_toc else None
        if ncx is None:
            ncx = next((m for m in manifest.values() if m["type"] == "application/x-dtbncx+xml"), None)
        if ncx is not None:
            try:
                base = posixpath.dirname(ncx["path"])
                root = _xml(members.read(zf, ncx["path"]))
                for point in root.iter():
                    if _local(point.tag) != "navPoint":
                        continue
                    label = src = None
                    for child in point:
                        if _local(child.tag) == "navLabel":
                            label = "".join(child.itertext())
                        elif _local(child.tag) == "content":
                            src = child.get("src")
                    add(src, label, base)
            except (KeyError, ET.ParseError, members.MemberRefused):
                pass
    return titles


def _chapter_loader(filepath, paths):
    """The chapter's text, read when first shown. A book that has changed or gone
    since it was opened gives what it still holds: a document that cannot be read adds
    nothing, and a file that is no longer an archive gives the empty chapter."""
    def load():
        texts = []
        try:
            with zipfile.ZipFile(filepath) as zf:
                names = zf.namelist()
                for p in paths:
                    try:
                        text = clean_html_to_clean_text(_decode(members.read(zf, _match_member(names, p) or p)))
                    except Exception:
                        continue
                    if text:
                        texts.append(text)
        except Exception:
            return ""
        return "\n\n".join(texts)
    return load


class EpubBook:
    def __init__(self, title, author, chapters, images, image_loader, opf_dir):
        self.title = title
        self.author = author
        self.chapters = chapters
        self.images = images
        self.image_loader = image_loader
        self.opf_dir = opf_dir


class EpubParser:
    def parse(self, filepath):
        from parsers import Chapter

        try:
            zf = zipfile.ZipFile(filepath)
        except zipfile.BadZipFile as e:
            raise EpubError("not an EPUB file: %s" % e) from None
        with zf:
            names = set(zf.namelist())
            opf_path = _package_path(zf)
            opf_dir = posixpath.dirname(opf_path)
            try:
                pkg = _xml(members.read(zf, opf_path))
            except (ET.ParseError, members.MemberRefused) as e:
                raise EpubError("unreadable package document: %s" % e) from None
            title = author = ""
            manifest, spine, spine_toc = {}, [], None
            for el in pkg.iter():
                name = _local(el.tag)
                if name == "title" and not title:
                    title = _words("".join(el.itertext()))
                elif name == "creator" and not author:
                    author = _words("".join(el.itertext()))
                elif name == "item" and el.get("id") and el.get("href"):
                    manifest[el.get("id")] = {
                        "path": _resolve(opf_dir, el.get("href")),
                        "type": (el.get("media-type") or "").lower(),
                        "properties": (el.get("properties") or "").split(),
                    }
                elif name == "spine":
                    spine_toc = el.get("toc")
                elif name == "itemref" and el.get("idref"):
                    spine.append(el.get("idref"))
            titles = _toc_titles(zf, opf_dir, manifest, spine_toc)

        docs, seen = [], set()
        for idref in spine:
            item = manifest.get(idref)
            if not item or item["type"] not in _DOC_TYPES:
                continue
            path = item["path"]
            if path in names and path not in seen:
                seen.add(path)
                docs.append(path)

        # One chapter per table-of-contents entry; documents without an entry of their
        # own belong to the chapter before them.
        groups = []
        for path in docs:
            if path in titles or not groups:
                label = titles.get(path) or posixpath.splitext(posixpath.basename(path))[0]
                groups.append((label, [path]))
            else:
                groups[-1][1].append(path)
        chapters = [Chapter(label, loader=_chapter_loader(filepath, paths),
                            item_path=paths[0] if len(paths) == 1 else list(paths))
                    for label, paths in groups]
        images = [m["path"] for m in manifest.values()
                  if m["type"].startswith("image/") and m["path"] in names]
        return EpubBook(title, author, chapters, images,
                        make_epub_image_loader(filepath, images, opf_dir), opf_dir)


# --- images ----------------------------------------------------------------------

def make_epub_image_loader(filepath, book_images, opf_dir):
    """load(ref): the bytes of one picture of the book, `ref` being its index in
    `book_images` or the reference that stands in the text; None when there is none."""
    def load(ref):
        if isinstance(ref, int) and not isinstance(ref, bool):
            if not 0 <= ref < len(book_images):
                return None
            ref = book_images[ref]
        try:
            with zipfile.ZipFile(filepath) as zf:
                name = _match_member(zf.namelist(), ref, opf_dir)
                return members.read_picture(zf, name) if name else None
        except (OSError, zipfile.BadZipFile, zlib.error, EOFError, KeyError, members.MemberRefused):
            return None
    return load


def make_kindle_image_loader(filepath, book_images):
    """Kindle books are not read by this host: their pictures are never found."""
    def load(ref):
        return None
    return load


def get_parser(filepath):
    if str(filepath).lower().endswith(".epub"):
        return EpubParser()
    raise EpubError("no parser for this kind of book: %s" % filepath)
