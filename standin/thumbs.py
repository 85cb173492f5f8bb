"""Thumbnails of comic pages for the page-select screen, made in memory from the
active archive and kept on disk per book under ROOT_DIR/.cache/comic_thumbs."""
import hashlib
import os
import shutil
import time

import app_state


def _cache_root():
    return os.path.join(app_state.ROOT_DIR, ".cache", "comic_thumbs")


class ComicThumbManager:
    def __init__(self):
        self.thumbs = {}    # (filepath, page index) -> thumbnail texture, owned here
        self.pending = []   # (filepath, page index) still to make
        self.calls = []     # method names in call order (the host's log of them)

    def book_dir(self, filepath):
        return os.path.join(_cache_root(), hashlib.md5(str(filepath).encode("utf-8")).hexdigest())

    def request(self, filepath, page_idx):
        key = (filepath, page_idx)
        if key not in self.thumbs and key not in self.pending:
            self.pending.append(key)

    def cancel_pending(self):
        self.calls.append("cancel_pending")
        self.pending = []

    def clear(self):
        """Drops every thumbnail of the open comic and what is still pending."""
        self.calls.append("clear")
        import sdl2
        for tex in self.thumbs.values():
            if tex:
                sdl2.SDL_DestroyTexture(tex)
        self.thumbs = {}
        self.pending = []

    def cleanup_cache(self, keep_recent_books=5, max_age_days=10):
        """Keeps the on-disk thumbnails of the most recent books; older ones beyond
        that number and past the age limit are removed."""
        self.calls.append("cleanup_cache")
        root = _cache_root()
        try:
            entries = [os.path.join(root, n) for n in os.listdir(root)]
        except OSError:
            return 0
        books = sorted((p for p in entries if os.path.isdir(p)), key=os.path.getmtime, reverse=True)
        limit = time.time() - max_age_days * 86400
        removed = 0
        for path in books[keep_recent_books:]:
            if os.path.getmtime(path) < limit:
                shutil.rmtree(path, ignore_errors=True)
                removed += 1
        return removed
