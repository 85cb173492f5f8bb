"""Archive members read with a cap, so that a small file inflating to gigabytes is
refused instead of filling memory.

    data = read(zf, name)            # MemberRefused over MAX_MEMBER bytes
    data = read_picture(zf, name)    # also refused when the header cannot be sized

A member is refused when its header declares more than the cap and when it
inflates to more than the cap, whatever it declares; a picture's header is read
and checked before the rest of it is inflated."""
import imagesize

MAX_MEMBER = 64 * 1024 * 1024
# The first bytes of a picture: its header and the size it declares are in them
# (a JPEG may carry metadata segments before its frame header).
HEAD_BYTES = 1024 * 1024


class MemberRefused(ValueError):
    """The member is larger than may be read, or not a picture that may be decoded."""


def _info(zf, name, limit):
    # The member's header, refused when it declares more than the cap.
    info = name if hasattr(name, "file_size") else zf.getinfo(name)
    if info.file_size > limit:
        raise MemberRefused("%s declares %d bytes, more than %d" % (info.filename, info.file_size, limit))
    return info


def _capped(info, data, limit):
    if len(data) > limit:
        raise MemberRefused("%s inflates to more than %d bytes" % (info.filename, limit))
    return data


def read(zf, name, limit=MAX_MEMBER):
    """The inflated bytes of member `name` (a name or a ZipInfo) of the open zip file
    `zf`; KeyError when there is no such member."""
    info = _info(zf, name, limit)
    with zf.open(info) as f:
        return _capped(info, f.read(limit + 1), limit)


def read_picture(zf, name, limit=MAX_MEMBER):
    """The bytes of a picture member whose header declares a size that may be
    decoded (imagesize.acceptable); only the first bytes are inflated before that
    is known."""
    info = _info(zf, name, limit)
    with zf.open(info) as f:
        head = f.read(min(HEAD_BYTES, limit + 1))
        size = imagesize.declared_size(head)
        if not imagesize.acceptable(size):
            raise MemberRefused("%s: %s" % (info.filename, "declares %d x %d pixels" % size[1:] if size
                                            else "no picture header of a known format"))
        return _capped(info, head + f.read(limit + 1 - len(head)), limit)
