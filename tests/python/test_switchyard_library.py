"""The library, favourites and flashcards screens on a real folder: listing with the
format filter, folders, books and comics opened by type with the real engines,
favourites and flashcards kept in the host's storage, the shoulder-button ring, and
quitting with the open book saved."""
import os
import shutil
import types

import pytest
import sdl2

import comics
import constants
import pagewright
import panelworks
import storage
import switchyard
from comicfixtures import Renderer, make_cbz, page_png
from pagewright_book_util import make_epub, paragraphs
from switchyard_util import (A, B, BACK, DOWN, LS, RS, UP, X, Y, Calls, key, make_ctx, press, quit_event,
                             reader_host, route)

S = constants
LIVE_MANUAL = "/usr/share/doc/live-manual/epub/live-manual.en.epub"


class StrictCovers:
    """A cover manager that takes the selection the way the router must pass it."""

    def __init__(self):
        self.calls = []

    def cancel_pending(self):
        self.calls.append("cancel")

    def prewarm(self, items, path, *, sel_index):
        self.calls.append(("prewarm", [i["name"] for i in items], path, sel_index))

    def prewarm_paths(self, paths, index, /):
        self.calls.append(("prewarm_paths", list(paths), index))


@pytest.fixture
def lib(tmp_path, monkeypatch, sdl_renderer, ttf):
    """A library folder with a text book, an image-only EPUB, a comic, a broken book,
    a text file and two folders; a context on a software renderer showing it."""
    root = reader_host(tmp_path, monkeypatch)
    books = tmp_path / "books"
    (books / "Manuals").mkdir(parents=True)
    (books / "comics" / "old").mkdir(parents=True)
    shutil.copyfile(LIVE_MANUAL, books / "Manuals" / "live-manual.en.epub")
    short = make_epub(books / "A Short Book.epub", [("One", paragraphs(40, 30)), ("Two", paragraphs(40, 30, 5))])
    pictures = books / "Pictures.EPUB"
    make_epub(pictures, [("p", '<img src="../Images/a.png"/>')], images={"a.png": page_png(60, 90)})
    make_cbz(books / "comics" / "Strip.CBZ", [(60, 90), (60, 90), (60, 90)])
    (books / "broken.epub").write_bytes(b"not a zip")
    (books / "notes.txt").write_text("plain")
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()
    ctx = make_ctx(renderer=Renderer(sdl_renderer), library_root=str(books), cover_manager=StrictCovers())
    ctx.open_folder(str(books))
    yield types.SimpleNamespace(ctx=ctx, books=books, short=short, pictures=str(pictures), root=root)
    panelworks.close_comic(ctx)
    comics.ComicPreloader.wait_idle(10.0)
    comics.ComicArchive.close_active()
    for p in list(storage.load_favourites()):
        storage.toggle_favourite(p)
    for card in storage.load_flashcards():
        storage.delete_flashcard(card["id"])


def names(ctx):
    return [i["name"] for i in ctx.get_list_items()]


def select(ctx, name):
    ctx.sel_index = names(ctx).index(name)


# --- listing and the format filter ---------------------------------------------------------

def test_listing_folders_first_and_the_format_filter_applied_on_close(lib):
    ctx = lib.ctx
    assert names(ctx) == ["comics", "Manuals", "A Short Book.epub", "broken.epub", "Pictures.EPUB"]
    ctx.sel_index, ctx.scroll_y = 4, 0
    route(ctx, press(X))
    assert (ctx.state, ctx.format_filter_sel_index) == (S.STATE_FORMAT_FILTER, 0)
    # Close without a change: the selection stays.
    route(ctx, press(A))
    assert (ctx.state, ctx.sel_index, ctx.scroll_y) == (S.STATE_BROWSE, 4, 0)
    assert ctx.cover_manager.calls == []
    # Leave only the comics: the EPUBs go, the selection is kept inside the list.
    route(ctx, press(X), press(B))
    assert ctx.active_format_filters == set()
    comic_row = [c["id"] for c in S.FORMAT_CATEGORIES].index("comic")
    for _ in range(comic_row):
        route(ctx, press(DOWN))
    route(ctx, press(B))
    assert storage.load_setting("format_filters") == ["comic"]
    assert names(ctx)[-1] == "Pictures.EPUB"  # the list changes only when the dialog closes
    route(ctx, press(BACK))
    assert names(ctx) == ["comics", "Manuals"]
    assert (ctx.sel_index, ctx.scroll_y) == (1, 0)
    assert ctx.cover_manager.calls == [("prewarm", ["comics", "Manuals"], str(lib.books), 1)]
    route(ctx, press(B))
    assert ctx.current_path.endswith("Manuals") and names(ctx) == [".."]


