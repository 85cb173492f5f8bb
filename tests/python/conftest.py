"""Shared fixtures: a scratch host root, SDL on the dummy video driver with a
software renderer, SDL_ttf with Debian's DejaVu fonts, temporary font folders."""
import os
import sys
import tempfile

# The host modules read their paths when first imported: point them at a scratch
# root before any test module imports them.
_ROOT = os.environ.get("QUILLBOX_ROOT") or tempfile.mkdtemp(prefix="quillbox-test-")
if os.environ.get("PYTEST_XDIST_WORKER"):
    # The processes of a parallel run keep their saves and caches apart.
    _ROOT = os.path.join(_ROOT, os.environ["PYTEST_XDIST_WORKER"])
    os.makedirs(_ROOT, exist_ok=True)
os.environ["QUILLBOX_ROOT"] = _ROOT
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

_HERE = os.path.dirname(os.path.abspath(__file__))
_PROJECT = os.path.dirname(os.path.dirname(_HERE))
STANDIN = os.path.join(_PROJECT, "standin")
MODULES = os.path.join(os.environ.get("QB_BUILD_DIR", os.path.join(_PROJECT, "build")), "modules")
for p in (STANDIN, MODULES):
    if p not in sys.path:
        sys.path.insert(0, p)

import shutil  # noqa: E402

import pytest  # noqa: E402

DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu"
DEJAVU_SANS = os.path.join(DEJAVU_DIR, "DejaVuSans.ttf")
DEJAVU_SERIF = os.path.join(DEJAVU_DIR, "DejaVuSerif.ttf")
DEJAVU_MONO = os.path.join(DEJAVU_DIR, "DejaVuSansMono.ttf")


@pytest.fixture(scope="session")
def host_root():
    return os.environ["QUILLBOX_ROOT"]


@pytest.fixture(scope="session")
def sdl_video():
    import sdl2
    if sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO | sdl2.SDL_INIT_EVENTS) != 0:
        pytest.fail("SDL_Init: %s" % sdl2.SDL_GetError())
    yield sdl2
    sdl2.SDL_Quit()


@pytest.fixture(scope="session")
def sdl_window(sdl_video):
    import sdl2
    import constants
    win = sdl2.SDL_CreateWindow(b"quillbox-test", 0, 0, constants.SCREEN_W, constants.SCREEN_H,
                                sdl2.SDL_WINDOW_HIDDEN)
    assert win, sdl2.SDL_GetError()
    yield win
    sdl2.SDL_DestroyWindow(win)


@pytest.fixture
def sdl_renderer(sdl_window):
    """A fresh software renderer for each test."""
    import sdl2
    ren = sdl2.SDL_CreateRenderer(sdl_window, -1, sdl2.SDL_RENDERER_SOFTWARE)
    assert ren, sdl2.SDL_GetError()
    yield ren
    sdl2.SDL_DestroyRenderer(ren)


@pytest.fixture(scope="session")
def ttf(sdl_video):
    from sdl2 import sdlttf
    if sdlttf.TTF_Init() != 0:
        pytest.fail("TTF_Init failed")
    yield sdlttf
    sdlttf.TTF_Quit()


@pytest.fixture
def open_font(ttf):
    """open_font(path=DEJAVU_SANS, size=20): an SDL_ttf font closed after the test."""
    opened = []

    def _open(path=DEJAVU_SANS, size=20):
        f = ttf.TTF_OpenFont(path.encode(), size)
        assert f, "TTF_OpenFont(%s)" % path
        opened.append(f)
        return f
    yield _open
    for f in opened:
        ttf.TTF_CloseFont(f)


@pytest.fixture
def font_dir(tmp_path):
    """make(dirname, {filename: source path or bytes}) -> folder under tmp_path."""
    def make(dirname, files):
        d = tmp_path / dirname
        d.mkdir(parents=True, exist_ok=True)
        for name, src in files.items():
            if isinstance(src, bytes):
                (d / name).write_bytes(src)
            else:
                shutil.copyfile(src, d / name)
        return d
    return make
