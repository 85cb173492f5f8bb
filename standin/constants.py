"""Shared constants of the host: state ids, screen size, themes, format tables."""

APP_VERSION = "1.0.0"

SCREEN_W = 1024
SCREEN_H = 768

STATE_BROWSE = 0
STATE_READER = 1
STATE_COMIC_READER = 2
STATE_IMAGE_VIEW = 3
STATE_FAVOURITES = 4
STATE_FLASHCARDS = 5
STATE_TOC = 6
STATE_PAGE_SELECT = 7
STATE_FORMAT_FILTER = 8
STATE_ABOUT = 9
STATE_QUIT_CONFIRM = 10

COMIC_EXTS = (".cbz", ".zip")
IMAGE_EXTS = (".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp")

# The format filter's rows: "all" stands for every id of ALL_FORMAT_IDS; each other
# row names one format id and the file extensions it lets through.
FORMAT_CATEGORIES = [
    {"id": "all", "label": "All Formats", "exts": ()},
    {"id": "epub", "label": "EPUB", "exts": (".epub",)},
    {"id": "kindle", "label": "MOBI / AZW / AZW3", "exts": (".mobi", ".azw", ".azw3")},
    {"id": "comic", "label": "Comics (CBZ / ZIP)", "exts": COMIC_EXTS},
    {"id": "image", "label": "Images", "exts": IMAGE_EXTS},
]
ALL_FORMAT_IDS = [c["id"] for c in FORMAT_CATEGORIES if c["id"] != "all"]

# Theme colours are (r, g, b) tuples; the stand-in renderer and text renderer take them.
THEMES = [
    {"name": "Day", "bg": (250, 248, 240), "text": (30, 30, 30), "sel": (60, 105, 200),
     "sel_border": (60, 110, 200), "header": (225, 222, 210)},
    {"name": "Night", "bg": (20, 22, 26), "text": (220, 220, 215), "sel": (110, 150, 230),
     "sel_border": (120, 160, 230), "header": (38, 40, 46)},
    {"name": "Sepia", "bg": (244, 232, 208), "text": (70, 50, 30), "sel": (150, 100, 50),
     "sel_border": (150, 100, 50), "header": (232, 216, 186)},
]

# The list screens follow the reading theme: THEMES[i] pairs with
# LIBRARY_THEMES[i % len(LIBRARY_THEMES)], light with light (Day, Sepia: Paper) and
# dark with dark (Night: Slate).
LIBRARY_THEMES = [
    {"name": "Paper", "bg": (245, 244, 240), "text": (25, 25, 30), "secondary": (110, 110, 120),
     "accent": (200, 80, 40), "divider": (205, 203, 198), "sel_bg": (255, 225, 200),
     "sel_text": (20, 20, 20), "sel_border": (200, 80, 40)},
    {"name": "Slate", "bg": (28, 30, 36), "text": (230, 230, 235), "secondary": (150, 155, 165),
     "accent": (90, 160, 255), "divider": (60, 64, 72), "sel_bg": (48, 70, 110),
     "sel_text": (255, 255, 255), "sel_border": (90, 160, 255)},
]
