"""Book covers for the library views: the cover manager that loads the covers
around the selection, and finding the line of the text reader that shows a picture."""
import os
import posixpath

# Covers loaded on each side of the selection.
PREWARM_SPAN = 8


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
    """Queues the covers around the selection for loading; `pending` is the queue,
    nearest the selection first. Loading itself is the views' business."""

    def __init__(self):
        self.pending = []
        self.calls = []  # every request, in order (the host's log of them)

    @staticmethod
    def _around(paths, sel_index):
        paths = list(paths)
        order = []
        for d in range(PREWARM_SPAN + 1):
            for i in ((sel_index,) if d == 0 else (sel_index + d, sel_index - d)):
                if 0 <= i < len(paths):
                    order.append(paths[i])
        return order

    def cancel_pending(self):
        self.calls.append(("cancel_pending",))
        self.pending = []

    def prewarm(self, items, path, sel_index=0):
        self.calls.append(("prewarm", path, sel_index))
        files = [os.path.join(path, it["name"]) for it in items if not it.get("is_dir")]
        folders = sum(1 for it in items if it.get("is_dir"))
        self.pending = self._around(files, max(0, sel_index - folders))

    def prewarm_paths(self, paths, sel_index=0):
        self.calls.append(("prewarm_paths", sel_index))
        self.pending = self._around(paths, sel_index)
