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


def _addr(p):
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
                self.surfaces[_addr(surf)] = origin
                self.created_surfaces += 1
        return surf

    def SDL_CreateRGBSurfaceWithFormat(self, *args):
        return self._made_surface(self._sdl.SDL_CreateRGBSurfaceWithFormat(*args), "rgb")

    def SDL_FreeSurface(self, surf):
        a = _addr(surf)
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
                self.textures[_addr(tex)] = True
                self.created_textures += 1
        return tex

    def SDL_DestroyTexture(self, tex):
        a = _addr(tex)
        with self._lock:
            if a not in self.textures:
                self.errors.append("destroy of texture not alive: %#x" % a)
            self.textures.pop(a, None)
            self.destroyed_textures += 1
        return self._sdl.SDL_DestroyTexture(tex)

    def alive_texture(self, tex):
        return _addr(tex) in self.textures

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
