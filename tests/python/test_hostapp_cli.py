"""The reference host's command line and its printed key map. A run that cannot go
on says why in one line and makes nothing; the key map says what the router does
with each key."""
import os
import subprocess
import sys

import pytest

from conftest import MODULES, STANDIN
from hostapp import keyboard


def files_under(folder):
    return sorted(os.path.join(d, n) for d, dirs, names in os.walk(folder) for n in dirs + names)


# (case, where the root is, the arguments after it, a display, the line said)
FAILING_RUNS = [
    ("file", "root", [], None, "root {root} is not a folder"),
    ("file-prepare", "root", ["--prepare"], None, "root {root} is not a folder"),
    ("file-tour", "root", ["--tour", "demo"], None, "root {root} is not a folder"),
    ("file-prepare-display", "root", ["--prepare"], ":99", "root {root} is not a folder"),
    ("under-a-file", "root/sub", [], None, "root {root} is not a folder"),
    ("missing", "missing", [], None, "no library at {root}/Library (run with --prepare)"),
    ("missing-reopen", "missing", ["--tour", "reopen"], None, "no library at {root}/Library (run with --prepare)"),
    ("missing-library", "missing", ["--prepare", "--library", "{tmp}/books"], None,
     "no library at {tmp}/books (run with --prepare)"),
    ("missing-bad-tour", "missing", ["--tour", "nowhere"], None,
     "no tour called 'nowhere' (demo, reopen, window)"),
]


@pytest.mark.parametrize("where,args,display,said", [pytest.param(*c[1:], id=c[0]) for c in FAILING_RUNS])
def test_a_run_that_cannot_go_on_says_why_in_one_line_and_makes_nothing(tmp_path, where, args, display, said):
    (tmp_path / "root").write_text("a file, not a folder")
    before = files_under(tmp_path)
    root = str(tmp_path / where)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "QUILLBOX_ROOT", "QUILLBOX_APP_DIR")}
    env["PYTHONPATH"] = os.pathsep.join([MODULES, STANDIN])
    if display:
        env["DISPLAY"] = display   # no server: the run must end before SDL starts
    args = [a.format(tmp=tmp_path) for a in args]
    proc = subprocess.run([sys.executable, "-m", "hostapp", "--root", root] + args, env=env, cwd=str(tmp_path),
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode != 0
    assert proc.stderr.splitlines() == [said.format(root=root, tmp=tmp_path)] and proc.stdout == ""
    assert files_under(tmp_path) == before


def key_map():
    """{key: {column: text}} of the printed map, cut at its header's columns."""
    lines = keyboard.mapping_text().splitlines()
    header = lines[1]
    names = ["key", "button", "library", "text reader", "comic reader"]
    starts = [header.index(n) for n in names] + [None]
    rows = {}
    for line in lines[2:]:
        if line.startswith("  ") and not line.startswith("   ") and len(line) > starts[1]:
            cells = [line[starts[i]:starts[i + 1]].strip() for i in range(len(names))]
            rows[cells[0]] = dict(zip(names, cells))
    return rows


@pytest.mark.parametrize("key,column,words", [
    ("Return / Enter", "button", "A"),
    ("Return / Enter", "library", "open"),
    ("Return / Enter", "text reader", "HUD"),
    ("Backspace", "button", "B"),
    ("Backspace", "library", "list / grid"),
    ("Backspace", "text reader", "word cursor"),
    ("Backspace", "comic reader", "zoom out"),
    ("Tab", "button", "SELECT"),
    ("Tab", "library", "about"),
    ("Tab", "text reader", "back to the library"),
    ("Tab", "comic reader", "back to the library"),
    ("X", "comic reader", "zoom in"),
    ("Y", "library", "favourite"),
    ("Q / PageUp", "library", "flashcards"),
    ("1", "text reader", "table of contents"),
    ("1", "comic reader", "page select"),
    ("3", "text reader", "typography"),
    ("C", "text reader", "word cursor"),
    ("I J K L", "comic reader", "zoom"),
])
def test_the_key_map_says_what_each_key_does(key, column, words):
    assert words in key_map()[key][column]


def test_the_key_map_fits_a_terminal():
    text = keyboard.mapping_text()
    assert text.startswith("Keyboard controller:\n")
    assert max(len(line) for line in text.splitlines()) < 100
