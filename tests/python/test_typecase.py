"""typecase: font display names, the font catalogue scan and the choice of a font."""
import glob
import os
import random
import struct
import subprocess
import sys

import pytest

import typecase
from conftest import DEJAVU_DIR, DEJAVU_MONO, DEJAVU_SANS, DEJAVU_SERIF


# ---------------------------------------------------------------------------
# Synthetic fonts and a plain-Python reading of the same rules, to compare against.

def build_font(records, num_tables=3, name_index=1, pool_extra=b""):
    """records: (plat_id, name_id, raw bytes) or (plat_id, name_id, raw, enc, lang)."""
    dir_end = 12 + 16 * num_tables
    out = struct.pack(">IHHHH", 0x00010000, num_tables, 0, 0, 0)
    for i in range(num_tables):
        tag = b"name" if i == name_index else b"glyf"
        out += tag + struct.pack(">III", 0, dir_end if i == name_index else 0, 0)
    pool = b""
    recs = b""
    for r in records:
        plat, nid, raw = r[:3]
        enc, lang = (r[3], r[4]) if len(r) > 3 else (0, 0)
        recs += struct.pack(">HHHHHH", plat, enc, lang, nid, len(raw), len(pool))
        pool += raw
    out += struct.pack(">HHH", 0, len(records), 6 + len(recs))
    return out + recs + pool + pool_extra


def win(text, nid=1, lang=0x409):
    return (3, nid, text.encode("utf-16-be"), 1, lang)


def mac(text, nid=1, encoding="utf-8"):
    return (1, nid, text.encode(encoding), 0, 0)


def reference_name(font_path):
    """The name reader's rules, line by line, in Python."""
    try:
        with open(font_path, "rb") as f:
            header = f.read(12)
            if len(header) < 12:
                raise Exception("File too small")
            num_tables = struct.unpack(">H", header[4:6])[0]
            table_records = f.read(num_tables * 16)
            name_table_offset = None
            for i in range(num_tables):
                if table_records[i * 16:i * 16 + 4] == b"name":
                    name_table_offset = struct.unpack(">I", table_records[i * 16 + 8:i * 16 + 12])[0]
                    break
            if name_table_offset is not None:
                f.seek(name_table_offset)
                name_header = f.read(6)
                if len(name_header) >= 6:
                    _, rec_count, str_offset_rel = struct.unpack(">HHH", name_header)
                    records_data = f.read(rec_count * 12)
                    str_pool_offset = name_table_offset + str_offset_rel
                    full_name = family_name = None
                    for r in range(rec_count):
                        rec = records_data[r * 12:r * 12 + 12]
                        if len(rec) < 12:
                            continue
                        plat_id, _, _, name_id, length, rec_off = struct.unpack(">HHHHHH", rec)
                        if name_id not in (1, 4):
                            continue
                        f.seek(str_pool_offset + rec_off)
                        raw = f.read(length)
                        if plat_id in (0, 3):
                            try:
                                decoded = raw.decode("utf-16-be")
                            except UnicodeDecodeError:
                                continue
                        elif plat_id == 1:
                            try:
                                decoded = raw.decode("utf-8")
                            except UnicodeDecodeError:
                                decoded = raw.decode("latin-1")
                        else:
                            continue
                        decoded = decoded.strip()
                        if not decoded or not any(c.isalpha() or c.isnumeric() for c in decoded):
                            continue
                        if name_id == 4 and full_name is None:
                            full_name = decoded
                        elif name_id == 1 and family_name is None:
                            family_name = decoded
                    res_name = family_name or full_name
                    if res_name:
                        for suffix in (" Regular", " Thin", " Roman"):
                            if res_name.endswith(suffix):
                                res_name = res_name[:-len(suffix)]
                        return res_name
    except Exception:
        pass
    base = os.path.splitext(os.path.basename(font_path))[0]
    return base.replace("_", " ").replace("-", " ")


