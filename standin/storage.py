"""Settings, reading progress, favourites and flashcards, kept as JSON files under
ROOT_DIR. Every write goes to a temporary file that then replaces the old one, so a
crash mid-write never leaves a half-written record."""
import json
import math
import os
import threading
import time

import app_state

_lock = threading.Lock()

DEFAULT_TYPOGRAPHY = {
    "font_size": 28,
    "line_spacing": 1.4,
    "paragraph_spacing": 1.0,
    "word_spacing": 1.0,
    "margin_side": 30,
    "text_justify": True,
    "font_file": "",
}


def _dir():
    return os.path.join(app_state.ROOT_DIR, "data")


def _path(name):
    return os.path.join(_dir(), name + ".json")


def _read(name, default):
    """The stored record, or `default` when there is none, it cannot be read or it is
    not of the default's kind (a mapping, a list)."""
    try:
        with open(_path(name), "r", encoding="utf-8") as f:
            value = json.load(f)
    except (OSError, ValueError, RecursionError):   # RecursionError: nested too deep to decode
        return default
    return value if isinstance(value, type(default)) else default


def _write(name, value):
    os.makedirs(_dir(), exist_ok=True)
    path = _path(name)
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, indent=1)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def _update(name, default, change):
    with _lock:
        value = _read(name, default)
        result = change(value)
        _write(name, value)
        return result


# --- reading progress -------------------------------------------------------

def _whole(v):
    return isinstance(v, int) and not isinstance(v, bool)


# The position fields the engines read from a save: a line index and a chapter index
# for a text book, a page index for a comic.
_SAVE_TYPES = {"scroll_y": _whole, "current_ch_idx": _whole}


def load_save(filepath):
    """The saved record of one book; an empty mapping for a book never saved. A
    position field of the wrong type is left out, so the engine's default applies:
    a hand-edited record must not keep a book from opening."""
    rec = _read("saves", {}).get(filepath)
    if not isinstance(rec, dict):
        return {}
    return {k: v for k, v in rec.items() if k not in _SAVE_TYPES or _SAVE_TYPES[k](v)}


def write_save(filepath, scroll_y, font_size, line_spacing=None, word_spacing=None,
               margin_side=None, reader_mode="text", current_ch_idx=None):
    def change(saves):
        rec = {"scroll_y": scroll_y, "font_size": font_size, "reader_mode": reader_mode,
               "time": time.time()}
        for key, val in (("line_spacing", line_spacing), ("word_spacing", word_spacing),
                         ("margin_side", margin_side), ("current_ch_idx", current_ch_idx)):
            if val is not None:
                rec[key] = val
        saves[filepath] = rec
    _update("saves", {}, change)


# --- settings -----------------------------------------------------------------

def _number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


# What each stored typography field must be for a book to open with it.
_TYPOGRAPHY_TYPES = {
    "font_size": _whole,
    "line_spacing": _number,
    "paragraph_spacing": _number,
    "word_spacing": _number,
    "margin_side": _number,
    "text_justify": lambda v: isinstance(v, bool),
    "font_file": lambda v: isinstance(v, str),
}


# The ranges the typography popup steps within. A stored number outside its range is
# brought to the nearer bound: a text size of 100000 cannot be opened as a font, and
# a paragraph spacing of 1e18 overflows the page arithmetic.
_TYPOGRAPHY_RANGES = {
    "font_size": (18, 60),
    "line_spacing": (1.0, 2.2),
    "paragraph_spacing": (1.0, 3.0),
    "word_spacing": (0.8, 2.5),
    "margin_side": (10, 60),
}


def load_typography_settings():
    """The stored typography; a field that is missing or of the wrong type (a text
    size that is not a whole number, a spacing that is not a finite number, ...)
    gives its default and the others are kept. A number outside the popup's range
    gives the bound it passed; one inside is kept as stored."""
    rec = dict(DEFAULT_TYPOGRAPHY)
    stored = _read("settings", {}).get("typography")
    if isinstance(stored, dict):
        for key, value in stored.items():
            ok = _TYPOGRAPHY_TYPES.get(key)
            if ok is not None and not ok(value):
                continue
            if key in _TYPOGRAPHY_RANGES:
                lo, hi = _TYPOGRAPHY_RANGES[key]
                value = lo if value < lo else hi if value > hi else value
            rec[key] = value
    return rec


def write_typography_settings(font_size, line_spacing, word_spacing, margin_side,
                              paragraph_spacing, font_file, text_justify):
    def change(s):
        s["typography"] = {
            "font_size": font_size, "line_spacing": line_spacing,
            "paragraph_spacing": paragraph_spacing, "word_spacing": word_spacing,
            "margin_side": margin_side, "text_justify": text_justify, "font_file": font_file,
        }
    _update("settings", {}, change)


def _setting_writer(key, convert=lambda v: v):
    def write(value):
        def change(s):
            s[key] = convert(value)
        _update("settings", {}, change)
    write.__name__ = "write_" + key
    return write


write_theme_idx = _setting_writer("theme_idx")
write_reader_rotation_idx = _setting_writer("reader_rotation_idx")
write_library_view = _setting_writer("library_view")
write_format_filters = _setting_writer("format_filters", lambda v: sorted(v))


def load_setting(key, default=None):
    return _read("settings", {}).get(key, default)


# --- favourites -----------------------------------------------------------------

def load_favourites():
    return list(_read("favourites", []))


def toggle_favourite(filepath):
    """True when the path was added, False when it was removed."""
    def change(favs):
        if filepath in favs:
            favs.remove(filepath)
            return False
        favs.append(filepath)
        return True
    return _update("favourites", [], change)


# --- flashcards -----------------------------------------------------------------

def load_flashcards():
    return list(_read("flashcards", []))


def save_flashcard(text, book_title, author, chapter_title, page, filepath, scroll_y):
    def change(cards):
        next_id = max((c.get("id", 0) for c in cards), default=0) + 1
        cards.append({"id": next_id, "text": text, "book_title": book_title, "author": author,
                      "chapter_title": chapter_title, "page": page, "filepath": filepath,
                      "scroll_y": scroll_y, "time": time.time()})
        return next_id
    return _update("flashcards", [], change)


def delete_flashcard(card_id):
    def change(cards):
        cards[:] = [c for c in cards if c.get("id") != card_id]
    _update("flashcards", [], change)
