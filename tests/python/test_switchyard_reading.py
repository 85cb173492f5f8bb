"""The text reader's screens through real controller events: the reader's own
buttons, the typography popup, the triggers, the word cursor with the flashcard
capture, the table of contents and the image view, on real EPUB books laid out by
the text reader engine."""
import os

import pytest
import sdl2

import constants
import context
import pagewright
import storage
import switchyard
from pagewright_book_util import PNG, make_epub
from switchyard_pad import Pad
from switchyard_util import A, B, BACK, DOWN, LEFT, LS, RIGHT, RS, UP, X, Y, reader_host

LIVE_MANUAL = "/usr/share/doc/live-manual/epub/live-manual.en.epub"
L2 = sdl2.SDL_CONTROLLER_AXIS_TRIGGERLEFT
R2 = sdl2.SDL_CONTROLLER_AXIS_TRIGGERRIGHT
STICK = sdl2.SDL_CONTROLLER_BUTTON_LEFTSTICK
READER, TOC, IMAGE_VIEW = constants.STATE_READER, constants.STATE_TOC, constants.STATE_IMAGE_VIEW


@pytest.fixture
def host(tmp_path, monkeypatch, ttf):
    reader_host(tmp_path, monkeypatch, paragraph_spacing=1.5)
    return tmp_path


@pytest.fixture
def pad():
    made = []

    def attach(ctx):
        made.append(Pad(ctx))
        return made[-1]
    yield attach
    for p in made:
        p.close()


def open_book(path):
    ctx = context.Context(None)
    assert pagewright.load_book(ctx, path) is True
    ctx.state = READER
    ctx.needs_redraw = False
    return ctx


@pytest.fixture
def manual(host):
    if not os.path.exists(LIVE_MANUAL):
        pytest.skip("live-manual-epub is not installed")
    return LIVE_MANUAL


@pytest.fixture
def layouts(monkeypatch):
    """Records each layout the router asks for, then lays out for real."""
    calls = []
    real = switchyard.recalculate_layout

    def recalc(ctx, **kw):
        calls.append(kw)
        return real(ctx, **kw)
    monkeypatch.setattr(switchyard, "recalculate_layout", recalc)
    return calls


# --- the reader's own buttons --------------------------------------------------------

def test_pages_and_lines_move_as_the_engine_moves(manual, pad):
    ctx = open_book(manual)
    twin = open_book(manual)
    p = pad(ctx)
    moves = [(RS, (1, 0)), (RS, (1, 0)), (DOWN, (0, 1)), (DOWN, (0, 1)), (UP, (0, -1)),
             (LS, (-1, 0)), (RIGHT, (1, 0)), (LEFT, (-1, 0)), (RS, (1, 0))]
    for btn, (dx, dy) in moves:
        before = ctx.reader_scroll_y
        p.down(ctx, btn)
        pagewright.handle_reader_direction(twin, dx, dy)
        assert (ctx.current_ch_idx, ctx.reader_scroll_y) == (twin.current_ch_idx, twin.reader_scroll_y)
        assert ctx.needs_redraw is True
        ctx.needs_redraw = False
        p.up(ctx, btn)
        assert before != ctx.reader_scroll_y or btn in (UP, LEFT)
    # Paging on past the chapter's end goes into the next chapter, with its toast.
    while ctx.current_ch_idx == 0:
        p.tap(ctx, RS)
    assert ctx.reader_scroll_y == 0 and ctx.toasts[-1].startswith("Chương 2: ")


