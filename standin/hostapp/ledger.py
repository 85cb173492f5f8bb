"""Counts the textures and surfaces made and released through the SDL binding, for
a host run with --track-resources. The modules look SDL functions up on the
binding at each use, so counting wrappers put on the binding see every call of
the host, the engines, the painters and the page decoder thread."""
import ctypes
import threading

import sdl2
from sdl2 import sdlimage, sdlttf

_SURFACE_MAKERS = [
    (sdl2, "SDL_CreateRGBSurfaceWithFormat"), (sdl2, "SDL_CreateRGBSurface"),
    (sdl2, "SDL_CreateRGBSurfaceWithFormatFrom"), (sdl2, "SDL_ConvertSurfaceFormat"),
    (sdl2, "SDL_ConvertSurface"), (sdlimage, "IMG_Load_RW"), (sdlimage, "IMG_Load"),
    (sdlttf, "TTF_RenderUTF8_Blended"), (sdlttf, "TTF_RenderUTF8_Solid"),
    (sdlttf, "TTF_RenderUTF8_Shaded"),
]
_TEXTURE_MAKERS = [(sdl2, "SDL_CreateTextureFromSurface"), (sdl2, "SDL_CreateTexture")]


def address(p):
    """The numeric address of an SDL handle (0 for a null one)."""
    return ctypes.cast(p, ctypes.c_void_p).value or 0


class Ledger:
    def __init__(self):
        self.lock = threading.Lock()
        self.textures = {}
        self.surfaces = {}
        self.errors = []
        self.made = {"textures": 0, "surfaces": 0}
        self._saved = []

    def _wrap_maker(self, mod, name, table, kind):
        real = getattr(mod, name)

        def make(*args):
            h = real(*args)
            if h:
                with self.lock:
                    table[address(h)] = name
                    self.made[kind] += 1
            return h
        make.__name__ = name
        self._saved.append((mod, name, real))
        setattr(mod, name, make)

    def _wrap_release(self, mod, name, table, kind):
        real = getattr(mod, name)

        def release(h):
            a = address(h)
            with self.lock:
                if a not in table:
                    self.errors.append("%s of a %s not alive: %#x" % (name, kind, a))
                table.pop(a, None)
            return real(h)
        release.__name__ = name
        self._saved.append((mod, name, real))
        setattr(mod, name, release)

    def install(self):
        for mod, name in _SURFACE_MAKERS:
            if hasattr(mod, name):
                self._wrap_maker(mod, name, self.surfaces, "surfaces")
        for mod, name in _TEXTURE_MAKERS:
            self._wrap_maker(mod, name, self.textures, "textures")
        self._wrap_release(sdl2, "SDL_FreeSurface", self.surfaces, "surface")
        self._wrap_release(sdl2, "SDL_DestroyTexture", self.textures, "texture")
        return self

    def uninstall(self):
        for mod, name, real in reversed(self._saved):
            setattr(mod, name, real)
        self._saved = []

    def report(self):
        with self.lock:
            return {"textures_made": self.made["textures"], "surfaces_made": self.made["surfaces"],
                    "textures_alive": len(self.textures), "surfaces_alive": len(self.surfaces),
                    "alive": sorted(set(self.textures.values()) | set(self.surfaces.values())),
                    "errors": list(self.errors)}
