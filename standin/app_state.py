"""Application paths and the library's directory listing."""
import os

ROOT_DIR = os.environ.get("QUILLBOX_ROOT") or os.path.join(os.path.expanduser("~"), ".quillbox")
APP_DIR = os.environ.get("QUILLBOX_APP_DIR") or os.path.join(ROOT_DIR, "System")
FONT_PATH = os.environ.get("QUILLBOX_FONT") or "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
READING_FONT_PATH = os.environ.get("QUILLBOX_READING_FONT") or os.path.join(APP_DIR, "reading_font.ttf")


def get_directory_contents(path):
    """Folders first, then files, each sorted case-insensitively; hidden names left out."""
    try:
        names = [n for n in os.listdir(path) if not n.startswith(".")]
    except OSError:
        return []
    dirs = sorted((n for n in names if os.path.isdir(os.path.join(path, n))), key=str.lower)
    files = sorted((n for n in names if not os.path.isdir(os.path.join(path, n))), key=str.lower)
    return [{"name": n, "path": os.path.join(path, n), "is_dir": True} for n in dirs] + [
        {"name": n, "path": os.path.join(path, n), "is_dir": False} for n in files
    ]
