"""The reference host run as a user runs it: a scripted tour of real SDL events
through the router on the sample library, headless and in a real window under
Xvfb, with a screenshot of every step read back."""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import types

import pytest

pytest.importorskip("switchyard")

import sdl2  # noqa: E402
from sdl2 import sdlimage  # noqa: E402

import constants  # noqa: E402
from conftest import MODULES, STANDIN  # noqa: E402


@pytest.fixture(scope="module")
def sample_root(tmp_path_factory):
    from hostapp import sample
    root = tmp_path_factory.mktemp("sample")
    sample.prepare(str(root))
    return root


def run_host(root, tour, tmp_path, display=None, timeout=60, name=None):
    name = name or tour
    shots = tmp_path / ("shots-" + name)
    report = tmp_path / ("report-%s.json" % name)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "QUILLBOX_ROOT", "QUILLBOX_APP_DIR")}
    env["PYTHONPATH"] = os.pathsep.join([MODULES, STANDIN])
    if display:
        env["DISPLAY"] = display
        env["SDL_VIDEODRIVER"] = "x11"
    proc = subprocess.run([sys.executable, "-m", "hostapp", "--root", str(root), "--tour", tour,
                           "--shots", str(shots), "--report", str(report), "--track-resources"],
                          env=env, cwd=str(tmp_path), capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    with open(report, encoding="utf-8") as f:
        return json.load(f), proc.stdout


def picture(path):
    """(width, height, number of distinct colours on a 32 x 24 grid) of a PNG."""
    surf = sdlimage.IMG_Load(str(path).encode())
    assert surf, "%s: %s" % (path, sdlimage.IMG_GetError())
    try:
        conv = sdl2.SDL_ConvertSurfaceFormat(surf, sdl2.SDL_PIXELFORMAT_ABGR8888, 0)
        s = conv.contents
        px = ctypes.cast(s.pixels, ctypes.POINTER(ctypes.c_uint32))
        colours = {px[(s.h * j // 24) * (s.pitch // 4) + s.w * i // 32] for j in range(24) for i in range(32)}
        size = (s.w, s.h)
        sdl2.SDL_FreeSurface(conv)
    finally:
        sdl2.SDL_FreeSurface(surf)
    return size[0], size[1], len(colours)


def assert_clean(report):
    res = report["resources"]
    assert res["textures_made"] > 0 and res["surfaces_made"] > 0
    assert (res["textures_alive"], res["surfaces_alive"], res["errors"]) == (0, 0, []), res


def assert_shots(report, names):
    assert [s["name"] for s in report["steps"]] == names
    for step in report["steps"]:
        w, h, colours = picture(step["shot"])
        assert (w, h) == (constants.SCREEN_W, constants.SCREEN_H), step["shot"]
        assert colours >= 6, "%s looks blank (%d colours)" % (step["shot"], colours)


DEMO_STEPS = ["library", "book-opened", "page-forward", "page-back", "table-of-contents", "chapter",
              "chapter-page-two", "typography-popup", "font-size-changed", "typography-saved",
              "comic-opened", "comic-zoomed", "webtoon", "webtoon-scrolled", "quit-confirmation"]


# A user's own state under the root, which a tour leaves alone.
OWN_SETTINGS = {"typography": {"font_size": 40, "line_spacing": 1.2, "paragraph_spacing": 1.0,
                               "word_spacing": 1.0, "margin_side": 10, "text_justify": False,
                               "font_file": ""}, "theme_idx": 1}
FONTS_LINE = "no reading font under %s: the DejaVu fonts are put in %s"


def own_root(sample_root, root, books):
    """A root of one's own: a library holding `books` of the sample, settings of its
    own, no application folder and so no fonts."""
    (root / "Library").mkdir(parents=True)
    for name in books:
        shutil.copyfile(sample_root / "Library" / name, root / "Library" / name)
    (root / "data").mkdir()
    (root / "data" / "settings.json").write_text(json.dumps(OWN_SETTINGS))
    return root


@pytest.fixture(scope="module")
def demo_runs(sample_root, tmp_path_factory):
    """The demo tour, the reopen tour after it and the demo tour again, headless, on
    a root of one's own holding the two sample books."""
    from hostapp import sample
    tmp = tmp_path_factory.mktemp("tours")
    root = own_root(sample_root, tmp / "root", [sample.BOOK_NAME, sample.COMIC_NAME])
    first = run_host(root, "demo", tmp)
    reopen = run_host(root, "reopen", tmp)
    second = run_host(root, "demo", tmp, name="demo-again")
    return types.SimpleNamespace(root=root, tmp=tmp, first=first, reopen=reopen, second=second)


def test_tour_headless_every_step_shown_and_the_position_survives_a_restart(demo_runs):
    tmp_path = demo_runs.tmp
    report, out = demo_runs.first
    assert report["video_driver"] == "dummy"
    assert "Keyboard controller:" in out and str(tmp_path / "shots-demo") in out
    assert_shots(report, DEMO_STEPS)
    assert_clean(report)
    s = {step["name"]: step for step in report["steps"]}
    opened, fwd, back = s["book-opened"], s["page-forward"], s["page-back"]
    assert opened["state"] == constants.STATE_READER and opened["file"] == "live-manual.epub"
    assert (fwd["chapter"], back["chapter"]) == (opened["chapter"],) * 2
    assert fwd["line"] > opened["line"] and back["line"] == opened["line"]
    assert s["table-of-contents"]["state"] == constants.STATE_TOC
    chapter, page_two = s["chapter"], s["chapter-page-two"]
    assert (chapter["state"], chapter["chapter"], chapter["line"]) == (constants.STATE_READER, 4, 0)
    assert page_two["chapter"] == 4 and page_two["line"] > 0
    assert s["typography-popup"]["popup"] and not page_two["popup"]
    assert s["font-size-changed"]["font_size"] == opened["font_size"] + 4
    left = s["typography-saved"]
    assert not left["popup"] and left["font_size"] == opened["font_size"] + 4
    comic = s["comic-opened"]
    assert (comic["state"], comic["file"], comic["mode"], comic["zoom"]) == (
        constants.STATE_COMIC_READER, "Debian artwork.cbz", 0, -1.0)
    assert s["comic-zoomed"]["zoom"] > 1.0
    assert (s["webtoon"]["mode"], s["webtoon"]["zoom"]) == (1, 1.0)
    assert s["webtoon-scrolled"]["scroll_y"] > s["webtoon"]["scroll_y"]
    assert s["quit-confirmation"]["state"] == constants.STATE_QUIT_CONFIRM

    again, _ = demo_runs.reopen
    assert_shots(again, ["book-reopened"])
    assert_clean(again)
    back_in = again["steps"][0]
    for key in ("state", "file", "chapter", "line", "first_text", "font_size"):
        assert back_in[key] == left[key], key


def test_a_root_of_ones_own_gets_the_fonts_and_keeps_its_own_state(demo_runs):
    root = demo_runs.root
    fonts = root / "System" / "fonts"
    first_out, again_out = demo_runs.first[1], demo_runs.second[1]
    assert FONTS_LINE % (root, fonts) in first_out.splitlines()
    assert "no reading font" not in again_out
    assert "DejaVuSans.ttf" in os.listdir(fonts)
    # The tours read and wrote state of their own: the root's own is as it was.
    assert json.loads((root / "data" / "settings.json").read_text()) == OWN_SETTINGS
    assert os.listdir(root / "data") == ["settings.json"]
    opened = {s["name"]: s for s in demo_runs.first[0]["steps"]}["book-opened"]
    assert opened["font_size"] == 28


def test_two_tours_give_the_same_screenshots(demo_runs):
    first, second = demo_runs.first[0]["steps"], demo_runs.second[0]["steps"]
    assert [s["name"] for s in first] == [s["name"] for s in second] == DEMO_STEPS
    for a, b in zip(first, second):
        assert a["shot"] != b["shot"]
        with open(a["shot"], "rb") as fa, open(b["shot"], "rb") as fb:
            assert fa.read() == fb.read(), "%s differs from %s" % (a["shot"], b["shot"])


def test_an_epub_opens_as_text_on_a_root_with_only_its_library(sample_root, tmp_path):
    from hostapp import sample
    root = tmp_path / "root"
    (root / "Library").mkdir(parents=True)
    shutil.copyfile(sample_root / "Library" / sample.BOOK_NAME, root / "Library" / sample.BOOK_NAME)
    report, out = run_host(root, "reopen", tmp_path)
    assert FONTS_LINE % (root, root / "System" / "fonts") in out.splitlines()
    step = report["steps"][0]
    assert (step["state"], step["file"], step["chapter"], step["line"]) == (
        constants.STATE_READER, sample.BOOK_NAME, 0, 0)
    assert isinstance(step["first_text"], str) and step["first_text"].strip()
    assert_clean(report)


def test_window_under_xvfb(sample_root, tmp_path):
    xvfb = shutil.which("Xvfb")
    assert xvfb, "Xvfb is missing (Debian package xvfb)"
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    try:
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        assert number, "Xvfb gave no display number"
        root = tmp_path / "root"
        shutil.copytree(sample_root, root)
        report, _ = run_host(root, "window", tmp_path, display=":" + number)
    finally:
        server.terminate()
        server.wait(10)
    assert report["video_driver"] == "x11"
    assert_shots(report, ["library", "book-opened"])
    assert report["steps"][1]["state"] == constants.STATE_READER
    assert_clean(report)
