"""The keyboard controller through the host's real loop (SDL's event queue, the
virtual controller, route_events, process_continuous_inputs) on the dummy video
driver: every tap is one list move or one page turn however short it is, and a
held key still repeats."""
import json
import shutil

import pytest

pytest.importorskip("switchyard")

import constants  # noqa: E402
from conftest import DEJAVU_SANS  # noqa: E402
from hostapp_util import run_script  # noqa: E402
from pagewright_book_util import make_epub  # noqa: E402

# Runs in a process of its own (the host starts and stops SDL): each run sets its
# screen up, then pushes the keys of each frame into SDL's queue and lets one frame
# of the host run; it prints (state, selection, chapter, first line) after each frame.
DRIVER = r"""
import json, sys
import constants
from hostapp import app as host, tour

library, plan = sys.argv[1], json.loads(sys.argv[2])
a = host.HostApp(library, hidden=True, keyboard_pad=True).start()
out = {}
try:
    ctx = a.ctx
    for _ in range(3):          # the virtual controller is plugged in
        a.frame()
    for name, screen, frames in plan:
        ctx.state = constants.STATE_BROWSE
        ctx.open_folder(library)
        if screen == "book":
            for down in (True, False):
                tour.push_key("Return", down)
                a.frame()
            if ctx.state != constants.STATE_READER:
                raise SystemExit("the book did not open: state %r" % ctx.state)
            ctx.reader_scroll_y = 0
        seen = []
        for keys in frames:
            for key, down in keys:
                tour.push_key(key, down)
            a.frame()
            seen.append([ctx.state, ctx.sel_index, ctx.current_ch_idx, ctx.reader_scroll_y])
        for _ in range(2):
            a.frame()
        out[name] = seen
finally:
    a.shutdown()
print(json.dumps(out))
"""

TAPS = 5


def taps(key, pattern, n=TAPS):
    """The frames of n taps of `key`: "held" keeps each press down for three frames,
    "no-hold" lets go on the next frame, "same-frame" presses and lets go within one
    frame, "one-frame" puts all n taps into a single frame."""
    press, release = [key, True], [key, False]
    if pattern == "held":
        return [[press], [], [], [release], []] * n
    if pattern == "no-hold":
        return [[press], [release]] * n
    if pattern == "same-frame":
        return [[press, release]] * n
    if pattern == "one-frame":
        return [[press, release] * n]
    raise ValueError(pattern)


@pytest.fixture(scope="module")
def library(tmp_path_factory):
    root = tmp_path_factory.mktemp("keys")
    lib = root / "Library"
    lib.mkdir()
    words = " ".join("word%d" % (i % 50) for i in range(12000))
    make_epub(lib / "0000 long.epub", [("Long", "<p>%s</p>" % words)])
    for i in range(40):
        (lib / ("book%02d.epub" % i)).write_bytes(b"")
    fonts = root / "System" / "fonts"
    fonts.mkdir(parents=True)
    shutil.copyfile(DEJAVU_SANS, fonts / "DejaVuSans.ttf")
    return root


def drive(root, plan):
    _, out = run_script(DRIVER, [root / "Library", json.dumps(plan)], root / "state", root / "System")
    return out


PATTERNS = ["held", "no-hold", "same-frame", "one-frame"]


@pytest.fixture(scope="module")
def runs(library):
    plan = [("list-" + p, "list", taps("Down", p)) for p in PATTERNS]
    plan += [("page-" + p, "book", taps("E", p)) for p in PATTERNS]
    plan += [("page-two-keys", "book", [[["E", True]], [["PageDown", True]], [["E", False]],
                                        [["PageDown", False]], [["PageDown", True], ["PageDown", False]]])]
    plan += [("list-hold", "list", [[["Down", True]]] + [[]] * 60 + [[["Down", False]]] + [[]] * 10)]
    return drive(library, plan)


def positions(seen):
    """The distinct reading positions passed through, in order."""
    out = []
    for state, _, ch, line in seen:
        assert state == constants.STATE_READER
        if not out or out[-1] != (ch, line):
            out.append((ch, line))
    return out


@pytest.mark.parametrize("pattern", PATTERNS)
def test_every_tap_moves_the_list_once(runs, pattern):
    seen = runs["list-" + pattern]
    assert all(s[0] == constants.STATE_BROWSE for s in seen)
    assert seen[-1][1] == TAPS
    # Never more than one step per tap on the way.
    assert sorted(s[1] for s in seen) == [s[1] for s in seen]


@pytest.mark.parametrize("pattern", PATTERNS)
def test_every_tap_turns_one_page(runs, pattern):
    reference = positions(runs["page-held"])
    assert len(reference) == TAPS and reference[0] != (0, 0)
    passed = positions(runs["page-" + pattern])
    if pattern == "one-frame":
        assert passed == reference[-1:]
    else:
        assert passed == reference


def test_a_held_key_still_repeats(runs):
    sel = [s[1] for s in runs["list-hold"]]
    assert sel[0] == 1                  # the press itself
    assert sel[-11] > 3                 # then the repeats while it is held
    assert sel[-10:] == [sel[-11]] * 10  # and none once it is let go


def test_two_keys_of_one_button_press_it_once_until_both_are_let_go(runs):
    reference = positions(runs["page-held"])
    assert positions(runs["page-two-keys"]) == reference[:2]