def test_folders_are_entered_and_left_from_their_first_entry(lib):
    ctx = lib.ctx
    select(ctx, "comics")
    route(ctx, press(B))
    assert ctx.current_path == os.path.join(str(lib.books), "comics")
    assert (names(ctx), ctx.sel_index, ctx.scroll_y) == (["..", "old", "Strip.CBZ"], 0, 0)
    ctx.sel_index = 2
    route(ctx, press(UP), press(UP), press(B))
    assert ctx.current_path == str(lib.books) and ctx.sel_index == 0
    assert ctx.cover_manager.calls == [
        "cancel", ("prewarm", ["..", "old", "Strip.CBZ"], ctx.current_path + "/comics", 0),
        "cancel", ("prewarm", names(ctx), str(lib.books), 0)]


# --- opening files by type ------------------------------------------------------------------

def test_a_text_book_opens_in_the_reader_and_is_saved_on_quit(lib):
    ctx = lib.ctx
    select(ctx, "Manuals")
    route(ctx, press(B))
    select(ctx, "live-manual.en.epub")
    ctx.needs_redraw = False
    route(ctx, press(B), ticks=5)
    path = os.path.join(str(lib.books), "Manuals", "live-manual.en.epub")
    assert (ctx.state, ctx.current_filepath, ctx.needs_redraw) == (S.STATE_READER, path, True)
    assert len(ctx.reader_lines) > ctx.lines_per_page
    ctx.reader_scroll_y = 3
    route(ctx, quit_event())
    assert ctx.running is False
    saved = storage.load_save(path)
    assert (saved["scroll_y"], saved["reader_mode"]) == (3, "text")


def test_a_comic_opens_in_the_comic_reader_and_escape_saves_and_closes_it(lib):
    ctx = lib.ctx
    select(ctx, "comics")
    route(ctx, press(B))
    select(ctx, "Strip.CBZ")
    route(ctx, press(B))
    path = os.path.join(str(lib.books), "comics", "Strip.CBZ")
    assert ctx.state == S.STATE_COMIC_READER and len(ctx.book_pages) == 3
    ctx.current_page_idx = 2
    route(ctx, key(sdl2.SDLK_ESCAPE))
    assert storage.load_save(path)["scroll_y"] == 2
    assert ctx.comic_page_textures == {} and ctx.running is False


def test_an_image_epub_opens_as_a_comic(lib):
    ctx = lib.ctx
    select(ctx, "Pictures.EPUB")
    route(ctx, press(B))
    assert ctx.state == S.STATE_COMIC_READER and ctx.book_pages == ["OEBPS/Images/a.png"]


