"""What the engines need of the host's library and reader views."""
import textwrap

# The comic reader's HUD caches its rendered page counter and title; the engine asks
# for a reset whenever a comic is opened or closed.
comic_hud_cache = {}
comic_hud_resets = 0

# Flashcard modal: characters per wrapped line and lines that fit in the modal.
FLASHCARD_MODAL_CHARS = 48
FLASHCARD_MODAL_LINES = 8


def reset_comic_hud_cache():
    global comic_hud_resets
    comic_hud_cache.clear()
    comic_hud_resets += 1


def get_flashcard_modal_max_scroll(card):
    """How many lines the flashcard modal can scroll for this card (0 when it fits)."""
    text = ""
    if isinstance(card, dict):
        text = str(card.get("text") or "")
    lines = 0
    for para in text.split("\n"):
        lines += max(1, len(textwrap.wrap(para, FLASHCARD_MODAL_CHARS)))
    return max(0, lines - FLASHCARD_MODAL_LINES)
