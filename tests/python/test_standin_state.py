"""The stand-in's own state: a fresh context carries every field the engines read,
the list screens' themes pair with the reading themes as they look, and stored
typography of the wrong type falls back field by field."""
import json
import math
import os

import pytest

import constants
import context
import storage
from conftest import DEJAVU_SANS
from pagewright_book_util import make_epub, scratch_root

switchyard = pytest.importorskip("switchyard")

import sdl2  # noqa: E402
from switchyard_util import ALL_STATES, press, release, trigger  # noqa: E402

BUTTONS = [getattr(sdl2, n) for n in dir(sdl2) if n.startswith("SDL_CONTROLLER_BUTTON_")
           and n not in ("SDL_CONTROLLER_BUTTON_INVALID", "SDL_CONTROLLER_BUTTON_MAX")]


TRIGGERS = [[trigger(a, 32767), trigger(a, 0)]
            for a in (sdl2.SDL_CONTROLLER_AXIS_TRIGGERLEFT, sdl2.SDL_CONTROLLER_AXIS_TRIGGERRIGHT)]


@pytest.mark.parametrize("state", ALL_STATES)
def test_a_fresh_context_takes_every_button_on_every_screen(state, tmp_path):
    # No book or comic open: every field a handler or the continuous step reads is there.
    for events in [[press(b), release(b)] for b in BUTTONS] + TRIGGERS:
        ctx = context.Context(None)
        ctx.library_root = str(tmp_path)
        ctx.open_folder(str(tmp_path))
        ctx.state = state
        switchyard.route_events(ctx, events, 1000)
        for k in range(4):
            switchyard.process_continuous_inputs(ctx, 1000 + 16 * k)


def _light(colour):
    r, g, b = colour
    return 0.2126 * r + 0.7152 * g + 0.0722 * b > 128


def test_each_reading_theme_pairs_with_a_library_theme_that_looks_alike():
    lib = constants.LIBRARY_THEMES
    for idx, theme in enumerate(constants.THEMES):
        paired = lib[idx % len(lib)]
        assert _light(theme["bg"]) == _light(paired["bg"]), (theme["name"], paired["name"])
        assert _light(theme["text"]) == _light(paired["text"]), (theme["name"], paired["name"])


# --- stored typography ------------------------------------------------------------------

GOOD = {"font_size": 24, "line_spacing": 1.6, "paragraph_spacing": 1.2, "word_spacing": 1.1,
        "margin_side": 40, "text_justify": False, "font_file": "DejaVuSans.ttf"}


@pytest.fixture
def settings_file(tmp_path, monkeypatch):
    import app_state
    monkeypatch.setattr(app_state, "ROOT_DIR", str(tmp_path))

    def write(value):
        os.makedirs(tmp_path / "data", exist_ok=True)
        with open(tmp_path / "data" / "settings.json", "w") as f:
            json.dump(value, f, allow_nan=True)
    return write


@pytest.mark.parametrize("field,bad", [
    ("font_file", True), ("font_file", 5), ("font_file", None),
    ("font_size", None), ("font_size", "x"), ("font_size", True), ("font_size", 24.5),
    ("line_spacing", None), ("line_spacing", "1.4"), ("line_spacing", math.nan), ("line_spacing", math.inf),
    ("paragraph_spacing", []), ("word_spacing", {}), ("margin_side", None), ("margin_side", -math.inf),
    ("text_justify", "no"), ("text_justify", 1),
])
def test_a_field_of_the_wrong_type_gives_its_default_and_keeps_the_rest(settings_file, field, bad):
    settings_file({"typography": dict(GOOD, **{field: bad}), "theme_idx": 2})
    got = storage.load_typography_settings()
    assert got == dict(GOOD, **{field: storage.DEFAULT_TYPOGRAPHY[field]})
    assert storage.load_setting("theme_idx") == 2


@pytest.mark.parametrize("stored", [[1, 2], "typography", {"typography": [GOOD]}, {"typography": None}])
def test_records_of_the_wrong_shape_give_the_defaults(settings_file, stored):
    settings_file(stored)
    assert storage.load_typography_settings() == storage.DEFAULT_TYPOGRAPHY
    assert storage.load_setting("theme_idx", 7) == 7


def test_a_book_opens_whatever_type_the_stored_fields_have(tmp_path, monkeypatch, ttf):
    pagewright = pytest.importorskip("pagewright")
    scratch_root(tmp_path, monkeypatch, (DEJAVU_SANS,))
    import app_state
    with open(os.path.join(app_state.ROOT_DIR, "data", "settings.json"), "w") as f:
        json.dump({"typography": {"font_size": "x", "line_spacing": None, "font_file": True,
                                  "margin_side": 50}}, f)
    path = make_epub(tmp_path / "b.epub", [("One", "<p>%s</p>" % ("words " * 300))])
    ctx = context.Context(None)
    try:
        assert pagewright.load_book(ctx, path)
        assert (ctx.current_font_size, ctx.line_spacing_mult, ctx.margin_side) == (28, 1.4, 50)
        assert ctx.reader_lines and ctx.current_font_file == "DejaVuSans.ttf"
    finally:
        from sdl2 import sdlttf
        for entry in ctx.font_cache.values():
            sdlttf.TTF_CloseFont(entry[0])
