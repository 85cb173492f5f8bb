"""Index fields at the ends of the C long long range: every move of the held d-pad, the
timed stick steps and the router's d-pad and word cursor gives what the same lines of
Python give with the runtime's unbounded ints, also where the sum passes the range."""
import pytest

import constants
import continuous_reference
import switchyard
from continuous_util import comic, frame, make_ctx, pads  # noqa: F401
from switchyard_util import DOWN, LEFT, RIGHT, UP, press

S = constants
BIG, LOW = 2 ** 63 - 1, -2 ** 63
# each end of the range, and just inside it by the steps the moves take (1, 4, 5, 8)
VALUES = [LOW, LOW + 1, LOW + 4, LOW + 8, BIG - 8, BIG - 4, BIG - 1, BIG]
VALUE_IDS = ["low", "low+1", "low+4", "low+8", "big-8", "big-4", "big-1", "big"]
DIRS = ("up", "down", "left", "right")


def held(direction, timer=20, **fields):
    """The four held flags with `direction` raised, its axis's counter at `timer`."""
    out = {"dpad_%s_held" % d: d == direction for d in DIRS}
    out["dpad_timer" if direction in ("up", "down") else "dpad_horiz_timer"] = timer
    out.update(fields)
    return out


# --- the moves as their Python lines -------------------------------------------------

def list_move(d, n, s, w, v, floor_right=False):
    """(selection, window start) after a list move; n > 0."""
    if d == "up":
        if s == 0:
            return n - 1, max(0, n - v)
        s -= 1
        return s, s if s < w else w
    if d == "down":
        if s == n - 1:
            return 0, 0
        s += 1
        return s, s - v + 1 if s >= w + v else w
    if d == "left":
        return max(0, s - v), max(0, w - v)
    s = min(s + v, n - 1)
    return max(0, s) if floor_right else s, min(w + v, max(0, n - v))


