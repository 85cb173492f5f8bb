"""Comic archives (CBZ: zip files of page images), the background page decoder and
the developer log.

The archive and the decoder are used through their classes: one comic is active at a
time. A page is read with a cap (members.read_picture): one that is refused, cannot
be read or does not decode counts as failed and is not read again until the comic
is opened anew. The decoder runs on one background thread; it turns pages into SDL surfaces
and keeps each finished surface until the reader collects it with
ComicArchive.get_decoded_surface, which hands it over exactly once. Surfaces that are
never collected are freed here when they are dropped (a newer request, clear(),
closing the archive)."""
import collections
import ctypes
import logging
import os
import re
import threading
import zipfile
import zlib

import sdl2
from sdl2 import sdlimage

import constants
import imagesize
import members

_log = logging.getLogger("quillbox")

# Every developer line, in order (the host's log of them; tests read it).
debug_lines = []


def log_debug(text):
    debug_lines.append(str(text))
    _log.debug("%s", text)


def _natural_key(name):
    return [(0, int(part), "") if part.isdigit() else (1, 0, part.lower())
            for part in re.split(r"(\d+)", name) if part != ""]


def _is_page_entry(info):
    if info.is_dir():
        return False
    name = info.filename
    base = name.rsplit("/", 1)[-1]
    if not base or base.startswith(".") or name.startswith("__MACOSX/"):
        return False
    return os.path.splitext(base)[1].lower() in constants.IMAGE_EXTS


def load_image_surface(img_data):
    """An SDL surface decoded from encoded image bytes (the caller owns it), or None.
    A picture whose header declares more than imagesize allows, or that has no header
    of a known format, is refused before any decoding."""
    if not img_data:
        return None
    data = bytes(img_data)
    if not imagesize.acceptable(imagesize.declared_size(data)):
        return None
    buf = ctypes.create_string_buffer(data, len(data))
    rw = sdl2.SDL_RWFromConstMem(buf, len(data))
    if not rw:
        return None
    surf = sdlimage.IMG_Load_RW(rw, 1)  # closes rw; pixels are copied out of buf
    return surf if surf else None


def _free_surface(surf):
    if surf:
        sdl2.SDL_FreeSurface(surf)


class ComicArchive:
    # _lock guards the active path, the finished surfaces and the decoder's queue;
    # _io_lock guards reads of the open zip file (also used by the decoder thread).
    _lock = threading.RLock()
    _io_lock = threading.Lock()
    _active_path = None
    _zip = None
    _zip_path = None
    _pages = {}
    _decoded = collections.OrderedDict()  # (path, page) -> surface, oldest first
    _failed = set()                       # (path, page) refused or undecodable
    MAX_DECODED = 12

    @classmethod
    def set_active_filepath(cls, filepath):
        with cls._lock:
            if cls._active_path != filepath:
                cls._drop_decoded(lambda key: key[0] != filepath)
            cls._active_path = filepath

    @classmethod
    def active_filepath(cls):
        return cls._active_path

    @classmethod
    def get_pages(cls, filepath):
        """Image entries of the archive in natural page order; [] when there are none."""
        with cls._io_lock:
            zf = cls._open(filepath)
            pages = sorted((i.filename for i in zf.infolist() if _is_page_entry(i)),
                           key=_natural_key)
        cls._pages[filepath] = pages
        with cls._lock:
            cls._failed = {key for key in cls._failed if key[0] != filepath}
        return list(pages)

    @classmethod
    def read_image_data(cls, filepath, page_filename):
        """The page's encoded bytes; None for a page that is not there or has failed."""
        key = (filepath, page_filename)
        with cls._lock:
            if key in cls._failed:
                return None
        with cls._io_lock:
            zf = cls._open(filepath)
            try:
                return members.read_picture(zf, page_filename)
            except KeyError:
                return None
            except (members.MemberRefused, zipfile.BadZipFile, zlib.error, EOFError):
                pass   # quietly, as a page that does not decode
        with cls._lock:
            cls._failed.add(key)
        return None

    @classmethod
    def has_failed(cls, filepath, page_filename):
        with cls._lock:
            return (filepath, page_filename) in cls._failed

    @classmethod
    def get_decoded_surface(cls, filepath, page_filename):
        """The finished surface of that page, handed over to the caller, or None."""
        with cls._lock:
            return cls._decoded.pop((filepath, page_filename), None)

    @classmethod
    def has_decoded(cls, filepath, page_filename):
        with cls._lock:
            return (filepath, page_filename) in cls._decoded

    @classmethod
    def close_active(cls):
        with cls._lock:
            cls._active_path = None
            ComicPreloader._queue.clear()
            cls._drop_decoded(lambda key: True)
            cls._failed = set()
        with cls._io_lock:
            if cls._zip is not None:
                cls._zip.close()
            cls._zip = None
            cls._zip_path = None

    # --- inner workings ---------------------------------------------------------
    @classmethod
    def _open(cls, filepath):
        # Caller holds _io_lock. One zip file kept open: the last one read.
        if cls._zip is None or cls._zip_path != filepath:
            zf = zipfile.ZipFile(filepath)
            if cls._zip is not None:
                cls._zip.close()
            cls._zip, cls._zip_path = zf, filepath
        return cls._zip

    @classmethod
    def _store(cls, key, surf):
        # Caller holds _lock. Keeps a finished surface for the reader, or frees it
        # when its comic is no longer active or the page is already waiting.
        if key[0] != cls._active_path or key in cls._decoded:
            _free_surface(surf)
            return
        cls._decoded[key] = surf
        while len(cls._decoded) > cls.MAX_DECODED:
            _, old = cls._decoded.popitem(last=False)
            _free_surface(old)

    @classmethod
    def _drop_decoded(cls, which):
        for key in [k for k in cls._decoded if which(k)]:
            _free_surface(cls._decoded.pop(key))


