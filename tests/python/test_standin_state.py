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
from pagewright_book_util import make_epub, paragraphs, scratch_root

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


# --- stored records that must not hold a book shut ---------------------------------------

DEEP = "[" * 100000 + "]" * 100000
# The typography scratch_root stores, which a case changes field by field.
STORED = {"font_size": 20, "line_spacing": 1.5, "paragraph_spacing": 1.0, "word_spacing": 1.0,
          "margin_side": 20, "text_justify": True, "font_file": ""}
ON_CTX = {"font_size": "current_font_size", "line_spacing": "line_spacing_mult",
          "paragraph_spacing": "paragraph_spacing_mult", "word_spacing": "word_spacing_mult",
          "margin_side": "margin_side"}
LAST = "last page of the first chapter"


# (case, the typography stored or the file's text, the book's save or the file's text,
# what load_typography_settings gives beyond STORED, where the book opens)
RECORDS = [
    # A position field of another kind is left out: the engine's default applies.
    ("line-text", {}, {"scroll_y": "x", "current_ch_idx": 1}, {}, (1, 0)),
    ("line-null", {}, {"scroll_y": None, "current_ch_idx": 1}, {}, (1, 0)),
    ("line-fraction", {}, {"scroll_y": 1.5, "current_ch_idx": 1}, {}, (1, 0)),
    ("line-bool", {}, {"scroll_y": True, "current_ch_idx": 1}, {}, (1, 0)),
    ("chapter-text", {}, {"scroll_y": 37, "current_ch_idx": "x"}, {}, (0, 37)),
    ("chapter-null", {}, {"scroll_y": 37, "current_ch_idx": None}, {}, (0, 37)),
    ("chapter-fraction", {}, {"scroll_y": 37, "current_ch_idx": 1.5}, {}, (0, 37)),
    ("chapter-bool", {}, {"scroll_y": 37, "current_ch_idx": True}, {}, (0, 37)),
    # Nested too deep to decode: no record.
    ("settings-deep", DEEP, {"scroll_y": 37, "current_ch_idx": 1}, dict(storage.DEFAULT_TYPOGRAPHY), (1, 37)),
    ("saves-deep", {}, DEEP, {}, (0, 0)),
    # Typography outside the popup's ranges gives the bound passed.
    ("size-65536", {"font_size": 65536}, None, {"font_size": 60}, (0, 0)),
    ("size-1e8", {"font_size": 10 ** 8}, None, {"font_size": 60}, (0, 0)),
    ("size-0", {"font_size": 0}, None, {"font_size": 18}, (0, 0)),
    ("size-negative", {"font_size": -5}, None, {"font_size": 18}, (0, 0)),
    ("paragraph-1e18", {"paragraph_spacing": 1e18}, None, {"paragraph_spacing": 3.0}, (0, 0)),
    ("line-spacing-0", {"line_spacing": 0}, None, {"line_spacing": 1.0}, (0, 0)),
    ("spacings-out", {"line_spacing": 9.5, "word_spacing": 0.1}, None,
     {"line_spacing": 2.2, "word_spacing": 0.8}, (0, 0)),
    ("word-spacing-40", {"word_spacing": 40}, None, {"word_spacing": 2.5}, (0, 0)),
    ("margin-0", {"margin_side": 0}, None, {"margin_side": 10}, (0, 0)),
    ("margin-5000", {"margin_side": 5000.5}, None, {"margin_side": 60}, (0, 0)),
    # What stays as stored; the engine itself bounds a position past the end.
    ("in-range", {"font_size": 21, "line_spacing": 1.45, "margin_side": 12.5}, None,
     {"font_size": 21, "line_spacing": 1.45, "margin_side": 12.5}, (0, 0)),
    ("position", {}, {"scroll_y": 37, "current_ch_idx": 1}, {}, (1, 37)),
    ("line-past-the-end", {}, {"scroll_y": 10 ** 9, "current_ch_idx": 0}, {}, LAST),
    ("line-negative", {}, {"scroll_y": -5, "current_ch_idx": 2}, {}, (2, 0)),
    ("chapter-past-the-end", {}, {"scroll_y": 37, "current_ch_idx": 99}, {}, (0, 37)),
]


@pytest.mark.parametrize("settings,save,typography,opened", [pytest.param(*c[1:], id=c[0]) for c in RECORDS])
def test_no_stored_record_holds_a_book_shut(tmp_path, monkeypatch, ttf, settings, save, typography, opened):
    pagewright = pytest.importorskip("pagewright")
    root = scratch_root(tmp_path, monkeypatch, (DEJAVU_SANS,))
    path = make_epub(tmp_path / "b.epub", [("Ch%d" % i, paragraphs(40, 30, seed=i)) for i in range(3)])
    data = root / "data"
    if isinstance(settings, str):
        (data / "settings.json").write_text(settings)
    else:
        (data / "settings.json").write_text(json.dumps({"typography": dict(STORED, **settings)}))
    others = {"font_size": 20, "reader_mode": "text", "time": 1.0}
    if isinstance(save, str):
        (data / "saves.json").write_text(save)
    elif save is not None:
        (data / "saves.json").write_text(json.dumps({path: dict(others, **save)}))

    want = dict(STORED, **typography)
    got = storage.load_typography_settings()
    assert got == want and all(type(got[k]) is type(want[k]) for k in want)
    rec = storage.load_save(path)
    assert all(type(rec.get(k, 0)) is int for k in ("scroll_y", "current_ch_idx"))
    if isinstance(save, dict):
        assert {k: rec[k] for k in others} == others

    ctx = context.Context(None)
    try:
        assert pagewright.load_book(ctx, path)
        for key, field in ON_CTX.items():
            if key in typography:
                # The engine takes the margin in whole pixels.
                value = int(typography[key]) if key == "margin_side" else typography[key]
                assert getattr(ctx, field) == value, key
        if opened == LAST:
            opened = (0, len(ctx.reader_lines) - ctx.lines_per_page)
        assert (ctx.current_ch_idx, ctx.reader_scroll_y) == opened
        seen = [opened]
        for dx, dy in ((1, 0), (1, 0), (-1, 0), (0, 1), (0, -1), (-1, 0)):
            pagewright.handle_reader_direction(ctx, dx, dy)
            seen.append((ctx.current_ch_idx, ctx.reader_scroll_y))
        assert seen[1] != seen[0] and seen[3] != seen[2]
        assert all(type(c) is int and type(y) is int for c, y in seen)
        pagewright.save_current_reader_state(ctx)
        rec = storage.load_save(path)
        assert (rec["current_ch_idx"], rec["scroll_y"]) == seen[-1]
    finally:
        from sdl2 import sdlttf
        for entry in ctx.font_cache.values():
            sdlttf.TTF_CloseFont(entry[0])
