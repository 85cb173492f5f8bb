"""Loading modalkit with and without the SDL binding and its two parts, and with the
host's constants incomplete. Each load runs in a fresh interpreter, where a finder
on sys.meta_path makes the chosen imports fail the way a missing or broken package
would; the painters are then called over a real software renderer."""
import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("QB_BUILD_DIR", os.path.join(PROJECT, "build"))
STANDIN = os.path.join(PROJECT, "standin")
# The interpreter running the tests (an emulated one on a cross build).
PYTHON = sys.executable

CHILD = r'''
import importlib.abc, json, sys, types

cfg = json.loads(sys.argv[1])
out = {}
EXC = {"ImportError": ImportError, "ModuleNotFoundError": ModuleNotFoundError,
       "RuntimeError": RuntimeError, "OSError": OSError}

ren = rt = None
fonts = dict(font_small=None, font_medium=None, font_large=None, font_ui_medium=None)
counts = {"fill": 0, "text": 0}
if cfg["host"]:
    import sdl2, render
    assert sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO) == 0
    win = sdl2.SDL_CreateWindow(b"t", 0, 0, 1024, 768, sdl2.SDL_WINDOW_HIDDEN)
    sdlren = sdl2.SDL_CreateRenderer(win, -1, sdl2.SDL_RENDERER_SOFTWARE)
    render.init(sdlren)
    fonts = {n: getattr(render, n) for n in fonts}

class Renderer:
    def __init__(self):
        self.sdlrenderer = render.renderer.sdlrenderer if cfg["host"] else None
    def fill(self, rect, col):
        counts["fill"] += 1
        render.renderer.fill(rect, col)

def render_text(text, font, col):
    counts["text"] += 1
    return render.render_text(text, font, col)

if cfg["constants"] is not None:
    mod = types.ModuleType("constants")
    base = dict(APP_VERSION="1.0", LIBRARY_THEMES=[{}], SCREEN_H=768, SCREEN_W=1024, THEMES=[{}])
    for k in cfg["constants"]:
        setattr(mod, k, base[k])
    sys.modules["constants"] = mod

class Block(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path=None, target=None):
        if name in cfg["block"]:
            raise EXC[cfg["block"][name]]("blocked: " + name)
        return None

out["ext_before"] = "sdl2.ext" in sys.modules
hidden = {n: sys.modules.pop(n) for n in cfg["block"] if n in sys.modules}
sys.meta_path.insert(0, Block())
try:
    import modalkit
except BaseException as e:
    out["load"] = [type(e).__name__, str(e)]
    out["sdl2_imported"] = "sdl2" in sys.modules
    try:
        exec("from constants import APP_VERSION, LIBRARY_THEMES, SCREEN_H, SCREEN_W, THEMES", {})
        out["runtime"] = None
    except ImportError as r:
        out["runtime"] = [type(r).__name__, str(r)]
    print(json.dumps(out))
    sys.exit(0)
finally:
    sys.meta_path.pop(0)
    sys.modules.update(hidden)

out["load"] = None
g = vars(modalkit)
out["bound"] = [n for n in ("APP_VERSION", "LIBRARY_THEMES", "SCREEN_H", "SCREEN_W", "THEMES",
                            "sdl2", "sdlttf", "draw_format_filter_dialog", "draw_about_dialog",
                            "draw_quit_confirm_dialog", "draw_delete_confirm_dialog",
                            "draw_typography_popup", "draw_toast_notification") if n in g]
out["sdl2_is_binding"] = "sdl2" in g and g["sdl2"] is sys.modules.get("sdl2")

import constants
theme = constants.THEMES[0]
f = fonts
calls = {
    "toast_none": lambda r: modalkit.draw_toast_notification(r, "", 0, 0, f["font_small"], render_text),
    "toast": lambda r: modalkit.draw_toast_notification(r, "Saved", 0, 0, f["font_small"], render_text),
    "quit": lambda r: modalkit.draw_quit_confirm_dialog(r, theme, f["font_large"],
                                                        f["font_ui_medium"], render_text),
    "delete": lambda r: modalkit.draw_delete_confirm_dialog(r, theme, f["font_large"],
                                                            f["font_ui_medium"], render_text),
    "filter": lambda r: modalkit.draw_format_filter_dialog(
        r, 0, set(constants.ALL_FORMAT_IDS), 0, constants.ALL_FORMAT_IDS,
        [c for c in constants.FORMAT_CATEGORIES if c["id"] != "all"],
        f["font_medium"], f["font_small"], render_text),
    "about": lambda r: modalkit.draw_about_dialog(r, 0, f["font_medium"], f["font_large"],
                                                  f["font_small"], render_text),
    "typography": lambda r: modalkit.draw_typography_popup(
        r, theme, 28, 1.5, 1.0, 1.0, 20, 0, 2, f["font_ui_medium"], f["font_small"], render_text),
}
out["calls"] = {}
for name, call in calls.items():
    counts.update(fill=0, text=0)
    try:
        res = ["ok", call(Renderer())]
    except Exception as e:
        res = [type(e).__name__, str(e)] + ([e.name] if isinstance(e, NameError) else [])
    out["calls"][name] = res + [counts["fill"], counts["text"]]
print(json.dumps(out))
'''