class ComicPreloader:
    _cv = threading.Condition(ComicArchive._lock)
    _queue = collections.deque()  # (path, page) still to decode, in order
    _busy = False
    _thread = None

    @classmethod
    def request_preload(cls, filepath, preload_pages):
        """Decode these pages in the background, in list order; replaces the pending ones."""
        with cls._cv:
            cls._queue.clear()
            for page in preload_pages:
                key = (filepath, page)
                if (key not in ComicArchive._decoded and key not in cls._queue
                        and key not in ComicArchive._failed):
                    cls._queue.append(key)
            if cls._thread is None or not cls._thread.is_alive():
                cls._thread = threading.Thread(target=cls._run, name="comic-decoder", daemon=True)
                cls._thread.start()
            cls._cv.notify_all()

    @classmethod
    def clear(cls):
        """Drops the pending requests and the finished surfaces nobody collected."""
        with cls._cv:
            cls._queue.clear()
            ComicArchive._drop_decoded(lambda key: True)
            cls._cv.notify_all()

    @classmethod
    def pending(cls):
        with cls._cv:
            return list(cls._queue)

    @classmethod
    def idle(cls):
        """True when nothing is queued or being decoded."""
        with cls._cv:
            return not cls._queue and not cls._busy

    @classmethod
    def wait_idle(cls, timeout=10.0):
        """True once nothing is queued or being decoded."""
        with cls._cv:
            return cls._cv.wait_for(cls.idle, timeout)

    @classmethod
    def _run(cls):
        while True:
            with cls._cv:
                cls._cv.wait_for(lambda: cls._queue)
                key = cls._queue.popleft()
                cls._busy = True
            surf = None
            try:
                data = ComicArchive.read_image_data(*key)
                surf = load_image_surface(data)
            except Exception as e:  # a bad page must not stop the decoder
                log_debug("preload %r failed: %s" % (key[1], e))
            with cls._cv:
                if surf:
                    ComicArchive._store(key, surf)
                else:
                    ComicArchive._failed.add(key)
                cls._busy = False
                cls._cv.notify_all()


# --- image books -------------------------------------------------------------------

def is_epub_comic(filepath):
    """True for an EPUB whose documents carry pictures and next to no text."""
    if not str(filepath).lower().endswith(".epub"):
        return False
    try:
        with zipfile.ZipFile(filepath) as zf:
            infos = zf.infolist()
            images = sum(1 for i in infos if os.path.splitext(i.filename)[1].lower() in constants.IMAGE_EXTS)
            if not images:
                return False
            most = 40 * images
            text_chars = 0
            for info in infos:
                if os.path.splitext(info.filename)[1].lower() not in (".xhtml", ".html", ".htm"):
                    continue
                # Read piece by piece, and only until there is more text than a picture
                # book holds: a document inflating to gigabytes costs one piece.
                with zf.open(info) as f:
                    while text_chars <= most:
                        piece = f.read(members.HEAD_BYTES)
                        if not piece:
                            break
                        body = re.sub(r"(?s)<head.*?</head>|<[^>]*>", " ", piece.decode("utf-8", "replace"))
                        text_chars += len("".join(body.split()))
                if text_chars > most:
                    return False
    except (OSError, zipfile.BadZipFile, zlib.error, EOFError):
        return False
    return text_chars <= most


def is_mobi_comic(filepath):
    """True for a MOBI/AZW/AZW3 file whose text is tiny next to its image records."""
    if os.path.splitext(str(filepath))[1].lower() not in (".mobi", ".azw", ".azw3"):
        return False
    try:
        with open(filepath, "rb") as f:
            head = f.read(78)
            if len(head) < 78 or head[60:68] not in (b"BOOKMOBI", b"TEXtREAd"):
                return False
            count = int.from_bytes(head[76:78], "big")
            table = f.read(8 * count)
            if count < 2 or len(table) < 8 * count:
                return False
            rec0 = int.from_bytes(table[0:4], "big")
            f.seek(rec0)
            palmdoc = f.read(16)
            if len(palmdoc) < 16:
                return False
            text_len = int.from_bytes(palmdoc[4:8], "big")
            text_records = int.from_bytes(palmdoc[8:10], "big")
    except OSError:
        return False
    image_records = count - 1 - text_records
    return image_records > 0 and text_len <= 512 * image_records