def _truncated_cbz(path):
    make_cbz(path, [(60, 90), (60, 90)])
    data = path.read_bytes()
    path.write_bytes(data[: len(data) // 2])


def _cut_epub(path):
    make_epub(path, [("One", paragraphs(5, 10))])
    path.write_bytes(path.read_bytes()[:200])


UNOPENABLE = [
    # file name, how it is made
    ("broken.epub", None),  # the fixture's: not a zip at all
    ("Empty.cbz", lambda p: make_cbz(p, [], extra={"notes.txt": b"no pages"})),
    ("Cut.CBZ", _truncated_cbz),
    ("fake.zip", lambda p: p.write_bytes(b"PK\x03\x04 not really an archive")),
    ("damaged.epub", _cut_epub),
]


@pytest.mark.parametrize("name, make", UNOPENABLE)
def test_a_file_no_loader_opens_is_told_and_the_library_stays(lib, name, make):
    ctx = lib.ctx
    if make is not None:
        make(lib.books / name)
        ctx.open_folder(str(lib.books))
    select(ctx, name)
    sel, path = ctx.sel_index, ctx.current_path
    ctx.needs_redraw = False
    route(ctx, press(B), ticks=77)
    assert (ctx.state, ctx.current_path, ctx.sel_index) == (S.STATE_BROWSE, path, sel)
    assert (ctx.toasts, ctx.toast_ticks, ctx.needs_redraw) == (["Cannot open this file"], 77, True)


DISPATCH = [
    # name, is_comic answer, comic loader result, text loader result, loaders called, state
    ("Comic.CBZ", None, True, True, ["load_comic_book"], S.STATE_COMIC_READER),
    ("Comic.cbz", None, False, True, ["load_comic_book"], S.STATE_BROWSE),
    ("page.PNG", None, True, True, ["load_comic_book"], S.STATE_COMIC_READER),
    ("Book.AZW3", True, False, True, ["load_comic_book", "load_book"], S.STATE_READER),
    ("Book.mobi", False, True, False, ["load_book", "load_comic_book"], S.STATE_COMIC_READER),
    ("Book.azw", False, False, False, ["load_book", "load_comic_book"], S.STATE_BROWSE),
    ("Book.azw4", True, True, True, ["load_book"], S.STATE_READER),
    ("Book.Epub", True, True, True, ["load_comic_book"], S.STATE_COMIC_READER),
    ("Book.epub", False, True, 0, ["load_book", "load_comic_book"], S.STATE_COMIC_READER),
    ("README", True, True, True, ["load_book"], S.STATE_READER),
    (".hidden", True, True, True, ["load_book"], S.STATE_READER),
]


@pytest.mark.parametrize("name, is_comic, comic_ok, text_ok, called, state", DISPATCH)
def test_the_file_dispatch_by_extension(monkeypatch, name, is_comic, comic_ok, text_ok, called, state):
    c = Calls(monkeypatch)
    comic = c.replace("load_comic_book", comic_ok)
    text = c.replace("load_book", text_ok)
    asked = []
    for fn in ("is_mobi_comic", "is_epub_comic"):
        monkeypatch.setattr(comics, fn, lambda p, fn=fn: asked.append(fn) or is_comic)
    ctx = make_ctx(current_path="/lib", folders=[], files=[name], library_root="/lib")
    route(ctx, press(B))
    assert c.log == called and ctx.state == state and ctx.needs_redraw is True
    assert ctx.toasts == (["Cannot open this file"] if state == S.STATE_BROWSE else [])
    assert all(args == (ctx, "/lib/" + name) for rec in (comic, text) for args, _ in rec.calls)
    ext = os.path.splitext(name)[1].lower()
    assert asked == (["is_mobi_comic"] if ext in (".mobi", ".azw", ".azw3") else
                     ["is_epub_comic"] if ext == ".epub" else [])


def test_the_comic_tests_are_imported_when_they_run(monkeypatch):
    c = Calls(monkeypatch)
    c.replace("load_book", False)
    monkeypatch.delattr(comics, "is_epub_comic")
    ctx = make_ctx(current_path="/lib", folders=[], files=["a.epub"], library_root="/lib")
    with pytest.raises(ImportError, match="is_epub_comic"):
        route(ctx, press(B))
    assert c.log == []


# --- favourites, the view mode and the ring ------------------------------------------------

def test_favourite_toggle_on_files_only(lib):
    ctx = lib.ctx
    select(ctx, "A Short Book.epub")
    route(ctx, press(Y), ticks=10)
    assert storage.load_favourites() == [lib.short]
    route(ctx, press(Y), ticks=11)
    assert storage.load_favourites() == []
    assert ctx.toasts == ["Added to Favourites", "Removed from Favourites"] and ctx.toast_ticks == 11
    select(ctx, "Manuals")
    ctx.needs_redraw = False
    route(ctx, press(Y))
    assert ctx.toasts[2:] == [] and ctx.needs_redraw is False and storage.load_favourites() == []


@pytest.mark.parametrize("mode, sel, scroll, new_mode, new_scroll", [
    ("list", 2, 1, "grid", 0), ("list", 13, 0, "grid", 8), ("grid", 13, 8, "list", 9),
    ("grid", 3, 0, "list", 0), ("tiles", 6, 0, "list", 2),
])
def test_library_view_toggle(monkeypatch, mode, sel, scroll, new_mode, new_scroll):
    c = Calls(monkeypatch)
    written = c.replace("write_library_view")
    ctx = make_ctx(library_view_mode=mode, sel_index=sel, scroll_y=scroll)
    route(ctx, press(A))
    assert (ctx.library_view_mode, ctx.scroll_y, ctx.sel_index) == (new_mode, new_scroll, sel)
    assert written.calls == [((new_mode,), {})]


@pytest.mark.parametrize("mode, sel, scroll, new_scroll", [
    ("list", 13, 0, 8), ("grid", 13, 0, 6), ("grid", 3, 5, 3), ("grid", 4, 0, 0),
])
def test_favourites_view_toggle_with_a_or_x(monkeypatch, mode, sel, scroll, new_scroll):
    c = Calls(monkeypatch)
    c.replace("write_library_view")
    for btn in (A, X):
        ctx = make_ctx(state=S.STATE_FAVOURITES, library_view_mode=mode, fav_sel_idx=sel, fav_scroll_y=scroll)
        route(ctx, press(btn))
        assert ctx.fav_scroll_y == new_scroll and ctx.fav_sel_idx == sel


def test_the_shoulder_ring_between_the_list_screens(lib):
    ctx = lib.ctx
    storage.toggle_favourite(lib.short)
    storage.save_flashcard("a passage", "Book", "", "One", 1, lib.short, 4)
    ctx.fav_sel_idx = 0
    ctx.sel_index = 3
    ctx.flashcards_sel_idx, ctx.flashcards_scroll_y, ctx.flashcard_modal_card = 2, 1, None
    route(ctx, press(LS), ticks=20)
    assert ctx.state == S.STATE_FLASHCARDS
    assert (len(ctx.flashcards_list), ctx.flashcards_sel_idx, ctx.flashcards_scroll_y) == (1, 0, 0)
    assert ctx.flashcard_sel_time == 20
    route(ctx, press(LS), ticks=21)
    assert (ctx.state, ctx.fav_files, ctx.fav_sel_time) == (S.STATE_FAVOURITES, [lib.short], 21)
    route(ctx, press(LS))
    assert ctx.state == S.STATE_BROWSE and ctx.sel_index == 3
    route(ctx, press(RS), press(RS), press(RS))
    assert ctx.state == S.STATE_BROWSE
    assert ctx.cover_manager.calls == [
        ("prewarm_paths", [lib.short], 0), ("prewarm", names(ctx), str(lib.books), 3),
        ("prewarm_paths", [lib.short], 0), ("prewarm", names(ctx), str(lib.books), 3)]
    for state in (S.STATE_BROWSE, S.STATE_FAVOURITES, S.STATE_FLASHCARDS):
        ctx.state = state
        route(ctx, press(BACK))
        assert ctx.state == S.STATE_ABOUT
        route(ctx, press(A))
        assert ctx.state == S.STATE_BROWSE


def test_favourites_open_remove_and_report_missing_books(lib):
    ctx = lib.ctx
    gone = os.path.join(str(lib.books), "gone.epub")
    broken = os.path.join(str(lib.books), "broken.epub")
    for p in (gone, broken, lib.short):
        storage.toggle_favourite(p)
    ctx.state = S.STATE_FAVOURITES
    ctx.refresh_favourites()
    for i in (0, 1):
        ctx.fav_sel_idx = i
        route(ctx, press(B), ticks=30 + i)
        assert ctx.state == S.STATE_FAVOURITES
    assert ctx.toasts == ["Book file not found"] * 2
    ctx.fav_sel_idx = 0
    route(ctx, press(Y))
    assert ctx.fav_files == [broken, lib.short] and ctx.toasts[-1] == "Removed from Favourites"
    ctx.fav_sel_idx = 1
    route(ctx, press(B))
    assert (ctx.state, ctx.current_filepath) == (S.STATE_READER, lib.short)


def test_favourites_ask_for_the_file_before_each_loader(monkeypatch):
    c = Calls(monkeypatch)
    c.replace("load_comic_book", False)
    c.replace("load_book", True)
    monkeypatch.setattr(comics, "is_epub_comic", lambda p: True)
    seen = []
    monkeypatch.setattr(switchyard.os.path, "exists", lambda p: seen.append(p) or True)
    ctx = make_ctx(state=S.STATE_FAVOURITES, fav_files=["/x/a.epub"], fav_sel_idx=0)
    route(ctx, press(B))
    assert c.log == ["load_comic_book", "load_book"] and seen == ["/x/a.epub"] * 2
    assert ctx.state == S.STATE_READER and ctx.toasts == []


def test_empty_or_past_the_end_selections_do_nothing(monkeypatch):
    c = Calls(monkeypatch)
    c.replace("toggle_favourite")
    for state, fields in ((S.STATE_FAVOURITES, {"fav_files": ["/a.epub"], "fav_sel_idx": 1}),
                          (S.STATE_FAVOURITES, {"fav_files": []}),
                          (S.STATE_BROWSE, {"files": ["a.epub"], "sel_index": 1}),
                          (S.STATE_FLASHCARDS, {"flashcards_list": []})):
        for btn in (B, Y):
            ctx = make_ctx(state=state, **fields)
            route(ctx, press(btn))
            assert (ctx.needs_redraw, ctx.flashcard_modal_card, ctx.flashcard_delete_confirm) == (False, None, None)
    assert c.log == []


# --- flashcards -----------------------------------------------------------------------------

def test_a_cards_book_opens_at_the_cards_place_kept_inside_the_chapter(lib):
    ctx = lib.ctx
    storage.save_flashcard("far", "Book", "", "One", 9, lib.short, 10 ** 6)
    storage.save_flashcard("near", "Book", "", "One", 1, lib.short, 3)
    ctx.state = S.STATE_FLASHCARDS
    ctx.flashcards_list = storage.load_flashcards()
    for sel, expect in ((0, None), (1, 3)):
        ctx.flashcards_sel_idx = sel
        ctx.flashcard_modal_scroll = 5
        route(ctx, press(B))
        assert ctx.flashcard_modal_card == ctx.flashcards_list[sel] and ctx.flashcard_modal_scroll == 0
        route(ctx, press(X))
        assert ctx.state == S.STATE_READER and ctx.flashcard_modal_card is None
        last = len(ctx.reader_lines) - ctx.lines_per_page
        assert ctx.reader_scroll_y == (last if expect is None else expect)
        # A page back from the clamped place works.
        pagewright.handle_reader_direction(ctx, -1, 0)
        ctx.state = S.STATE_FLASHCARDS
    assert ctx.flashcards_sel_idx == 1


def test_a_moved_book_is_found_in_the_library_folder_and_a_missing_one_reported(lib, monkeypatch):
    ctx = lib.ctx
    ctx.state = S.STATE_FLASHCARDS
    ctx.flashcard_modal_card = {"id": 1, "filepath": "/elsewhere/A Short Book.epub"}
    route(ctx, press(X))
    assert (ctx.state, ctx.current_filepath, ctx.reader_scroll_y) == (S.STATE_READER, lib.short, 0)
    # No path on the card: not found, no file-system call, the modal stays.
    ctx.state = S.STATE_FLASHCARDS
    card = {"id": 2}
    ctx.flashcard_modal_card = card
    monkeypatch.setattr(switchyard.os.path, "exists", lambda p: pytest.fail("asked for " + p))
    route(ctx, press(X), ticks=44)
    assert (ctx.state, ctx.flashcard_modal_card, ctx.toasts[-1]) == (S.STATE_FLASHCARDS, card, "Book file not found")


def test_a_book_that_does_not_open_is_tried_again_under_the_library_folder(monkeypatch):
    c = Calls(monkeypatch)
    c.replace("load_book", False)
    monkeypatch.setattr(switchyard.os.path, "exists", lambda p: True)
    ctx = make_ctx(state=S.STATE_FLASHCARDS, current_path="/lib",
                   flashcard_modal_card={"filepath": "/lib/b.epub", "scroll_y": 2})
    route(ctx, press(X))
    assert c.log == ["load_book", "load_book"] and ctx.toasts == ["Book file not found"]


@pytest.mark.parametrize("btn, scroll, max_s, new", [
    (LS, 5, 9, 2), (LS, 2, 9, 0), (LS, 0, 9, 0), (RS, 4, 6, 6), (RS, 6, 6, 6), (RS, 0, 0, 0),
])
def test_the_open_card_scrolls_by_three(monkeypatch, btn, scroll, max_s, new):
    c = Calls(monkeypatch)
    c.replace("get_flashcard_modal_max_scroll", max_s)
    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcard_modal_card={"id": 1}, flashcard_modal_scroll=scroll)
    route(ctx, press(btn))
    assert ctx.flashcard_modal_scroll == new and ctx.needs_redraw and ctx.state == S.STATE_FLASHCARDS


def test_the_open_card_closes_asks_for_deletion_and_ignores_b():
    card = {"id": 3}
    for btn, fields in ((A, {"flashcard_modal_card": None, "flashcard_modal_scroll": 0}),
                        (BACK, {"flashcard_modal_card": None, "flashcard_modal_scroll": 0}),
                        (Y, {"flashcard_modal_card": card, "flashcard_delete_confirm": card}),
                        (B, {"flashcard_modal_card": card, "needs_redraw": False})):
        ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcard_modal_card=card, flashcard_modal_scroll=4)
        route(ctx, press(btn))
        for k, v in fields.items():
            assert getattr(ctx, k) == v, (btn, k)
    ctx = make_ctx(state=S.STATE_FLASHCARDS, flashcards_list=[card])
    route(ctx, press(A), press(X))
    assert ctx.needs_redraw is False
    route(ctx, press(Y))
    assert ctx.flashcard_delete_confirm is card and ctx.flashcard_modal_card is None