@pytest.fixture
def font_file(tmp_path):
    """font_file(bytes, name="f.ttf") -> path of a file holding them."""
    def make(data, name="f.ttf"):
        p = tmp_path / name
        p.write_bytes(data)
        return str(p)
    return make


def name_of(font_file, records, **kw):
    p = font_file(build_font(records, **kw))
    got = typecase.parse_font_name(p)
    assert got == reference_name(p)
    return got


# ---------------------------------------------------------------------------
# The module.

def test_loading_binds_the_three_functions_and_os_and_struct():
    public = {k for k in vars(typecase) if not k.startswith("__")}
    assert public == {"parse_font_name", "scan_fonts", "resolve_font", "os", "struct"}
    assert typecase.os is os and typecase.struct is struct


def test_imports_from_the_built_modules_directory_alone():
    mod_dir = os.path.dirname(typecase.__file__)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONPATH": mod_dir}
    # A sanitizer run's runtimes and options go on to the child.
    env.update({k: v for k, v in os.environ.items() if k in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS")})
    r = subprocess.run([sys.executable, "-c",
                        "import typecase; print(typecase.parse_font_name(%r))" % DEJAVU_SANS],
                       env=env, capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "DejaVu Sans"


def test_parameters_behave_as_python_ones():
    assert typecase.parse_font_name(font_path=DEJAVU_SANS) == "DejaVu Sans"
    assert typecase.resolve_font(font_list=[], target_filename=None) == (0, None)
    assert typecase.scan_fonts(app_dir="/nonexistent-dir-for-typecase") == []
    with pytest.raises(TypeError):
        typecase.parse_font_name()
    with pytest.raises(TypeError):
        typecase.parse_font_name(DEJAVU_SANS, DEJAVU_SANS)
    with pytest.raises(TypeError):
        typecase.parse_font_name(path=DEJAVU_SANS)
    with pytest.raises(TypeError):
        typecase.resolve_font([])
    with pytest.raises(TypeError):
        typecase.scan_fonts("/a", "/b")


# ---------------------------------------------------------------------------
# parse_font_name on real fonts.

@pytest.mark.parametrize("path,name", [(DEJAVU_SANS, "DejaVu Sans"), (DEJAVU_SERIF, "DejaVu Serif"),
                                       (DEJAVU_MONO, "DejaVu Sans Mono")])
def test_dejavu_family_names(path, name):
    assert typecase.parse_font_name(path) == name


def test_every_installed_font_reads_as_the_rules_say():
    paths = sorted(glob.glob("/usr/share/fonts/**/*.[ot]t[fc]", recursive=True))
    assert any(p.startswith(DEJAVU_DIR) for p in paths)
    for p in paths:
        assert typecase.parse_font_name(p) == reference_name(p), p


def test_mutated_fonts_read_as_the_rules_say(tmp_path):
    rnd = random.Random(1101)
    base = build_font([mac("Mac Fam"), win("Win Full", 4), win("Win Fam"), (0, 1, b"\x00A\x00b"),
                       (1, 4, b"\xe9t\xe9"), (3, 1, b"\xd8\x00\x00A"), (2, 1, b"\x00Z")])
    dejavu = open(DEJAVU_SANS, "rb").read()[:4096]
    p = str(tmp_path / "Mutant_Font-X.ttf")
    for i in range(1500):
        data = bytearray(base if i % 3 else dejavu)
        for _ in range(rnd.randint(1, 6)):
            at = rnd.randrange(len(data))
            data[at] = rnd.randrange(256)
        if rnd.random() < 0.3:
            data = data[:rnd.randrange(len(data) + 1)]
        with open(p, "wb") as f:
            f.write(bytes(data))
        assert typecase.parse_font_name(p) == reference_name(p), bytes(data).hex()


# ---------------------------------------------------------------------------
# parse_font_name on synthetic fonts.

def test_first_record_in_table_order_wins_whatever_the_platform(font_file):
    assert name_of(font_file, [mac("Mac Name"), win("Win Name")]) == "Mac Name"
    assert name_of(font_file, [win("Win Name"), mac("Mac Name")]) == "Win Name"
    assert name_of(font_file, [win("Français", lang=0x40C), win("English")]) == "Français"


def test_family_name_before_full_name(font_file):
    assert name_of(font_file, [win("Only Full", 4)]) == "Only Full"
    assert name_of(font_file, [win("Full First", 4), win("Family Later", 1)]) == "Family Later"
    assert name_of(font_file, [win("Sub", 2), win("Unique", 3), win("PS", 6)]) == "f"


def test_platform_decoding(font_file):
    assert name_of(font_file, [(0, 1, "Ünï".encode("utf-16-be"))]) == "Ünï"
    assert name_of(font_file, [(1, 1, "Ünï".encode("utf-8"))]) == "Ünï"
    # Not UTF-8: one character per byte.
    assert name_of(font_file, [(1, 1, b"Caf\xe9 \xff")]) == "Café ÿ"
    # UTF-16 that fails (odd length, lone surrogate) is skipped.
    assert name_of(font_file, [(3, 1, b"\x00A\x00"), win("Next")]) == "Next"
    assert name_of(font_file, [(3, 1, b"\xd8\x00\x00A"), win("Next")]) == "Next"
    assert name_of(font_file, [(0, 1, b"\xdc\x00"), mac("Mac")]) == "Mac"
    # Other platforms are skipped.
    assert name_of(font_file, [(2, 1, b"ISO"), (4, 1, b"\x00X"), win("Win")]) == "Win"
    # A surrogate pair is fine, and a byte-order mark is kept as a character.
    assert name_of(font_file, [(3, 1, "𝔉ont".encode("utf-16-be"))]) == "𝔉ont"
    assert name_of(font_file, [(3, 1, b"\xfe\xff" + "Bom".encode("utf-16-be"))]) == "\ufeffBom"


def test_unusable_names_are_skipped(font_file):
    assert name_of(font_file, [win("---"), win(" \u3000\t "), win(""), win("★☆"), win("Real")]) == "Real"
    assert name_of(font_file, [win("  Padded\u2003 ")]) == "Padded"
    # Letters and numerals of every script count.
    assert name_of(font_file, [win("- 漢字 -")]) == "- 漢字 -"
    assert name_of(font_file, [win("Ⅻ")]) == "Ⅻ"
    assert name_of(font_file, [win("(٣)")]) == "(٣)"
    assert name_of(font_file, [win("ʰ")]) == "ʰ"
    assert name_of(font_file, [win("½")]) == "½"
    # Only unusable names: the fallback.
    assert name_of(font_file, [win("!!!"), win("...", 4)]) == "f"


def test_suffixes(font_file):
    assert name_of(font_file, [win("Source Serif 4 Roman")]) == "Source Serif 4"
    assert name_of(font_file, [win("Body Regular")]) == "Body"
    assert name_of(font_file, [win("Body Thin Regular")]) == "Body"
    assert name_of(font_file, [win("Body Regular Thin")]) == "Body Regular"
    assert name_of(font_file, [win("Body Thin Regular Roman")]) == "Body Thin Regular"
    assert name_of(font_file, [win("Body Roman Thin Regular")]) == "Body"
    assert name_of(font_file, [win("Regular")]) == "Regular"
    assert name_of(font_file, [win("Body regular")]) == "Body regular"
    assert name_of(font_file, [win("Body  Regular")]) == "Body "
    # The full name loses its suffix too.
    assert name_of(font_file, [win("Full Regular", 4)]) == "Full"


def test_truncations(font_file):
    data = build_font([win("Family")])
    recs_at = 12 + 16 * 3 + 6
    assert typecase.parse_font_name(font_file(data[:recs_at + 11], "Cut_Records.ttf")) == "Cut Records"
    assert typecase.parse_font_name(font_file(data[:recs_at + 12 + 4], "Cut_String.ttf")) == "Fa"
    assert typecase.parse_font_name(font_file(data[:12 + 16 + 10], "Cut_Offset.ttf")) == "Cut Offset"
    assert typecase.parse_font_name(font_file(data[:12 + 16 * 3 + 5], "Cut_Header.ttf")) == "Cut Header"
    assert typecase.parse_font_name(font_file(data[:11], "Eleven-Bytes.ttf")) == "Eleven Bytes"
    assert typecase.parse_font_name(font_file(b"", "empty_font.otf")) == "empty font"
    assert typecase.parse_font_name(font_file(data[:12], "Header_Only.ttf")) == "Header Only"


def test_name_table_found_by_its_tag_only(font_file):
    assert name_of(font_file, [win("Third")], num_tables=5, name_index=4) == "Third"
    data = bytearray(build_font([win("X")]))
    data[12 + 16:12 + 16 + 4] = b"NAME"
    assert typecase.parse_font_name(font_file(bytes(data), "no_name.ttc")) == "no name"


def test_fallback_names(tmp_path):
    text = tmp_path / "Body_Text-Light.ttf"
    text.write_text("just some text, not a font\n" * 10)
    assert typecase.parse_font_name(str(text)) == "Body Text Light"
    assert typecase.parse_font_name(str(tmp_path / "missing" / "reading_font.ttf")) == "reading font"
    assert typecase.parse_font_name("/no/such/My_Font-Bold.otf") == "My_Font-Bold".replace("_", " ").replace("-", " ")
    assert typecase.parse_font_name("/no/such/.hidden.ttf") == ".hidden"
    assert typecase.parse_font_name("/no/such/..ttf") == "..ttf"
    assert typecase.parse_font_name("/no/such/a.b.ttf") == "a.b"
    assert typecase.parse_font_name("/no/such/Name Regular.ttf") == "Name Regular"
    assert typecase.parse_font_name("/no/such/") == ""
    assert typecase.parse_font_name("bare-name") == "bare name"
    d = tmp_path / "Dir_Font.ttf"
    d.mkdir()
    assert typecase.parse_font_name(str(d)) == "Dir Font"
    assert typecase.parse_font_name("/no/such/nul\0byte.ttf") == "nul\0byte"


def test_other_path_types(font_file):
    good = font_file(build_font([win("Good")]))
    assert typecase.parse_font_name(good.encode()) == "Good"
    import pathlib
    assert typecase.parse_font_name(pathlib.Path(good)) == "Good"
    # Not a path: the fallback cannot be made, and that error reaches the caller.
    with pytest.raises(TypeError):
        typecase.parse_font_name(None)
    with pytest.raises(TypeError):
        typecase.parse_font_name(b"/no/such/font.ttf")  # bytes name, str replacements
    with pytest.raises(TypeError):
        typecase.parse_font_name(3.5)


def test_only_interrupts_escape_the_reader(font_file, monkeypatch):
    good = font_file(build_font([win("Good")]))

    class Boom:
        def __init__(self, exc):
            self.exc = exc

        def __call__(self, *a, **k):
            raise self.exc

    import builtins
    monkeypatch.setattr(builtins, "open", Boom(OSError("no")))
    assert typecase.parse_font_name(good) == "f"
    monkeypatch.setattr(builtins, "open", Boom(KeyboardInterrupt()))
    with pytest.raises(KeyboardInterrupt):
        typecase.parse_font_name(good)


def test_the_file_is_closed_on_every_way_out(font_file, monkeypatch):
    import builtins
    real_open = builtins.open
    opened = []

    def tracking_open(*a, **k):
        f = real_open(*a, **k)
        opened.append(f)
        return f
    monkeypatch.setattr(builtins, "open", tracking_open)
    for data in (build_font([win("Good")]), b"short", build_font([win("!!")]), b"\0" * 40):
        typecase.parse_font_name(font_file(data))
    assert len(opened) == 4 and all(f.closed for f in opened)


def test_later_records_of_a_named_id_are_not_read(font_file, monkeypatch):
    # 4000 records of 60000 bytes each for the family name: the table order rule would
    # read 240 MB; only the first string, and the header and records, are read.
    big = "Family " + "x" * 29993
    raw = big.encode("utf-16-be")
    recs = struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(raw), 0) * 4000
    data = struct.pack(">IHHHH", 0x10000, 1, 0, 0, 0) + b"name" + struct.pack(">III", 0, 28, 0)
    data += struct.pack(">HHH", 0, 4000, 6 + len(recs)) + recs + raw
    path = font_file(data)

    import builtins
    real_open = builtins.open
    counted = {"bytes": 0}

    class Counting:
        def __init__(self, f):
            self.f = f

        def read(self, n=-1):
            b = self.f.read(n)
            counted["bytes"] += len(b)
            return b

        def seek(self, *a):
            return self.f.seek(*a)

        def close(self):
            self.f.close()

    monkeypatch.setattr(builtins, "open", lambda *a, **k: Counting(real_open(*a, **k)))
    assert typecase.parse_font_name(path) == big
    assert counted["bytes"] == len(data)


def test_records_may_share_strings(font_file):
    # Many records pointing into one pool of symbols: read as the rules say, cheaply.
    pool = ("☆" * 30000).encode("utf-16-be") + "Late".encode("utf-16-be")
    recs = b"".join(struct.pack(">HHHHHH", 3, 1, 0, 1, 60000 - 2 * (i % 50), 2 * (i % 50)) for i in range(3000))
    recs += struct.pack(">HHHHHH", 3, 1, 0, 1, 8, 60000)
    data = struct.pack(">IHHHH", 0x10000, 1, 0, 0, 0) + b"name" + struct.pack(">III", 0, 28, 0)
    data += struct.pack(">HHH", 0, 3001, 6 + len(recs)) + recs + pool
    p = font_file(data)
    assert typecase.parse_font_name(p) == "Late"


# ---------------------------------------------------------------------------
# scan_fonts

SANS = open(DEJAVU_SANS, "rb").read()
SERIF = open(DEJAVU_SERIF, "rb").read()


def test_record_keys_order_and_paths(font_dir, tmp_path):
    font_dir("app/fonts", {"Sans.ttf": SANS})
    app = str(tmp_path / "app")
    fonts = typecase.scan_fonts(app)
    assert fonts == [{"filename": "Sans.ttf", "name": "DejaVu Sans", "path": os.path.join(app, "fonts", "Sans.ttf")}]
    assert list(fonts[0]) == ["filename", "name", "path"]
    assert type(fonts[0]) is dict


def test_entries_sorted_by_code_point_and_filtered(font_dir, tmp_path):
    d = font_dir("app/fonts", {"a.ttf": SANS, "B.otf": SANS, "c.TTF": SERIF, "readme.txt": b"x",
                               "d.Ttc": b"", ".hidden.otf": SANS, ".ttf": SANS, "noext": SANS,
                               "e.ttf.bak": SANS, "Z.OTF": b"tiny"})
    (d / "x.ttf").mkdir()
    fonts = typecase.scan_fonts(str(tmp_path / "app"))
    assert [f["filename"] for f in fonts] == [".hidden.otf", "B.otf", "Z.OTF", "a.ttf", "c.TTF", "d.Ttc"]
    assert [f["name"] for f in fonts] == ["DejaVu Sans", "DejaVu Sans", "Z", "DejaVu Sans", "DejaVu Serif", "d"]


def test_symbolic_links_are_followed(font_dir, tmp_path):
    d = font_dir("app/fonts", {})
    os.symlink(DEJAVU_SERIF, d / "linked.ttf")
    os.symlink(str(tmp_path / "nowhere.ttf"), d / "dangling.ttf")
    os.symlink(str(font_dir("real", {"in.ttf": SANS})), tmp_path / "app" / "Fonts")
    fonts = typecase.scan_fonts(str(tmp_path / "app"))
    assert [(f["filename"], f["name"]) for f in fonts] == [("linked.ttf", "DejaVu Serif"),
                                                            ("in.ttf", "DejaVu Sans")]
    assert fonts[1]["path"] == os.path.join(str(tmp_path / "app"), "Fonts", "in.ttf")


def test_system_rule_and_directory_order(font_dir, tmp_path, monkeypatch):
    for sub in ("reader/System/fonts", "reader/System/Fonts", "reader/fonts", "reader/Fonts"):
        font_dir(sub, {sub.replace("/", "_") + ".ttf": b"", "shared.ttf": b""})
    app = str(tmp_path / "reader" / "System")
    fonts = typecase.scan_fonts(app)
    assert [f["path"] for f in fonts] == [
        os.path.join(app, "fonts", "reader_System_fonts.ttf"),
        os.path.join(app, "fonts", "shared.ttf"),
        os.path.join(app, "Fonts", "reader_System_Fonts.ttf"),
        os.path.join(str(tmp_path / "reader"), "fonts", "reader_fonts.ttf"),
        os.path.join(str(tmp_path / "reader"), "Fonts", "reader_Fonts.ttf"),
    ]
    # The rule ignores case; a trailing separator turns it off.
    os.rename(tmp_path / "reader" / "System", tmp_path / "reader" / "SYSTEM")
    assert len(typecase.scan_fonts(str(tmp_path / "reader" / "SYSTEM"))) == 5
    assert [f["filename"] for f in typecase.scan_fonts(str(tmp_path / "reader" / "SYSTEM") + os.sep)] == [
        "reader_System_fonts.ttf", "shared.ttf", "reader_System_Fonts.ttf"]
    # Without the rule the parent's folders are not searched.
    os.rename(tmp_path / "reader" / "SYSTEM", tmp_path / "reader" / "Systems")
    assert len(typecase.scan_fonts(str(tmp_path / "reader" / "Systems"))) == 3
    # A relative directory stays relative.
    monkeypatch.chdir(tmp_path / "reader")
    fonts = typecase.scan_fonts("Systems")
    assert fonts[0]["path"] == os.path.join("Systems", "fonts", "reader_System_fonts.ttf")


def test_same_name_keeps_the_first_directory(font_dir, tmp_path):
    font_dir("app/fonts", {"Dup.ttf": SANS})
    font_dir("app/Fonts", {"Dup.ttf": SERIF, "dup.ttf": SERIF})
    fonts = typecase.scan_fonts(str(tmp_path / "app"))
    assert [(f["filename"], f["name"], os.path.basename(os.path.dirname(f["path"]))) for f in fonts] == [
        ("Dup.ttf", "DejaVu Sans", "fonts"), ("dup.ttf", "DejaVu Serif", "Fonts")]


def test_fallback_files(font_dir, tmp_path):
    app = font_dir("app", {"reading_font.ttf": SERIF, "font.ttf": SANS})
    assert typecase.scan_fonts(str(app)) == [
        {"filename": "reading_font.ttf", "name": "DejaVu Serif", "path": os.path.join(str(app), "reading_font.ttf")}]
    os.remove(app / "reading_font.ttf")
    assert typecase.scan_fonts(str(app)) == [
        {"filename": "font.ttf", "name": "DejaVu Sans", "path": os.path.join(str(app), "font.ttf")}]
    # Any kind of entry counts, and its name falls back to the file name.
    os.remove(app / "font.ttf")
    (app / "font.ttf").mkdir()
    assert typecase.scan_fonts(str(app)) == [
        {"filename": "font.ttf", "name": "font", "path": os.path.join(str(app), "font.ttf")}]
    # Only when nothing was found in the font folders; never in the parent.
    font_dir("app/fonts", {"one.otf": b""})
    assert [f["filename"] for f in typecase.scan_fonts(str(app))] == ["one.otf"]
    sysdir = font_dir("top/System", {})
    font_dir("top", {"reading_font.ttf": SANS})
    assert typecase.scan_fonts(str(sysdir)) == []


def test_nothing_found(tmp_path):
    assert typecase.scan_fonts(str(tmp_path)) == []
    assert typecase.scan_fonts(str(tmp_path / "missing")) == []
    (tmp_path / "fonts").write_bytes(b"not a dir")
    assert typecase.scan_fonts(str(tmp_path)) == []
    assert typecase.resolve_font(typecase.scan_fonts(str(tmp_path)), "x.ttf") == (0, None)


def test_each_scan_makes_a_new_list(font_dir, tmp_path):
    font_dir("app/fonts", {"a.ttf": SANS})
    a, b = typecase.scan_fonts(str(tmp_path / "app")), typecase.scan_fonts(str(tmp_path / "app"))
    assert a == b and a is not b and a[0] is not b[0]


def test_default_directory_is_the_modules_own(font_dir, tmp_path, monkeypatch):
    here = os.path.dirname(os.path.abspath(typecase.__file__))
    assert typecase.scan_fonts() == typecase.scan_fonts(here)
    font_dir("mod/fonts", {"m.ttf": SANS})
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(typecase, "__file__", os.path.join("mod", "typecase.so"))
    for arg in ((), (None,), ("",)):
        fonts = typecase.scan_fonts(*arg)
        assert [f["path"] for f in fonts] == [os.path.join(str(tmp_path), "mod", "fonts", "m.ttf")]


def test_names_come_from_the_module_global(font_dir, tmp_path, monkeypatch):
    font_dir("app/fonts", {"a.ttf": SANS, "b.ttf": SANS, "c.ttf": SANS})
    font_dir("app/Fonts", {"d.ttf": SANS})
    seen = []

    def fake(path):
        seen.append(path)
        if path.endswith("b.ttf"):
            raise ValueError("unreadable")
        return "N" + os.path.basename(path)
    monkeypatch.setattr(typecase, "parse_font_name", fake)
    fonts = typecase.scan_fonts(str(tmp_path / "app"))
    # An error while handling an entry abandons the rest of that folder only; the folder
    # comes round again as the parent's (no "system" rule), where b.ttf is already taken.
    assert [(f["filename"], f["name"]) for f in fonts] == [("a.ttf", "Na.ttf"), ("d.ttf", "Nd.ttf"),
                                                            ("c.ttf", "Nc.ttf")]
    assert [os.path.basename(p) for p in seen] == ["a.ttf", "b.ttf", "d.ttf", "c.ttf"]

    def interrupt(path):
        raise KeyboardInterrupt
    monkeypatch.setattr(typecase, "parse_font_name", interrupt)
    with pytest.raises(KeyboardInterrupt):
        typecase.scan_fonts(str(tmp_path / "app"))


def test_listing_errors_are_absorbed(font_dir, tmp_path, monkeypatch):
    font_dir("app/fonts", {"a.ttf": SANS})
    font_dir("app/Fonts", {"b.ttf": SANS})
    real = os.listdir

    def listdir(path):
        if os.path.basename(path) == "fonts":
            raise PermissionError(13, "Permission denied")
        return real(path)
    monkeypatch.setattr(os, "listdir", listdir)
    assert [f["filename"] for f in typecase.scan_fonts(str(tmp_path / "app"))] == ["b.ttf"]


def test_non_path_directory_reaches_the_caller():
    with pytest.raises(TypeError):
        typecase.scan_fonts(b"/tmp")
    with pytest.raises(TypeError):
        typecase.scan_fonts(42)


# ---------------------------------------------------------------------------
# resolve_font

def rec(filename, name):
    return {"filename": filename, "name": name, "path": "/f/" + filename}


CATALOGUE = [rec("Alpha.ttf", "Alpha"), rec("Source Serif 4.ttf", "Source Serif 4"),
             rec("Beta.otf", "Beta Serif Display"), rec("Gamma.ttf", "Gamma")]


def test_exact_name_ignoring_case():
    i, r = typecase.resolve_font(CATALOGUE, "SOURCE SERIF 4.TTF")
    assert (i, r) == (1, CATALOGUE[1]) and r is CATALOGUE[1]
    assert typecase.resolve_font(CATALOGUE, "gamma.TTF") == (3, CATALOGUE[3])
    assert typecase.resolve_font(CATALOGUE, "gamma.TTF")[1] is CATALOGUE[3]
    assert type(typecase.resolve_font(CATALOGUE, "gamma.ttf")) is tuple


def test_whole_names_only_and_the_serif_rule():
    assert typecase.resolve_font(CATALOGUE, "Gamma") == (1, CATALOGUE[1])
    assert typecase.resolve_font(CATALOGUE, "missing.ttf") == (1, CATALOGUE[1])
    for empty in ("", None):
        assert typecase.resolve_font(CATALOGUE, empty) == (1, CATALOGUE[1])
    by_name = [rec("a.ttf", "A"), rec("b.ttf", "B SERIF"), rec("serif.ttf", "C")]
    assert typecase.resolve_font(by_name, None) == (1, by_name[1])
    sans = [rec("x.ttf", "X"), rec("y.ttf", "Y Sans Serif")]
    assert typecase.resolve_font(sans, "z.ttf") == (1, sans[1])
    plain = [rec("x.ttf", "X"), rec("y.ttf", "Y")]
    i, r = typecase.resolve_font(plain, "nope")
    assert i == 0 and r is plain[0]


def test_empty_target_is_never_compared():
    fonts = [rec("", "First"), rec("s.ttf", "Serif")]
    assert typecase.resolve_font(fonts, "") == (1, fonts[1])


def test_full_unicode_lower_casing():
    fonts = [rec("i\u0307.ttf", "Dotted"), rec("straße.ttf", "Strasse"), rec("ÉCRIRE.otf", "Ecrire")]
    assert typecase.resolve_font(fonts, "\u0130.TTF")[0] == 0  # İ lowers to i + combining dot
    assert typecase.resolve_font(fonts, "STRAßE.TTF")[0] == 1
    assert typecase.resolve_font(fonts, "écrire.OTF")[0] == 2
    assert typecase.resolve_font(fonts, "STRASSE.TTF")[0] == 0  # lower, not casefold


def test_bad_records_reach_the_caller():
    with pytest.raises(KeyError):
        typecase.resolve_font([{"name": "x"}], "a.ttf")
    with pytest.raises(AttributeError):
        typecase.resolve_font([{"filename": 3, "name": "x"}], "a.ttf")
    with pytest.raises(KeyError):
        typecase.resolve_font([{"filename": "a.ttf"}], "b.ttf")
    # Not reached, not needed.
    assert typecase.resolve_font([{"filename": "a.ttf"}], "A.TTF") == (0, {"filename": "a.ttf"})


def test_scan_then_resolve_on_real_fonts(font_dir, tmp_path):
    font_dir("app/fonts", {"DejaVuSans.ttf": SANS, "DejaVuSerif.ttf": SERIF})
    fonts = typecase.scan_fonts(str(tmp_path / "app"))
    assert typecase.resolve_font(fonts, "dejavusans.ttf") == (0, fonts[0])
    assert typecase.resolve_font(fonts, None) == (1, fonts[1])
