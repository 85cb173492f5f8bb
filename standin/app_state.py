"""Application paths and the library's directory listing."""
import os

ROOT_DIR = os.environ.get("QUILLBOX_ROOT") or os.path.join(os.path.expanduser("~"), ".quillbox")
APP_DIR = os.environ.get("QUILLBOX_APP_DIR") or os.path.join(ROOT_DIR, "System")
FONT_PATH = os.environ.get("QUILLBOX_FONT") or "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
READING_FONT_PATH = os.environ.get("QUILLBOX_READING_FONT") or os.path.join(APP_DIR, "reading_font.ttf")


def _format_exts(filters):
    import constants
    exts = set()
    for cat in constants.FORMAT_CATEGORIES:
        if cat["id"] in filters:
            exts.update(cat["exts"])
    return exts


def get_directory_contents(path, filters=None):
    """(folders, files) of one folder: names, each list sorted case-insensitively,
    hidden names left out. With `filters` (format ids) only the files whose
    extension belongs to one of those formats are listed; folders always are. A
    folder that cannot be read lists as empty."""
    try:
        names = [n for n in os.listdir(path) if not n.startswith(".")]
    except OSError:
        return [], []
    folders = sorted((n for n in names if os.path.isdir(os.path.join(path, n))), key=str.lower)
    files = sorted((n for n in names if not os.path.isdir(os.path.join(path, n))), key=str.lower)
    if filters is not None:
        exts = _format_exts(filters)
        files = [n for n in files if os.path.splitext(n)[1].lower() in exts]
    return folders, files