def load(block=(), host=True, standin=True, constants=None):
    """Runs the child with the given imports failing; gives what it reports."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.join(BUILD, "modules")] + ([STANDIN] if standin else []))
    env.update(SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", PYTHONDONTWRITEBYTECODE="1")
    cfg = json.dumps({"block": dict(block), "host": host, "constants": constants})
    p = subprocess.run([PYTHON, "-c", CHILD, cfg], env=env, capture_output=True, text=True,
                       timeout=60, cwd="/")
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout.strip().splitlines()[-1])


CONSTANT_NAMES = ["APP_VERSION", "LIBRARY_THEMES", "SCREEN_H", "SCREEN_W", "THEMES"]
PAINTERS = ["draw_format_filter_dialog", "draw_about_dialog", "draw_quit_confirm_dialog",
            "draw_delete_confirm_dialog", "draw_typography_popup", "draw_toast_notification"]
NO_SDL2 = ["NameError", "name 'sdl2' is not defined", "sdl2", 0, 0]
NO_TTF = "NameError", "name 'sdlttf' is not defined", "sdlttf"
NO_EXT = "AttributeError", "module 'sdl2' has no attribute 'ext'"
# Neither uses sdl2.ext nor SDL_ttf: box, selection bar, divider; title, 4 rows, hint.
FILTER_OK = ["ok", None, 5, 1 + 2 * 4 + 1]
# Box and three dividers; 3 centred texts, 5 contact, support, 2 bank, thanks, hint.
ABOUT_OK = ["ok", None, 5, 13]


# Each call: [result kind, message or result, (NameError's name,) fills, renders].
@pytest.mark.parametrize("block,host,bound,calls", [
    # Without the binding every painter fails at its first use of sdl2, before anything
    # is drawn; a toast with nothing to show still answers "".
    ({"sdl2": "ModuleNotFoundError"}, False, [], {
        "toast_none": ["ok", "", 0, 0], "toast": NO_SDL2, "quit": NO_SDL2, "delete": NO_SDL2,
        "filter": NO_SDL2, "about": NO_SDL2, "typography": NO_SDL2}),
    ({"sdl2": "ImportError"}, False, [], {
        "toast_none": ["ok", "", 0, 0], "toast": NO_SDL2, "quit": NO_SDL2, "delete": NO_SDL2,
        "filter": NO_SDL2, "about": NO_SDL2, "typography": NO_SDL2}),
    # sdl2 stays bound when a part fails; a painter fails at its first use of the part.
    ({"sdl2.ext": "ModuleNotFoundError"}, True, ["sdl2"], {
        "toast_none": ["ok", "", 0, 0], "toast": [*NO_EXT, 0, 1],
        "quit": [*NO_TTF, 2, 0], "delete": [*NO_EXT, 0, 0],
        "filter": FILTER_OK, "about": ABOUT_OK,
        "typography": [*NO_TTF, 4, 0]}),
    ({"sdl2.sdlttf": "ImportError"}, True, ["sdl2"], {
        "toast_none": ["ok", "", 0, 0], "toast": ["ok", "Saved", 2, 1],
        "quit": [*NO_TTF, 2, 0], "delete": [*NO_TTF, 2, 0],
        "filter": FILTER_OK, "about": ABOUT_OK,
        "typography": [*NO_TTF, 4, 0]}),
    # All three parts: the whole module works.
    ({}, True, ["sdl2", "sdlttf"], {
        "toast_none": ["ok", "", 0, 0], "toast": ["ok", "Saved", 2, 1],
        "quit": ["ok", None, 8, 5], "delete": ["ok", None, 8, 5],
        "filter": FILTER_OK, "about": ABOUT_OK,
        "typography": ["ok", None, 4 + 8, 16]}),
])
def test_guarded_sdl_import(block, host, bound, calls):
    out = load(block, host=host)
    assert out["load"] is None
    assert not out["ext_before"]
    assert out["bound"] == CONSTANT_NAMES + bound + PAINTERS
    if bound:
        assert out["sdl2_is_binding"]
    assert out["calls"] == calls


@pytest.mark.parametrize("block", [
    {"sdl2": "RuntimeError"},
    {"sdl2.ext": "OSError"},
    {"sdl2.sdlttf": "RuntimeError"},     # what the binding raises when the library is missing
])
def test_other_errors_of_the_sdl_import_fail_the_load_as_themselves(block):
    (name, exc), = block.items()
    out = load(block, host=False)
    assert out["load"] == [exc, "blocked: " + name]


@pytest.mark.parametrize("present,standin,first_missing", [
    (CONSTANT_NAMES[:-1], True, "THEMES"),
    (["APP_VERSION", "SCREEN_H", "THEMES"], True, "LIBRARY_THEMES"),   # the first in import order
    ([], True, "APP_VERSION"),
    (None, False, None),                                              # no constants module at all
])
def test_constants_import_is_not_guarded(present, standin, first_missing):
    out = load(host=False, standin=standin, constants=present)
    # The runtime's own error for the same import statement, word for word.
    assert out["load"] == out["runtime"]
    if first_missing:
        assert out["load"][0] == "ImportError"
        assert out["load"][1].startswith("cannot import name '%s' from 'constants'" % first_missing)
    else:
        assert out["load"] == ["ModuleNotFoundError", "No module named 'constants'"]
    assert not out["sdl2_imported"]   # the load stopped before the SDL import
