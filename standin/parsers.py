"""Book parsers of the host: turn a book file into chapters."""
import re

FOOTNOTE_OPEN = "[[INLINE_FOOTNOTE:"
IMAGE_OPEN = "[[INLINE_IMAGE:"


class Chapter:
    """A chapter whose text is read through `loader` the first time `content` is asked for."""

    def __init__(self, title, content=None, loader=None, item_path=None):
        self.title = title
        self._loader = loader
        self._item_path = item_path
        self._content = content or ""

    @property
    def content(self):
        if not self._content and self._loader is not None:
            self._content = self._loader() or ""
        return self._content

    @content.setter
    def content(self, value):
        self._content = value


# A footnote left in running text by the cleaner: {{FOOTNOTE:marker|text}}.
_NOTE_REF = re.compile(r"\{\{FOOTNOTE:([^|{}]*)\|([^{}]*)\}\}")


def process_inline_footnotes(content):
    """Moves every footnote the cleaner left inside a paragraph into its own
    inline-footnote paragraph right after that paragraph."""
    if not content or "{{FOOTNOTE:" not in content:
        return content
    out = []
    for para in content.split("\n"):
        notes = _NOTE_REF.findall(para)
        if not notes:
            out.append(para)
            continue
        out.append(_NOTE_REF.sub(lambda m: m.group(1), para))
        for marker, text in notes:
            out.append("%s%s|%s]]" % (FOOTNOTE_OPEN, marker, " ".join(text.split())))
    return "\n".join(out)


# The EPUB reader lives in its own module; these are the names the engines import.
from epub import (  # noqa: E402
    clean_html_to_clean_text,
    get_parser,
    make_epub_image_loader,
    make_kindle_image_loader,
)
