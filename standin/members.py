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


def _refuse(info, size, limit):
    raise MemberRefused("%s inflates to %s bytes, more than %d" % (info.filename, size, limit))


def read(zf, name, limit=MAX_MEMBER):
    """The inflated bytes of member `name` (a name or a ZipInfo) of the open zip file
    `zf`; KeyError when there is no such member."""
    info = name if hasattr(name, "file_size") else zf.getinfo(name)
    if info.file_size > limit:
        _refuse(info, info.file_size, limit)
    with zf.open(info) as f:
        data = f.read(limit + 1)
    if len(data) > limit:
        _refuse(info, "more than %d" % limit, limit)
    return data


def read_picture(zf, name, limit=MAX_MEMBER):
    """The bytes of a picture member whose header declares a size that may be
    decoded (imagesize.acceptable); only the first bytes are inflated before that
    is known."""
    info = name if hasattr(name, "file_size") else zf.getinfo(name)
    if info.file_size > limit:
        _refuse(info, info.file_size, limit)
    with zf.open(info) as f:
        head = f.read(min(HEAD_BYTES, limit + 1))
        size = imagesize.declared_size(head)
        if not imagesize.acceptable(size):
            raise MemberRefused("%s: %s" % (info.filename, "declares %d x %d pixels" % size[1:] if size
                                            else "no picture header of a known format"))
        rest = f.read(limit + 1 - len(head))
    if len(head) + len(rest) > limit:
        _refuse(info, "more than %d" % limit, limit)
    return head + rest
