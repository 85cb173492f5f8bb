"""Zip files written by hand: members that declare one size and inflate to another,
made cheaply from streams of zeros."""
import struct
import zlib

MiB = 1 << 20
_ZEROS = {}


def deflated_zeros(mib, head=b""):
    """A raw deflate stream of `head` and then `mib` MiB of zeros, made without
    compressing them: after a full flush the compressor starts afresh, so each MiB
    of zeros compresses to the same bytes (about a thousand of them)."""
    if "chunk" not in _ZEROS:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        _ZEROS["chunk"] = c.compress(bytes(MiB)) + c.flush(zlib.Z_FULL_FLUSH)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    start = c.compress(head) + c.flush(zlib.Z_FULL_FLUSH) if head else b""
    crc = zlib.crc32(head)
    for _ in range(mib):
        crc = zlib.crc32(bytes(MiB), crc)
    return start + _ZEROS["chunk"] * mib + c.flush(), crc, len(head) + mib * MiB


def write_zip(path, entries):
    """A zip written by hand from (name, data) entries, data being bytes (stored) or
    (raw deflate, crc, size) with that size declared, true or not."""
    out, central = bytearray(), bytearray()
    for name, data in entries:
        if isinstance(data, bytes):
            method, raw, crc, size = 0, data, zlib.crc32(data), len(data)
        else:
            method, (raw, crc, size) = 8, data
        name = name.encode()
        central += struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, 20, 0, method, 0, 0x21, crc,
                               len(raw), size, len(name), 0, 0, 0, 0, 0, len(out)) + name
        out += struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", 20, 0, method, 0, 0x21, crc, len(raw), size,
                           len(name), 0) + name + raw
    n = len(entries)
    out += central + struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, n, n, len(central), len(out), 0)
    with open(path, "wb") as f:
        f.write(out)
    return str(path)
