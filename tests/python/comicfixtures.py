"""Helpers for comic tests: real CBZ files of PNG pages drawn with SDL, and a ledger
that counts every surface and texture made and released through the SDL binding.

    from comicfixtures import make_cbz, SDLLedger

make_cbz(path, [(w, h), ...]) writes a zip of PNG pages (page names "p001.png" ...
unless given as (name, w, h)). SDLLedger wraps the binding of one or more modules
(`panelworks.sdl2`, `comics.sdl2`, `comics.sdlimage`) so a test can check that every
texture and surface was released exactly once."""
import ctypes
import os
import threading
import zipfile

import sdl2
from sdl2 import sdlimage

_png_cache = {}


def page_png(w, h, shade=0):
    """PNG bytes of a w x h page: a coloured field with a darker band at the top, so
    scaled pages still show where they start."""
    key = (w, h, shade)
    if key in _png_cache:
        return _png_cache[key]
    surf = sdl2.SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, sdl2.SDL_PIXELFORMAT_ABGR8888)
    assert surf, sdl2.SDL_GetError()
    try:
        fmt = surf.contents.format
        r, g, b = (40 + 37 * shade) % 256, (90 + 53 * shade) % 256, (150 + 71 * shade) % 256
        sdl2.SDL_FillRect(surf, None, sdl2.SDL_MapRGB(fmt, r, g, b))
        band = sdl2.SDL_Rect(0, 0, w, max(1, h // 10))
        sdl2.SDL_FillRect(surf, band, sdl2.SDL_MapRGB(fmt, r // 3, g // 3, b // 3))
        path = os.path.join(_tmpdir(), "page-%d-%d-%d.png" % key)
        assert sdlimage.IMG_SavePNG(surf, path.encode()) == 0, sdl2.SDL_GetError()
    finally:
        sdl2.SDL_FreeSurface(surf)
    with open(path, "rb") as f:
        data = f.read()
    _png_cache[key] = data
    return data


_tmp = []


def _tmpdir():
    if not _tmp:
        import tempfile
        _tmp.append(tempfile.mkdtemp(prefix="comic-pages-"))
    return _tmp[0]


def make_cbz(path, pages, extra=None):
    """A CBZ at `path` with one PNG per entry of `pages` ((w, h) or (name, w, h)), plus
    any `extra` {name: bytes} entries (non-image files, folders' files)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as zf:
        for i, spec in enumerate(pages):
            if len(spec) == 3:
                name, w, h = spec
            else:
                (w, h), name = spec, "p%03d.png" % (i + 1)
            zf.writestr(name, page_png(w, h, i))
        for name, data in (extra or {}).items():
            zf.writestr(name, data)
    return str(path)


def address(p):
    """The numeric address of an SDL handle (0 for a null one)."""
    return ctypes.cast(p, ctypes.c_void_p).value or 0


class SDLLedger:
    """Counts surfaces and textures made and released through the SDL binding.

    An instance stands in for the module `sdl2` (and, through .image, for
    `sdl2.sdlimage`): tracked functions record the handle, everything else passes
    through to the real binding."""

    def __init__(self, sdl=sdl2, image=sdlimage):
        self._sdl = sdl
        self._lock = threading.Lock()
        self.surfaces = {}   # address -> where it came from, alive only
        self.textures = {}
        self.created_textures = 0
        self.destroyed_textures = 0
        self.created_surfaces = 0
        self.freed_surfaces = 0
        self.errors = []     # double frees, frees of unknown handles
        self.image = _ImageProxy(self, image)

    def __getattr__(self, name):
        return getattr(self._sdl, name)

    # --- tracked -------------------------------------------------------------
    def _made_surface(self, surf, origin):
        if surf:
            with self._lock:
                self.surfaces[address(surf)] = origin
                self.created_surfaces += 1
        return surf

    def SDL_CreateRGBSurfaceWithFormat(self, *args):
        return self._made_surface(self._sdl.SDL_CreateRGBSurfaceWithFormat(*args), "rgb")

    def SDL_FreeSurface(self, surf):
        a = address(surf)
        with self._lock:
            if a and a not in self.surfaces:
                self.errors.append("free of surface not alive: %#x" % a)
            self.surfaces.pop(a, None)
            self.freed_surfaces += 1
        return self._sdl.SDL_FreeSurface(surf)

    def SDL_CreateTextureFromSurface(self, ren, surf):
        tex = self._sdl.SDL_CreateTextureFromSurface(ren, surf)
        if tex:
            with self._lock:
                self.textures[address(tex)] = True
                self.created_textures += 1
        return tex

    def SDL_DestroyTexture(self, tex):
        a = address(tex)
        with self._lock:
            if a not in self.textures:
                self.errors.append("destroy of texture not alive: %#x" % a)
            self.textures.pop(a, None)
            self.destroyed_textures += 1
        return self._sdl.SDL_DestroyTexture(tex)

    def alive_texture(self, tex):
        return address(tex) in self.textures

    def assert_clean(self):
        assert not self.errors, self.errors
        assert not self.textures, "%d textures left alive" % len(self.textures)
        assert not self.surfaces, "%d surfaces left alive: %r" % (len(self.surfaces),
                                                                 sorted(self.surfaces.values()))


class _ImageProxy:
    def __init__(self, ledger, image):
        self._ledger = ledger
        self._image = image

    def __getattr__(self, name):
        return getattr(self._image, name)

    def IMG_Load_RW(self, rw, freesrc):
        return self._ledger._made_surface(self._image.IMG_Load_RW(rw, freesrc), "decoded")


def install_ledger(monkeypatch, *modules):
    """Puts one ledger in place of `sdl2`/`sdlimage` in each given module's globals."""
    ledger = SDLLedger()
    for mod in modules:
        d = vars(mod)
        if "sdl2" in d:
            monkeypatch.setitem(d, "sdl2", ledger)
        if "sdlimage" in d:
            monkeypatch.setitem(d, "sdlimage", ledger.image)
    return ledger


# --- a comic reader on a real renderer ---------------------------------------------

class Renderer:
    """The host's renderer object: the SDL renderer is its `sdlrenderer` member."""

    def __init__(self, sdlrenderer):
        self.sdlrenderer = sdlrenderer


class RecordingPreloader:
    """Stands in for the module's `ComicPreloader`: records each request (file path,
    page names) and passes it on to the real decoder."""

    def __init__(self, real):
        self.real = real
        self.requests = []
        self.clears = 0

    def request_preload(self, filepath, preload_pages):
        self.requests.append((filepath, list(preload_pages)))
        return self.real.request_preload(filepath, preload_pages)

    def clear(self):
        self.clears += 1
        return self.real.clear()


class ComicEnv:
    """One test's comic reader: a context on a software renderer, the engine with a
    counting SDL ledger and a recording preloader, and CBZ files under tmp."""

    def __init__(self, module, ctx, ledger, preloader, tmp_path):
        self.pw = module
        self.ctx = ctx
        self.ledger = ledger
        self.preloader = preloader
        self.tmp = tmp_path

    def cbz(self, pages, name="book.cbz", extra=None):
        return make_cbz(self.tmp / name, pages, extra)

    def open(self, pages, saved=None, name="book.cbz"):
        import storage
        path = self.cbz(pages, name)
        if saved is not None:
            storage.write_save(path, saved, self.ctx.current_font_size, reader_mode="comic")
        ok = self.pw.load_comic_book(self.ctx, path)
        return path, ok

    def wait_decoder(self):
        import comics
        assert comics.ComicPreloader.wait_idle(10.0), "decoder did not finish"

    def frame(self, wait=True):
        """Lets the background decoder finish what it was asked for, then draws a frame."""
        if wait:
            self.wait_decoder()
        self.pw.ensure_comic_page_texture(self.ctx)

    def resident(self):
        return sorted(self.ctx.comic_page_textures)


def comic_env_fixture(request, monkeypatch, sdl_renderer, tmp_path):
    """Body of the `comic_env` fixture (see the test modules)."""
    import comics
    import context
    import panelworks
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()
    ledger = install_ledger(monkeypatch, panelworks, comics)
    preloader = RecordingPreloader(comics.ComicPreloader)
    monkeypatch.setitem(vars(panelworks), "ComicPreloader", preloader)
    ctx = context.Context(Renderer(sdl_renderer))
    env = ComicEnv(panelworks, ctx, ledger, preloader, tmp_path)
    yield env
    # Closing releases everything the engine holds; nothing may be left after it.
    panelworks.close_comic(ctx)
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()
    ledger.assert_clean()
