"""The reference host while its records cannot be written, through its real loop on
the dummy video driver. Quitting: the host says so in one line, closes the open
book (the comic's page textures released) and quits. Reading on: the same kind of
line is said and shown in the window as a toast, and the screen stays. The save
folder is made unwritable by putting a file where it should be, which stops a
write as root too."""
import json
import shutil

import pytest

pytest.importorskip("switchyard")

import constants  # noqa: E402
from comicfixtures import make_cbz  # noqa: E402
from conftest import DEJAVU_SANS  # noqa: E402
from hostapp_util import run_script  # noqa: E402
from pagewright_book_util import make_epub  # noqa: E402

# Shared by both drivers: open `name` from the library, tap keys, and put a file
# where the save folder should be.
OPENING = r"""
def open_book(a, name):
    ctx = a.ctx
    for _ in range(3):
        a.frame()
    ctx.sel_index = [it["name"] for it in ctx.get_list_items()].index(name)
    press_keys(a, ["Return"])
    for _ in range(5):
        a.frame()
    return ctx


def press_keys(a, keys):
    for key in keys:
        for down in (True, False):
            tour.push_key(key, down)
            a.frame()


def break_save_folder():
    data = os.path.join(app_state.ROOT_DIR, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(app_state.ROOT_DIR, exist_ok=True)
    with open(data, "w") as f:
        f.write("not a folder")
"""

DRIVER = r"""import json, os, shutil, sys
import app_state, constants
from hostapp import app as host, ledger, tour
""" + OPENING + r"""

library, name, quit_by = sys.argv[1:4]
led = ledger.Ledger().install()
a = host.HostApp(library, hidden=True, keyboard_pad=True).start()
out = {}
try:
    ctx = open_book(a, name)
    out["opened"] = ctx.state
    out["textures_open"] = len(ctx.comic_page_textures)
    break_save_folder()
    keys = ["Escape"] if quit_by == "escape" else ["P", "Return"]
    press_keys(a, keys)
    frames = 0
    while ctx.running and frames < 20:
        a.frame()
        frames += 1
    out.update(running=ctx.running, messages=a.messages, textures_left=len(ctx.comic_page_textures),
               loaded=bool(ctx.loaded_comic_texture))
finally:
    a.shutdown()
    led.uninstall()
res = led.report()
out["alive"] = (res["textures_alive"], res["surfaces_alive"], res["errors"])
print(json.dumps(out))
"""


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    root = tmp_path_factory.mktemp("failing")
    lib = root / "Library"
    lib.mkdir()
    make_cbz(lib / "comic.cbz", [(300, 400), (300, 400), (300, 400)])
    make_epub(lib / "book.epub", [("One", "<p>%s</p>" % ("words " * 500))])
    fonts = root / "System" / "fonts"
    fonts.mkdir(parents=True)
    shutil.copyfile(DEJAVU_SANS, fonts / "DejaVuSans.ttf")
    return root


@pytest.mark.parametrize("name,state,quit_by", [
    ("comic.cbz", constants.STATE_COMIC_READER, "escape"),
    ("comic.cbz", constants.STATE_COMIC_READER, "confirm"),
    ("book.epub", constants.STATE_READER, "escape"),
    ("book.epub", constants.STATE_READER, "confirm"),
])
def test_quit_with_the_save_folder_unwritable(root, tmp_path, name, state, quit_by):
    proc, out = run_script(DRIVER, [root / "Library", name, quit_by], tmp_path / "state", root / "System")
    assert out["opened"] == state
    if state == constants.STATE_COMIC_READER:
        assert out["textures_open"] > 0
    assert out["running"] is False
    # Closed by the quit itself, before the host shuts down.
    assert (out["textures_left"], out["loaded"]) == (0, False)
    assert out["alive"] == [0, 0, []]
    assert len(out["messages"]) == 1 and "position was not saved" in out["messages"][0]
    said = [line for line in proc.stderr.splitlines() if line.startswith("quillbox:")]
    assert said == ["quillbox: " + out["messages"][0]]
    assert "Traceback" not in proc.stderr


# Opens `name`, makes the save folder unwritable, presses `keys` one after the other
# and runs a few frames more.
READ_ON_DRIVER = r"""
import json, os, shutil, sys
import app_state
from hostapp import app as host, tour
""" + OPENING + r"""

library, name, keys = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
a = host.HostApp(library, hidden=True, keyboard_pad=True).start()
out = {}
try:
    ctx = open_book(a, name)
    out["opened"] = ctx.state
    break_save_folder()
    draws = a.draws
    press_keys(a, keys)
    for _ in range(3):
        a.frame()
    out.update(state=ctx.state, running=ctx.running, messages=a.messages, toast=ctx.toast_message,
               toasts=ctx.toasts, popup=ctx.show_typography_popup, drawn=a.draws > draws)
finally:
    a.shutdown()
print(json.dumps(out))
"""


@pytest.mark.parametrize("name,state,keys,popup", [
    ("book.epub", constants.STATE_READER, ["Tab"], False),       # SELECT: back to the library
    ("book.epub", constants.STATE_READER, ["3", "3"], True),     # R2 opens, R2 saves the typography
    ("comic.cbz", constants.STATE_COMIC_READER, ["Tab"], False),
], ids=["book-select", "book-typography-save", "comic-select"])
def test_a_record_not_saved_while_reading_on_is_shown_in_the_window(root, tmp_path, name, state, keys, popup):
    proc, out = run_script(READ_ON_DRIVER, [root / "Library", name, json.dumps(keys)], tmp_path / "state",
                           root / "System")
    assert out["opened"] == state
    # The failing write stopped the step: the screen is still the one read.
    assert (out["state"], out["running"], out["popup"]) == (state, True, popup)
    assert len(out["messages"]) == 1
    line = out["messages"][0]
    assert line.startswith("a record was not saved: ") and str(tmp_path / "state" / "data") in line
    assert out["toast"] == line and out["toasts"][-1] == line and out["drawn"]
    said = [l for l in proc.stderr.splitlines() if l.startswith("quillbox:")]
    assert said == ["quillbox: " + line]
    assert "Traceback" not in proc.stderr
