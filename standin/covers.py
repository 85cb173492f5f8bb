"""Book covers for the library views: the cover manager the router asks to load the
covers around the selection, and finding the line of the text reader that shows a
picture."""
import posixpath


def _image_key(ref):
    if isinstance(ref, dict):
        ref = ref.get("src") or ref.get("path") or ""
    ref = str(ref).replace("\\", "/").split("#", 1)[0]
    return posixpath.basename(ref).lower()


def find_image_reader_line(reader_lines, image):
    """The index of the line of `reader_lines` that shows `image` (a book picture's
    path, or a mapping with "src"), matched by file name; None when no line does."""
    key = _image_key(image)
    if not key:
        return None
    for i, line in enumerate(reader_lines):
        if isinstance(line, dict) and line.get("type") == "image" and _image_key(line.get("src")) == key:
            return i
    return None


class CoverManager:
    """The library's cover loader as the router sees it: it takes the requests and
    keeps a log of them (`calls`, in order); the host's views draw no covers, so
    nothing is loaded."""

    def __init__(self):
        self.calls = []

    def cancel_pending(self):
        self.calls.append(("cancel_pending",))

    def prewarm(self, items, path, sel_index=0):
        self.calls.append(("prewarm", path, sel_index))

    def prewarm_paths(self, paths, sel_index=0):
        self.calls.append(("prewarm_paths", sel_index))