def grid_move(d, n, s):
    if d == "up":
        s = s - 4 if s >= 4 else min(((n - 1) // 4) * 4 + s % 4, n - 1)
    elif d == "down":
        s = s + 4 if s + 4 < n else s % 4
    elif d == "left":
        s = n - 1 if s == 0 else s - 1
    else:
        s = 0 if s == n - 1 else s + 1
    return s, (s // 8) * 8


def image_move(d, total, i):
    return {"up": i - 4 if i >= 4 else 0, "down": i + 4 if i + 4 < total else total - 1,
            "left": max(0, i - 1), "right": min(i + 1, total - 1)}[d]


def page_move(d, total, p):
    return {"up": max(0, p - 5), "down": min(p + 5, total - 1), "left": max(0, p - 1),
            "right": min(p + 1, total - 1)}[d]


# --- the held d-pad -------------------------------------------------------------------

def library(n, mode, d, **fields):
    items = [{"name": "b%02d.epub" % i, "is_dir": False} for i in range(n)]
    ctx = make_ctx(state=S.STATE_BROWSE, library_view_mode=mode, current_path="/lib", **held(d, **fields))
    ctx.get_list_items = lambda: items
    return ctx


def toc(d, sel=5, scroll=3, visible=10):
    return make_ctx(state=S.STATE_TOC, toc_tab=0, chapter_offsets=[("c", i) for i in range(30)],
                    **held(d, toc_sel_index=sel, toc_scroll_y=scroll, visible_items=visible))


def toc_want(d, sel=5, scroll=3, visible=10):
    return dict(zip(("toc_sel_index", "toc_scroll_y"), list_move(d, 30, sel, scroll, visible)))


def cards(d, sel=5, scroll=3):
    return make_ctx(state=S.STATE_FLASHCARDS, flashcards_list=[{"text": "c%d" % i} for i in range(10)],
                    **held(d, flashcards_sel_idx=sel, flashcards_scroll_y=scroll))


def cards_want(d, sel=5, scroll=3):
    return dict(zip(("flashcards_sel_idx", "flashcards_scroll_y"), list_move(d, 10, sel, scroll, 4)))


def list_want(d, sel=7, scroll=2):
    s, w = list_move(d, 20, sel, scroll, 8, floor_right=True)
    return {"sel_index": s, "scroll_y": w}


def grid_want(d, v):
    s, w = grid_move(d, 10, v)
    return {"sel_index": s, "scroll_y": w, "last_prewarm_page": s // 8}


def pages(d, **fields):
    return make_ctx(state=S.STATE_PAGE_SELECT, book_pages=list(range(12)), **held(d, **fields))


HELD = []
for _d in DIRS:
    HELD += [
        ("pages-%s" % _d, lambda v, d=_d: pages(d, page_select_temp=v),
         lambda v, d=_d: {"page_select_temp": page_move(d, 12, v)}),
        ("images-%s" % _d, lambda v, d=_d: make_ctx(state=S.STATE_TOC, toc_tab=1, book_images=list(range(10)),
                                                    **held(d, toc_img_sel_index=v)),
         lambda v, d=_d: {"toc_img_sel_index": image_move(d, 10, v)}),
        ("toc-sel-%s" % _d, lambda v, d=_d: toc(d, sel=v), lambda v, d=_d: toc_want(d, sel=v)),
        ("toc-scroll-%s" % _d, lambda v, d=_d: toc(d, scroll=v), lambda v, d=_d: toc_want(d, scroll=v)),
        ("toc-rows-%s" % _d, lambda v, d=_d: toc(d, visible=v), lambda v, d=_d: toc_want(d, visible=v)),
        ("toc-scroll-and-rows-%s" % _d, lambda v, d=_d: toc(d, scroll=v, visible=v),
         lambda v, d=_d: toc_want(d, scroll=v, visible=v)),
        ("toc-sel-and-other-rows-%s" % _d, lambda v, d=_d: toc(d, sel=v, visible=~v),
         lambda v, d=_d: toc_want(d, sel=v, visible=~v)),
        ("cards-sel-%s" % _d, lambda v, d=_d: cards(d, sel=v), lambda v, d=_d: cards_want(d, sel=v)),
        ("cards-scroll-%s" % _d, lambda v, d=_d: cards(d, scroll=v), lambda v, d=_d: cards_want(d, scroll=v)),
        ("list-sel-%s" % _d, lambda v, d=_d: library(20, "list", d, sel_index=v, scroll_y=2),
         lambda v, d=_d: list_want(d, sel=v)),
        ("list-scroll-%s" % _d, lambda v, d=_d: library(20, "list", d, sel_index=7, scroll_y=v),
         lambda v, d=_d: list_want(d, scroll=v)),
        # counter 0: the move is made and the covers of its page are warmed
        ("grid-%s" % _d, lambda v, d=_d: library(10, "grid", d, timer=0, sel_index=v),
         lambda v, d=_d: grid_want(d, v)),
    ]
HELD += [
    # the counter itself: the rule, then the counter + 1 stored, then read again for the warm-up
    ("counter", lambda v: library(20, "list", "down", timer=v, sel_index=7, scroll_y=0),
     lambda v: dict({"dpad_timer": v + 1}, **(list_want("down", 7, 0) if v > 5 else {"sel_index": 7}))),
    ("filter-up", lambda v: make_ctx(state=S.STATE_FORMAT_FILTER, **held("up", format_filter_sel_index=v)),
     lambda v: {"format_filter_sel_index": (v - 1) % len(S.FORMAT_CATEGORIES)}),
    ("filter-down", lambda v: make_ctx(state=S.STATE_FORMAT_FILTER, **held("down", format_filter_sel_index=v)),
     lambda v: {"format_filter_sel_index": (v + 1) % len(S.FORMAT_CATEGORIES)}),
]


@pytest.mark.parametrize("v", VALUES, ids=VALUE_IDS)
@pytest.mark.parametrize("make,want", [c[1:] for c in HELD], ids=[c[0] for c in HELD])
def test_held_moves_at_the_ends_of_the_range(make, want, v):
    ctx = make(v)
    frame(ctx, 1000)
    expected = want(v)
    assert {k: getattr(ctx, k) for k in expected} == expected


@pytest.mark.parametrize("v", VALUES, ids=VALUE_IDS)
@pytest.mark.parametrize("direction", ["left", "right"])
def test_held_comic_page_turn_at_the_ends_of_the_range(comic, direction, v):
    ctx = comic(3)
    ctx.current_page_idx, ctx.dpad_horiz_timer, ctx.last_comic_page_turn = v, 1, 0
    setattr(ctx, "dpad_%s_held" % direction, True)
    frame(ctx, 1000)
    want = (v - 1 if v > 0 else v) if direction == "left" else (v + 1 if v < 2 else v)
    got = ctx.current_page_idx
    ctx.current_page_idx = 0  # the fixture saves the comic when it closes it
    assert got == want


# --- the timed stick steps ------------------------------------------------------------

class Lines:
    """A chapter as long as a sequence may be: words on every third line."""

    def __len__(self):
        return BIG

    def __getitem__(self, i):
        return "a b c" if i % 3 == 0 else ""


STICK = {"up": {"ly": -20000}, "down": {"ly": 20000}, "left": {"lx": -20000}, "right": {"lx": 20000}}


def cursor_fields(d, line=3, word=None, scroll=0, drawn=12, per_page=14):
    """Word-cursor mode on line 3; left starts at the first word and right at the last,
    so that they go on to another line."""
    if word is None:
        word = {"left": 0, "right": 2}.get(d, 1)
    return {"state": S.STATE_READER, "reader_cursor_mode": True, "show_typography_popup": False,
            "reader_lines": Lines(), "cursor_line": line, "cursor_word_idx": word, "reader_scroll_y": scroll,
            "page_items_drawn": drawn, "lines_per_page": per_page}


def forward_line(d, v):
    """A start line for the move: down and right search forward, which from below 0
    would take some 2**63 steps (as the same Python would), so they start at ~v."""
    return ~v if d in ("down", "right") and v < 0 else v


def popup_fields(**fields):
    return dict({"state": S.STATE_READER, "show_typography_popup": True, "reader_cursor_mode": False}, **fields)


STEPS = []
for _d in DIRS:
    STEPS += [
        ("cursor-line-%s" % _d, _d, lambda v, d=_d: cursor_fields(d, line=forward_line(d, v)), "cursor"),
        ("cursor-word-%s" % _d, _d, lambda v, d=_d: cursor_fields(d, word=v), "cursor"),
        ("cursor-scroll-%s" % _d, _d, lambda v, d=_d: cursor_fields(d, scroll=v), "cursor"),
        ("cursor-drawn-%s" % _d, _d, lambda v, d=_d: cursor_fields(d, scroll=v, drawn=v), "cursor"),
        ("cursor-page-%s" % _d, _d, lambda v, d=_d: cursor_fields(d, scroll=v, drawn=0, per_page=~v), "cursor"),
        ("cursor-line-and-page-%s" % _d, _d,
         lambda v, d=_d: cursor_fields(d, line=forward_line(d, v), drawn=0, per_page=~v), "cursor"),
        ("image-pan-%s" % _d, _d, lambda v: {"state": S.STATE_IMAGE_VIEW, "image_zoom": 1.5, "image_pan_x": v,
                                             "image_pan_y": v}, "image"),
    ]
    STEPS += [("popup-row-%d-%s" % (row, _d), _d,
               lambda v, row=row: popup_fields(typography_sel_idx=row, current_font_size=v, margin_side=v,
                                               theme_idx=v), "popup")
              for row in (0, 4, 6)]
STEPS += [("popup-sel-%s" % d, d, lambda v: popup_fields(typography_sel_idx=v), "popup") for d in ("up", "down")]
STEPS += [("step-count", "down", lambda v: {"state": S.STATE_READER, "reader_cursor_mode": False,
                                            "show_typography_popup": False, "reader_axis_step_count": v}, "scroll")]
WATCHED = ("cursor_line", "cursor_word_idx", "reader_scroll_y", "reader_axis_step_count", "image_pan_x",
           "image_pan_y", "typography_sel_idx", "current_font_size", "margin_side", "theme_idx")


def python_step(ctx, kind, d):
    """The step the frame takes, as the Python transcription's lines take it."""
    flags = [d == x for x in DIRS]
    if kind == "cursor":
        continuous_reference._cursor_step(ctx, *flags)
    elif kind == "popup":
        continuous_reference._popup_step(ctx, *flags)
    elif kind == "image":
        if d in ("up", "down"):
            ctx.image_pan_y += -15 if d == "up" else 15
        else:
            ctx.image_pan_x += -15 if d == "left" else 15
    if ctx.state == S.STATE_READER:
        ctx.reader_axis_step_count = getattr(ctx, "reader_axis_step_count", 0) + 1


@pytest.mark.parametrize("v", VALUES, ids=VALUE_IDS)
@pytest.mark.parametrize("d,fields,kind", [c[1:] for c in STEPS], ids=[c[0] for c in STEPS])
def test_stick_steps_at_the_ends_of_the_range(pads, monkeypatch, d, fields, kind, v):
    for module in (switchyard, continuous_reference):
        for name in ("handle_reader_direction", "recalculate_layout", "write_theme_idx"):
            monkeypatch.setattr(module, name, lambda *a, **k: None)
    pads.add()
    native, python = (make_ctx(pads, last_axis_scroll=0, **fields(v)) for _ in range(2))
    python_step(python, kind, d)
    pads.set(0, **STICK[d])
    frame(native, 100000)
    assert {k: getattr(native, k, None) for k in WATCHED} == {k: getattr(python, k, None) for k in WATCHED}


# --- the router's press: its reads stop at +-2**62 ---------------------------------------

EDGE = [-2 ** 62, -2 ** 62 + 1, 2 ** 62 - 1, 2 ** 62]
EDGE_IDS = ["-2**62", "-2**62+1", "2**62-1", "2**62"]
BUTTON = {"up": UP, "down": DOWN, "left": LEFT, "right": RIGHT}

PRESS = []
for _d in DIRS:
    PRESS += [
        ("toc-scroll-and-rows-%s" % _d, _d, lambda v, d=_d: toc(d, scroll=v, visible=v),
         lambda v, d=_d: toc_want(d, scroll=v, visible=v)),
        ("toc-sel-and-other-rows-%s" % _d, _d, lambda v, d=_d: toc(d, sel=v, visible=-v),
         lambda v, d=_d: toc_want(d, sel=v, visible=-v)),
        ("pages-%s" % _d, _d, lambda v, d=_d: pages(d, page_select_temp=v),
         lambda v, d=_d: {"page_select_temp": page_move(d, 12, v)}),
        ("cursor-drawn-%s" % _d, _d, lambda v, d=_d: make_ctx(**cursor_fields(d, scroll=v, drawn=v)), "cursor"),
        ("cursor-page-%s" % _d, _d,
         lambda v, d=_d: make_ctx(**cursor_fields(d, line=forward_line(d, v), drawn=0, per_page=-v)), "cursor"),
    ]


@pytest.mark.parametrize("v", EDGE, ids=EDGE_IDS)
@pytest.mark.parametrize("d,make,want", [c[1:] for c in PRESS], ids=[c[0] for c in PRESS])
def test_router_press_at_the_ends_of_its_range(d, make, want, v):
    ctx = make(v)
    if want == "cursor":
        python = make(v)
        continuous_reference._cursor_step(python, *[d == x for x in DIRS])
        expected = {k: getattr(python, k) for k in ("cursor_line", "cursor_word_idx", "reader_scroll_y")}
    else:
        expected = want(v)
    switchyard.route_events(ctx, [press(BUTTON[d])], 1000)
    assert {k: getattr(ctx, k) for k in expected} == expected