def test_hud_theme_rotation_and_back(manual, pad):
    ctx = open_book(manual)
    p = pad(ctx)
    p.tap(ctx, B)
    assert ctx.show_hud is False and ctx.needs_redraw is True
    p.tap(ctx, B)
    assert ctx.show_hud is True
    themes = len(constants.THEMES)
    for step in range(1, themes + 1):
        p.tap(ctx, X)
        assert ctx.theme_idx == step % themes == storage.load_setting("theme_idx")
    landscape = ctx.lines_per_page
    seen = []
    for _ in range(4):
        p.tap(ctx, Y)
        w, h = ctx.get_reader_view_size()
        assert ctx.lines_per_page == max(1, (h - 105) // ctx.line_height)
        seen.append((ctx.reader_rotation_idx, storage.load_setting("reader_rotation_idx"), ctx.toasts[-1]))
    assert seen == [(1, 1, "Rotate: 90°"), (2, 2, "Rotate: 180°"), (3, 3, "Rotate: 270°"), (0, 0, "Rotate: 0°")]
    assert ctx.lines_per_page == landscape and seen and ctx.lines_per_page != (1024 - 105) // ctx.line_height
    p.tap(ctx, RS, RS)
    shown = ctx.reader_scroll_y
    p.tap(ctx, BACK)
    assert ctx.state == constants.STATE_BROWSE
    assert storage.load_save(manual)["scroll_y"] == shown


def test_buttons_the_reader_does_not_use_ask_for_no_redraw(manual, pad):
    ctx = open_book(manual)
    p = pad(ctx)
    p.tap(ctx, sdl2.SDL_CONTROLLER_BUTTON_RIGHTSTICK)
    assert ctx.needs_redraw is False and ctx.reader_scroll_y == 0


# --- the typography popup ----------------------------------------------------------------

ROWS = [  # row, field, start, button, wanted, layout asked for (None: none)
    (0, "current_font_size", 60, RIGHT, 60, False), (0, "current_font_size", 18, LEFT, 18, False),
    (0, "current_font_size", 21, LS, 19, False), (0, "current_font_size", 19, LEFT, 18, False),
    (0, "current_font_size", 70, LEFT, 68, False), (0, "current_font_size", 70, RS, 60, False),
    (1, "line_spacing_mult", 1.0, LEFT, 1.0, True), (1, "line_spacing_mult", 2.15, RIGHT, 2.2, True),
    (1, "line_spacing_mult", 2.2, RIGHT, 2.2, True), (1, "line_spacing_mult", 1.02, LEFT, 1.0, True),
    (1, "line_spacing_mult", 1.4, RIGHT, 1.45, True),
    (2, "paragraph_spacing_mult", 1.0, LEFT, 1.0, True), (2, "paragraph_spacing_mult", 2.5, RIGHT, 3.0, True),
    (2, "paragraph_spacing_mult", 3.0, RIGHT, 3.0, True),
    (3, "word_spacing_mult", 0.8, LEFT, 0.8, False), (3, "word_spacing_mult", 2.5, RIGHT, 2.5, False),
    (3, "word_spacing_mult", 1.0, RIGHT, 1.1, False), (3, "word_spacing_mult", 1.3, LEFT, 1.2, False),
    (4, "margin_side", 10, LEFT, 10, False), (4, "margin_side", 55, RIGHT, 60, False),
    (4, "margin_side", 30, LS, 25, False),
    (5, "text_justify", True, LEFT, False, None), (5, "text_justify", False, RIGHT, True, None),
    (6, "theme_idx", 0, LEFT, len(constants.THEMES) - 1, None),
    (6, "theme_idx", len(constants.THEMES) - 1, RIGHT, 0, None),
]


@pytest.mark.parametrize("row,field,start,btn,want,metrics", ROWS)
def test_each_popup_row_steps_within_its_bounds(host, pad, layouts, row, field, start, btn, want, metrics):
    path = make_epub(host / "b.epub", [("One", "<p>%s</p>" % " ".join("w%d" % i for i in range(400)))])
    ctx = open_book(path)
    p = pad(ctx)
    p.trigger(ctx, R2, 20000)
    assert ctx.show_typography_popup is True and ctx.typography_sel_idx == 0
    for _ in range(row):
        p.tap(ctx, DOWN)
    setattr(ctx, field, start)
    lines_before = ctx.reader_lines
    del layouts[:]
    ctx.needs_redraw = False
    p.tap(ctx, btn)
    got = getattr(ctx, field)
    assert got == want and type(got) is type(want)
    assert ctx.needs_redraw is True
    assert layouts == ([] if metrics is None else [{"only_metrics": metrics}])
    if metrics is False:
        assert ctx.reader_lines is not lines_before  # broken into lines again
    elif metrics:
        assert ctx.reader_lines is lines_before
    if row == 6:
        assert storage.load_setting("theme_idx") == want


def test_popup_rows_wrap_defaults_and_ignored_buttons(host, pad):
    path = make_epub(host / "b.epub", [("One", "<p>a b c</p>")])
    ctx = open_book(path)
    p = pad(ctx)
    p.trigger(ctx, R2, 30000)
    p.tap(ctx, UP)
    assert ctx.typography_sel_idx == 6
    p.tap(ctx, DOWN)
    assert ctx.typography_sel_idx == 0
    # Missing paragraph spacing counts as 1.0, missing justification as true.
    del ctx.paragraph_spacing_mult
    del ctx.text_justify
    p.tap(ctx, DOWN, DOWN, RIGHT, DOWN, DOWN, DOWN, RIGHT)
    assert (ctx.paragraph_spacing_mult, ctx.text_justify) == (1.5, False)
    ctx.needs_redraw = False
    p.tap(ctx, X, Y, STICK)
    assert ctx.needs_redraw is False and ctx.show_typography_popup is True
    assert ctx.reader_cursor_mode is False


def test_save_stores_the_record_for_all_books(manual, pad):
    ctx = open_book(manual)
    p = pad(ctx)
    p.tap(ctx, RS)
    shown = ctx.reader_scroll_y
    p.trigger(ctx, R2, 20000)
    p.tap(ctx, RIGHT)  # text size 22
    p.tap(ctx, UP, RIGHT)  # theme + 1
    p.tap(ctx, B)
    assert ctx.show_typography_popup is False
    assert ctx.toasts[-1] == "Saved Typography for All Books"
    assert storage.load_typography_settings() == {
        "font_size": 22, "line_spacing": 1.5, "paragraph_spacing": 1.5, "word_spacing": 1.0,
        "margin_side": 20, "text_justify": True, "font_file": ctx.current_font_file}
    assert storage.load_setting("theme_idx") == 1
    assert storage.load_save(manual)["scroll_y"] == ctx.reader_scroll_y
    # A second book opens with the saved typography.
    other = open_book(manual)
    assert (other.current_font_size, other.line_height) == (22, 33)
    assert shown > 0


def test_r2_saves_an_open_popup_with_missing_fields_at_their_defaults(host, pad):
    path = make_epub(host / "b.epub", [("One", "<p>a b c</p>")])
    ctx = open_book(path)
    p = pad(ctx)
    p.trigger(ctx, R2, 20000)
    del ctx.paragraph_spacing_mult, ctx.current_font_file, ctx.text_justify
    p.trigger(ctx, R2, 16000)  # still latched: nothing
    assert ctx.show_typography_popup is True
    p.trigger(ctx, R2, 7999)
    p.trigger(ctx, R2, 16001)
    assert ctx.show_typography_popup is False and ctx.toasts[-1] == "Saved Typography for All Books"
    rec = storage.load_typography_settings()
    assert (rec["paragraph_spacing"], rec["font_file"], rec["text_justify"]) == (1.0, "", True)


@pytest.mark.parametrize("change,full", [
    ([(1, RIGHT)], False),            # line spacing: metrics only
    ([(2, RIGHT)], False),            # paragraph spacing
    ([(0, RIGHT), (0, LEFT)], False),  # size changed and back
    ([(0, RIGHT)], True),
    ([(3, RIGHT)], True),
    ([(4, LEFT)], True),
])
def test_cancel_restores_the_snapshot_with_the_layout_the_change_needs(manual, pad, layouts, change, full):
    ctx = open_book(manual)
    p = pad(ctx)
    saved = dict(storage.load_typography_settings())
    p.trigger(ctx, R2, 20000)
    snapshot = (ctx.current_font_size, ctx.line_spacing_mult, ctx.paragraph_spacing_mult,
                ctx.word_spacing_mult, ctx.margin_side, ctx.text_justify, ctx.theme_idx)
    for row, btn in change:
        ctx.typography_sel_idx = row
        p.tap(ctx, btn)
    # Theme and justification changed too: neither moves the line breaks.
    ctx.typography_sel_idx = 6
    p.tap(ctx, LEFT)
    ctx.typography_sel_idx = 5
    p.tap(ctx, RIGHT)
    ctx.reader_scroll_y = 10 ** 6
    del layouts[:]
    p.tap(ctx, BACK)
    assert layouts == [{"only_metrics": not full}]
    assert (ctx.current_font_size, ctx.line_spacing_mult, ctx.paragraph_spacing_mult, ctx.word_spacing_mult,
            ctx.margin_side, ctx.text_justify, ctx.theme_idx) == snapshot
    assert ctx.reader_scroll_y == max(0, len(ctx.reader_lines) - ctx.lines_per_page)
    assert ctx.show_typography_popup is False
    assert storage.load_setting("theme_idx") == snapshot[-1]
    assert storage.load_typography_settings() == saved


# --- triggers ---------------------------------------------------------------------------

def test_l2_cancels_the_popup_and_opens_the_chapter_list_at_the_current_chapter(manual, pad, layouts):
    ctx = open_book(manual)
    p = pad(ctx)
    n = len(ctx.chapter_offsets)
    pagewright.load_chapter_layout(ctx, n - 2)
    p.trigger(ctx, R2, 20000)
    p.tap(ctx, DOWN)
    ctx.line_spacing_mult = 1.9
    del layouts[:]
    ctx.visible_items = 10
    p.trigger(ctx, L2, 20000)
    assert layouts == [{}]  # a full layout, with the engine's defaults
    assert ctx.line_spacing_mult == 1.5 and ctx.show_typography_popup is False
    assert (ctx.state, ctx.toc_tab, ctx.toc_sel_index) == (TOC, 0, n - 2)
    assert ctx.toc_scroll_y == max(0, min(n - 2 - 5, n - 10))
    # From the table of contents L2 goes back to the text (after a release).
    p.trigger(ctx, L2, 16001)
    assert ctx.state == TOC
    p.trigger(ctx, L2, 8000)
    p.trigger(ctx, L2, 16001)
    assert ctx.state == TOC  # 8000 did not re-arm
    p.trigger(ctx, L2, 7999)
    p.trigger(ctx, L2, 16001)
    assert ctx.state == READER


@pytest.mark.parametrize("chapter,visible,want", [(3, 10, 0), (9, 10, 0), (10, 10, 5), ("mid", 10, None),
                                                   ("end", 10, None), (5, 500, 0)])
def test_toc_window_centres_the_chapter_without_passing_the_last_page(manual, pad, chapter, visible, want):
    ctx = open_book(manual)
    p = pad(ctx)
    n = len(ctx.chapter_offsets)
    ch = {"mid": n // 2, "end": n - 1}.get(chapter, chapter)
    pagewright.load_chapter_layout(ctx, ch)
    ctx.visible_items = visible
    p.trigger(ctx, L2, 20000)
    expect = want if want is not None else max(0, min(ch - visible // 2, max(0, n - visible)))
    assert (ctx.toc_sel_index, ctx.toc_scroll_y) == (ch, expect)


def test_a_missing_chapter_field_opens_the_list_at_chapter_zero(host, pad):
    ctx = open_book(make_epub(host / "b.epub", [("One", "<p>a</p>"), ("Two", "<p>b</p>")]))
    p = pad(ctx)
    del ctx.current_ch_idx
    p.trigger(ctx, L2, 20000)
    assert (ctx.state, ctx.toc_sel_index, ctx.toc_scroll_y) == (TOC, 0, 0)


@pytest.mark.parametrize("state", [constants.STATE_BROWSE, constants.STATE_FAVOURITES, constants.STATE_FLASHCARDS])
def test_list_screens_step_the_theme_unless_a_deletion_is_pending(host, pad, state):
    ctx = context.Context(None)
    ctx.state = state
    p = pad(ctx)
    last = len(constants.THEMES) - 1
    p.trigger(ctx, L2, 20000)
    assert ctx.theme_idx == last == storage.load_setting("theme_idx")
    p.trigger(ctx, R2, 20000)
    assert ctx.theme_idx == 0
    ctx.flashcard_delete_confirm = {}
    ctx.needs_redraw = False
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, R2, 0)
    p.trigger(ctx, L2, 20000)
    p.trigger(ctx, R2, 20000)
    assert ctx.theme_idx == 0 and ctx.needs_redraw is False
    assert (ctx.l2_pressed, ctx.r2_pressed) == (True, True)


@pytest.mark.parametrize("state", [TOC, IMAGE_VIEW, constants.STATE_FORMAT_FILTER, constants.STATE_ABOUT,
                                   constants.STATE_QUIT_CONFIRM])
def test_r2_on_other_screens_only_latches(host, pad, state):
    ctx = context.Context(None)
    ctx.state = state
    p = pad(ctx)
    ctx.needs_redraw = False
    p.trigger(ctx, R2, 20000)
    assert (ctx.r2_pressed, ctx.state, ctx.needs_redraw, ctx.theme_idx) == (True, state, False, 0)


def test_stick_axes_change_nothing(host, pad):
    ctx = context.Context(None)
    p = pad(ctx)
    before = dict(vars(ctx))
    for axis in range(4):
        assert sdl2.SDL_JoystickSetVirtualAxis(p.joy, axis, 30000) == 0
    from switchyard_pad import pending_events
    p.route(ctx, pending_events())
    assert {k: v for k, v in vars(ctx).items() if k != "cover_manager"} == \
        {k: v for k, v in before.items() if k != "cover_manager"}


# --- the word cursor ------------------------------------------------------------------

def cursor_book(host):
    body = ("<p>one two three four five six</p><p>seven eight nine</p><p>ten</p>"
            "<img src='../Images/a.png'/>"
            "<p>alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu</p>")
    return make_epub(host / "My Novel.epub", [("Opening", body), ("Second", "<p>x y z</p>")],
                     images={"a.png": PNG})


def words_at(ctx):
    return ctx.get_line_words(ctx.cursor_line)[ctx.cursor_word_idx]


def test_the_cursor_walks_words_and_skips_lines_without_words(host, pad):
    ctx = open_book(cursor_book(host))
    p = pad(ctx)
    ctx.reader_scroll_y = 1  # an empty line on top
    p.tap(ctx, A)
    assert (ctx.reader_cursor_mode, ctx.cursor_line, ctx.cursor_word_idx) == (True, 2, 0)
    assert ctx.reader_scroll_y == 1
    p.tap(ctx, UP)  # line 0 is above the page: the view follows
    assert (words_at(ctx), ctx.reader_scroll_y) == ("one", 0)
    p.tap(ctx, RIGHT, RIGHT, RIGHT, RIGHT, RIGHT)
    assert words_at(ctx) == "six"
    p.tap(ctx, DOWN)  # word 5 onto a line of three words: its last
    assert words_at(ctx) == "nine"
    p.tap(ctx, RIGHT)  # past the line's end, over the empty line
    assert words_at(ctx) == "ten"
    p.tap(ctx, RIGHT)  # over the empty line and the picture
    assert words_at(ctx) == "alpha"
    p.tap(ctx, LEFT)
    assert words_at(ctx) == "ten"
    p.tap(ctx, LEFT)
    assert words_at(ctx) == "nine"
    ctx.needs_redraw = False
    p.tap(ctx, LS, RS)
    assert ctx.needs_redraw is False and ctx.reader_scroll_y == 0
    last = max(i for i in range(len(ctx.reader_lines)) if ctx.get_line_words(i))
    for _ in range(len(ctx.reader_lines)):
        p.tap(ctx, DOWN)
    assert ctx.cursor_line == last
    p.tap(ctx, DOWN)
    assert ctx.cursor_line == last and ctx.needs_redraw is True
    p.tap(ctx, STICK)
    assert (ctx.reader_cursor_mode, ctx.selection_anchor) == (False, None)


def test_the_view_follows_the_cursor_by_single_lines(host, pad):
    body = "".join("<p>w%d</p>" % i for i in range(60))
    ctx = open_book(make_epub(host / "b.epub", [("One", body)]))
    p = pad(ctx)
    p.tap(ctx, A)
    shown = ctx.page_items_drawn
    while ctx.cursor_line < shown:
        p.tap(ctx, DOWN)
    assert ctx.reader_scroll_y == ctx.cursor_line - shown + 1 == 1
    ctx.page_items_drawn = 0  # then the page counts lines_per_page
    ctx.lines_per_page = 4
    p.tap(ctx, DOWN)
    assert ctx.reader_scroll_y == ctx.cursor_line - 3


def test_a_selection_becomes_a_flashcard_with_title_chapter_and_page(host, pad):
    ctx = open_book(cursor_book(host))
    p = pad(ctx)
    p.tap(ctx, A, RIGHT, RIGHT, RIGHT, RIGHT)  # "five"
    p.tap(ctx, B)
    assert ctx.toasts[-1] == "Selection started. Move to end and press A"
    assert ctx.selection_anchor == (0, 4)
    p.tap(ctx, DOWN, DOWN, RIGHT, RIGHT)  # "nine", "ten", then over an empty line and a picture
    p.tap(ctx, B)
    assert ctx.toasts[-1] == "Flashcard Saved!"
    assert (ctx.reader_cursor_mode, ctx.selection_anchor) == (False, None)
    card = storage.load_flashcards()[-1]
    assert card["text"] == "five six seven eight nine ten alpha beta"
    assert (card["book_title"], card["author"], card["chapter_title"], card["page"]) == ("My Novel", "", "Opening", 1)
    assert (card["filepath"], card["scroll_y"]) == (ctx.current_filepath, ctx.reader_scroll_y)


def test_a_selection_made_backwards_on_a_later_page_and_chapter(host, pad):
    ctx = open_book(cursor_book(host))
    p = pad(ctx)
    # Ten lines a page: a start on line 12 is on page 2; the second chapter's title.
    pagewright.load_chapter_layout(ctx, 1)
    ctx.reader_lines = ["", "      x y z"] + [""] * 10 + ["      p q r s"]
    ctx.lines_per_page = 10
    p.tap(ctx, A)
    assert ctx.cursor_line == 1
    ctx.cursor_line, ctx.cursor_word_idx = 12, 3
    p.tap(ctx, X)
    p.tap(ctx, LEFT, LEFT)  # back to "q"
    p.tap(ctx, X)  # X again moves the anchor
    assert ctx.selection_anchor == (12, 1)
    p.tap(ctx, LEFT)
    p.tap(ctx, B)  # with an anchor B captures at once
    card = storage.load_flashcards()[-1]
    assert (card["text"], card["chapter_title"], card["page"]) == ("p q", "Second", 2)
    assert ctx.toasts[-1] == "Flashcard Saved!" and "Selection started" not in " ".join(ctx.toasts)


def test_a_selection_without_words_saves_nothing(host, pad):
    ctx = open_book(cursor_book(host))
    p = pad(ctx)
    ctx.chapter_offsets = []
    p.tap(ctx, A, X)
    ctx.selection_anchor = (1, 0)
    ctx.cursor_line, ctx.cursor_word_idx = 1, 2
    ctx.needs_redraw = False
    p.tap(ctx, B)
    assert storage.load_flashcards() == [] and ctx.needs_redraw is False
    assert ctx.reader_cursor_mode is True and ctx.selection_anchor == (1, 0)
    p.tap(ctx, Y)
    assert ctx.selection_anchor is None
    ctx.cursor_line, ctx.cursor_word_idx = 0, 0
    p.tap(ctx, X, B)  # one word; with no chapters the title is "Chapter 1"
    card = storage.load_flashcards()[-1]
    assert (card["text"], card["chapter_title"]) == ("one", "Chapter 1")


# --- table of contents and image view ----------------------------------------------------

def image_book(host, name="pics.epub"):
    chapters = [("Text", "<p>intro</p>" + "<p>filler</p>" * 40 + "<img src='../Images/b.png'/><p>after</p>"),
                ("Gallery", "<p>only here</p><img src='../Images/c.png'/>")]
    return make_epub(host / name, chapters, images={"a.png": PNG, "b.png": PNG, "c.png": PNG})


def test_chapter_jumps_and_the_way_back_from_the_list(manual, pad):
    ctx = open_book(manual)
    p = pad(ctx)
    p.tap(ctx, RS)
    shown = (ctx.current_ch_idx, ctx.reader_scroll_y)
    p.trigger(ctx, L2, 20000)
    p.tap(ctx, DOWN, DOWN, DOWN)
    assert ctx.toc_sel_index == 3
    p.tap(ctx, A)
    assert (ctx.state, ctx.current_ch_idx, ctx.reader_scroll_y) == (READER, *shown)
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, L2, 20000)
    p.tap(ctx, DOWN, DOWN, DOWN, B)
    assert (ctx.state, ctx.current_ch_idx, ctx.reader_scroll_y) == (READER, 3, 0)
    twin = open_book(manual)
    pagewright.load_chapter_layout(twin, 3)
    assert ctx.reader_lines == twin.reader_lines
    # Y on an EPUB does nothing; X on the chapters tab neither.
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, L2, 20000)
    ctx.needs_redraw = False
    p.tap(ctx, Y, X)
    assert ctx.state == TOC and ctx.needs_redraw is False


def test_the_images_tab_finds_an_image_in_the_text_or_says_it_is_not_there(host, pad):
    ctx = open_book(image_book(host))
    p = pad(ctx)
    p.trigger(ctx, L2, 20000)
    p.tap(ctx, RS)
    assert ctx.toc_tab == 1
    p.tap(ctx, RIGHT)  # b.png, in the chapter on show
    p.tap(ctx, B)
    line = next(i for i, it in enumerate(ctx.reader_lines) if isinstance(it, dict) and it.get("type") == "image")
    assert ctx.state == READER
    assert ctx.reader_scroll_y == max(0, min(line, len(ctx.reader_lines) - ctx.lines_per_page))
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, L2, 20000)
    assert ctx.toc_tab == 0  # the list opens on the chapters again
    p.tap(ctx, LS, RIGHT)  # c.png lies in the other chapter
    ctx.needs_redraw = False
    p.tap(ctx, B)
    assert ctx.state == TOC and ctx.toasts[-1] == "Image not in text (use X to view)"
    assert ctx.needs_redraw is True


