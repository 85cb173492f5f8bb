"""Prepares the sample library once, from files that Debian packages ship:

    ROOT/Library/live-manual.epub          the Debian Live manual (live-manual-epub)
    ROOT/Library/Debian artwork.cbz        pictures of Debian's desktop artwork
                                           (desktop-base), with a long strip made of
                                           several of them stacked one under another
    ROOT/System/fonts/                     the DejaVu fonts (fonts-dejavu-core)

The host also puts the DejaVu fonts into a root of one's own whose font folders
hold no font (ensure_fonts).

    python3 -m hostapp.sample ROOT

A stamp file marks a finished library; a second run leaves it as it is."""
import os
import shutil
import sys
import tempfile
import zipfile

import sdl2
from sdl2 import sdlimage

STAMP = ".sample-library-1"
EPUB = "/usr/share/doc/live-manual/epub/live-manual.en.epub"
ARTWORK = "/usr/share/desktop-base"
ARTWORK_COPYRIGHT = "/usr/share/doc/desktop-base/copyright"
DEJAVU = "/usr/share/fonts/truetype/dejavu"
BOOK_NAME = "live-manual.epub"
COMIC_NAME = "Debian artwork.cbz"

# Single pages, in reading order: (theme, file inside the theme's folder).
PAGES = [
    ("joy-theme", "login/sddm-preview.jpg"),
    ("lines-theme", "grub/grub-4x3.png"),
    ("spacefun-theme", "login/sddm-preview.jpg"),
    ("softwaves-theme", "grub/grub-4x3.png"),
    ("homeworld-theme", "grub/grub-4x3.png"),
    ("moonlight-theme", "grub/grub-4x3.png"),
]
# Stacked into one tall page, the way a webtoon strip runs.
STRIP = [
    ("emerald-theme", "grub/grub-16x9.png"),
    ("futureprototype-theme", "grub/grub-16x9.png"),
    ("homeworld-theme", "grub/grub-16x9.png"),
    ("joy-theme", "grub/grub-16x9.png"),
    ("moonlight-theme", "grub/grub-16x9.png"),
    ("softwaves-theme", "grub/grub-16x9.png"),
]
STRIP_W = 720


class SampleError(RuntimeError):
    pass


def _need(path, package):
    if not os.path.exists(path):
        raise SampleError("%s is missing: install the Debian package %s" % (path, package))
    return path


def _load(path):
    surf = sdlimage.IMG_Load(path.encode())
    if not surf:
        raise SampleError("cannot read %s: %s" % (path, sdlimage.IMG_GetError().decode()))
    return surf


def make_strip(paths, out_path, width=STRIP_W):
    """Writes one PNG of the pictures scaled to `width` and stacked top to bottom."""
    loaded = [_load(p) for p in paths]
    try:
        heights = [max(1, s.contents.h * width // s.contents.w) for s in loaded]
        strip = sdl2.SDL_CreateRGBSurfaceWithFormat(0, width, sum(heights), 32, sdl2.SDL_PIXELFORMAT_ABGR8888)
        if not strip:
            raise SampleError("SDL_CreateRGBSurfaceWithFormat: %s" % sdl2.SDL_GetError().decode())
        try:
            y = 0
            for s, h in zip(loaded, heights):
                sdl2.SDL_SetSurfaceBlendMode(s, sdl2.SDL_BLENDMODE_NONE)
                if sdl2.SDL_BlitScaled(s, None, strip, sdl2.SDL_Rect(0, y, width, h)) != 0:
                    raise SampleError("SDL_BlitScaled: %s" % sdl2.SDL_GetError().decode())
                y += h
            if sdlimage.IMG_SavePNG(strip, out_path.encode()) != 0:
                raise SampleError("IMG_SavePNG: %s" % sdl2.SDL_GetError().decode())
        finally:
            sdl2.SDL_FreeSurface(strip)
    finally:
        for s in loaded:
            sdl2.SDL_FreeSurface(s)
    return width, sum(heights)


def make_comic(out_path):
    pages = [_need(os.path.join(ARTWORK, t, f), "desktop-base") for t, f in PAGES]
    strip = [_need(os.path.join(ARTWORK, t, f), "desktop-base") for t, f in STRIP]
    with tempfile.TemporaryDirectory(prefix="quillbox-strip-") as tmp:
        strip_png = os.path.join(tmp, "strip.png")
        make_strip(strip, strip_png)
        tmp_zip = out_path + ".tmp"
        with zipfile.ZipFile(tmp_zip, "w", zipfile.ZIP_STORED) as zf:
            n = 0
            for (theme, _), path in zip(PAGES[:3], pages[:3]):
                n += 1
                zf.write(path, "%02d %s%s" % (n, theme, os.path.splitext(path)[1]))
            n += 1
            zf.write(strip_png, "%02d strip.png" % n)
            for (theme, _), path in zip(PAGES[3:], pages[3:]):
                n += 1
                zf.write(path, "%02d %s%s" % (n, theme, os.path.splitext(path)[1]))
            if os.path.exists(ARTWORK_COPYRIGHT):
                zf.write(ARTWORK_COPYRIGHT, "COPYRIGHT.txt")
        os.replace(tmp_zip, out_path)


def install_fonts(fonts):
    """Copies the DejaVu regular faces into the folder `fonts` (made when missing):
    each is a reading font of its own."""
    names = [n for n in sorted(os.listdir(_need(DEJAVU, "fonts-dejavu-core")))
             if n.endswith(".ttf") and "-" not in n and "Math" not in n]
    if not names:
        raise SampleError("%s holds no DejaVu font: install the Debian package fonts-dejavu-core" % DEJAVU)
    os.makedirs(fonts, exist_ok=True)
    for name in names:
        shutil.copyfile(os.path.join(DEJAVU, name), os.path.join(fonts, name))
    return names


def ensure_fonts(app_dir):
    """Puts the DejaVu fonts into APP_DIR/fonts when the font folders the font
    catalogue searches from `app_dir` hold no font; gives that folder, or None
    when there was a font already."""
    import typecase
    if typecase.scan_fonts(app_dir):
        return None
    fonts = os.path.join(app_dir, "fonts")
    install_fonts(fonts)
    return fonts


def prepare(root):
    """Makes the sample library under `root` unless it is already there; gives the
    library folder."""
    root = os.path.abspath(root)
    library = os.path.join(root, "Library")
    if os.path.exists(os.path.join(root, STAMP)):
        return library
    os.makedirs(library, exist_ok=True)
    shutil.copyfile(_need(EPUB, "live-manual-epub"), os.path.join(library, BOOK_NAME))
    install_fonts(os.path.join(root, "System", "fonts"))
    make_comic(os.path.join(library, COMIC_NAME))
    with open(os.path.join(root, STAMP), "w") as f:
        f.write("sample library\n")
    return library


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 1:
        print("usage: python3 -m hostapp.sample ROOT", file=sys.stderr)
        return 2
    try:
        print(prepare(argv[0]))
    except SampleError as e:
        print("sample library: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
