"""The size a picture declares in its own header, read before anything decodes it, so
that a small file claiming a huge picture is refused instead of filling memory.

    kind, w, h = declared_size(data)     # None when the format is not known here

Formats: PNG, JPEG, GIF, BMP and WebP, the picture formats the reader accepts."""
import struct

# A decoded picture larger than this is refused: 50 megapixels is 200 MB of 32-bit
# pixels, above a large comic page or a long strip and far below what kills the host.
MAX_PIXELS = 50_000_000
MAX_SIDE = 65535

_JPEG_SOF = frozenset((0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF))
_JPEG_BARE = frozenset(range(0xD0, 0xD9)) | {0x01}  # markers without a length


def _png(b):
    # The first chunk must be IHDR.
    if len(b) < 24 or b[12:16] != b"IHDR":
        return None
    w, h = struct.unpack(">II", b[16:24])
    return "PNG", w, h


def _jpeg(b):
    i, n = 2, len(b)
    while i + 4 <= n:
        if b[i] != 0xFF:
            return None
        marker = b[i + 1]
        if marker == 0xFF:  # fill byte
            i += 1
            continue
        if marker in _JPEG_BARE:
            i += 2
            continue
        if marker in (0xD9, 0xDA):  # end of image, or scan data before any frame header
            return None
        seg = struct.unpack(">H", b[i + 2:i + 4])[0]
        if seg < 2:
            return None
        if marker in _JPEG_SOF:
            if i + 9 > n or seg < 7:
                return None
            h, w = struct.unpack(">HH", b[i + 5:i + 9])
            return "JPG", w, h
        i += 2 + seg
    return None


def _gif(b):
    # The decoder makes a surface of the first image's own size; the screen size counts too.
    if len(b) < 13:
        return None
    sw, sh = struct.unpack("<HH", b[6:10])
    i = 13
    if b[10] & 0x80:
        i += 3 << ((b[10] & 7) + 1)
    n = len(b)
    while i < n:
        block = b[i]
        if block == 0x2C:  # image descriptor
            if i + 10 > n:
                return None
            w, h = struct.unpack("<HH", b[i + 5:i + 9])
            return "GIF", max(w, sw), max(h, sh)
        if block != 0x21 or i + 2 > n:  # only extensions may come first
            return None
        i += 2
        while i < n and b[i]:
            i += 1 + b[i]
        i += 1
    return None


def _bmp(b):
    if len(b) < 26:
        return None
    header = struct.unpack("<I", b[14:18])[0]
    if header == 12:
        w, h = struct.unpack("<HH", b[18:22])
    elif header >= 40:
        w, h = struct.unpack("<ii", b[18:26])
        h = abs(h)  # negative: stored top down
    else:
        return None
    return "BMP", w, h


def _webp(b):
    if len(b) < 30:
        return None
    chunk = b[12:16]
    if chunk == b"VP8 ":
        if b[23:26] != b"\x9d\x01\x2a":
            return None
        w, h = struct.unpack("<HH", b[26:30])
        return "WEBP", w & 0x3FFF, h & 0x3FFF
    if chunk == b"VP8L":
        if b[20] != 0x2F:
            return None
        bits = struct.unpack("<I", b[21:25])[0]
        return "WEBP", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1
    if chunk == b"VP8X":
        w = int.from_bytes(b[24:27], "little") + 1
        h = int.from_bytes(b[27:30], "little") + 1
        return "WEBP", w, h
    return None


def declared_size(data):
    """(kind, width, height) from the picture's header, kind being the image library's
    type name; None when the header is not one of the known formats or is cut short."""
    b = data if isinstance(data, bytes) else bytes(data)
    if b.startswith(b"\x89PNG\r\n\x1a\n"):
        return _png(b)
    if b.startswith(b"\xff\xd8"):
        return _jpeg(b)
    if b.startswith((b"GIF87a", b"GIF89a")):
        return _gif(b)
    if b.startswith(b"BM"):
        return _bmp(b)
    if b.startswith(b"RIFF") and b[8:12] == b"WEBP":
        return _webp(b)
    return None


def acceptable(size):
    """True when a declared size may be decoded: both sides from 1 to MAX_SIDE and at
    most MAX_PIXELS in all."""
    if size is None:
        return False
    _, w, h = size
    return 0 < w <= MAX_SIDE and 0 < h <= MAX_SIDE and w * h <= MAX_PIXELS