def test_a_book_without_images_keeps_its_chapters_tab(manual, pad, host):
    ctx = open_book(make_epub(host / "plain.epub", [("One", "<p>a</p>")]))
    p = pad(ctx)
    p.trigger(ctx, L2, 20000)
    ctx.needs_redraw = False
    p.tap(ctx, LS, RS)
    assert (ctx.toc_tab, ctx.needs_redraw) == (0, False)


def test_the_image_view_steps_zooms_pans_turns_and_returns(host, pad):
    ctx = open_book(image_book(host))
    p = pad(ctx)
    p.trigger(ctx, L2, 20000)
    p.tap(ctx, LS, RIGHT)
    p.tap(ctx, X)
    assert (ctx.state, ctx.current_image_idx, ctx.image_view_source) == (IMAGE_VIEW, 1, "toc")
    assert (ctx.image_zoom, ctx.image_pan_x, ctx.image_pan_y, ctx.image_rotation) == (-1.0, 0, 0, 0)
    p.tap(ctx, RS, RS)
    assert ctx.current_image_idx == 0  # wrapped
    p.tap(ctx, LS)
    assert ctx.current_image_idx == 2
    ctx.needs_redraw = False
    p.tap(ctx, LEFT)
    assert (ctx.image_pan_x, ctx.needs_redraw) == (0, False)  # fitted: no pan
    p.tap(ctx, X)
    assert ctx.image_zoom == 1.5
    p.tap(ctx, LEFT, LEFT, RIGHT, UP, UP, DOWN)
    assert (ctx.image_pan_x, ctx.image_pan_y) == (60, 60)
    p.tap(ctx, Y)
    assert (ctx.image_rotation, ctx.image_zoom, ctx.image_pan_x, ctx.image_pan_y) == (1, -1.0, 0, 0)
    p.tap(ctx, X, RS)  # a new image keeps the turn, fits again
    assert (ctx.current_image_idx, ctx.image_rotation, ctx.image_zoom) == (0, 1, -1.0)
    p.tap(ctx, Y, Y, Y)
    assert ctx.image_rotation == 0
    ctx.image_zoom = 0
    p.tap(ctx, X)
    assert ctx.image_zoom == 1.5
    p.tap(ctx, B)
    assert ctx.show_hud is False
    p.tap(ctx, BACK)
    assert (ctx.state, ctx.toc_tab, ctx.toc_img_sel_index) == (TOC, 1, 0)
    # Opened from elsewhere, the view returns to the text; so does L2.
    p.tap(ctx, Y)
    ctx.image_view_source = "reader"
    p.tap(ctx, A)
    assert ctx.state == READER
    ctx.state = IMAGE_VIEW
    p.trigger(ctx, L2, 0)
    p.trigger(ctx, L2, 20000)
    assert ctx.state == READER


def test_trigger_events_of_another_kind_are_read_through_their_attributes(host):
    """An event that is not the binding's own structure: its members are read as
    attributes, the thresholds the same."""
    import types
    ctx = context.Context(None)
    ctx.state = constants.STATE_BROWSE

    def axis(a, v):
        return types.SimpleNamespace(type=sdl2.SDL_CONTROLLERAXISMOTION, caxis=types.SimpleNamespace(axis=a, value=v))
    switchyard.route_events(ctx, [axis(R2, 16000), axis(L2, 8000)], 0)
    assert (ctx.theme_idx, ctx.l2_pressed, ctx.r2_pressed) == (0, False, False)
    switchyard.route_events(ctx, [axis(R2, 16001), axis(R2, 30000), axis(R2, 7999), axis(R2, 16001)], 0)
    assert ctx.theme_idx == 2 % len(constants.THEMES) and ctx.r2_pressed is True
    switchyard.route_events(ctx, [axis(sdl2.SDL_CONTROLLER_AXIS_LEFTX, 30000)], 0)
    assert ctx.theme_idx == 2 % len(constants.THEMES)
