"""process_continuous_inputs against its plain-Python transcription: seeded runs of
frames over every screen, with random stick positions on a virtual controller, held
buttons, time steps and screen changes, applied alike to two equal contexts. After
every frame both contexts, the calls made into the engines (recorded, not run) and
the cover manager's requests must be the same, and an error must be the same error."""
import random

import pytest

import constants
import context
import continuous_reference
import switchyard
from continuous_util import frame, pads  # noqa: F401

S = constants
ENGINE = ("handle_reader_direction", "recalculate_layout", "adjust_comic_zoom", "handle_comic_pan",
          "scroll_comic_webtoon", "jump_webtoon_page", "write_theme_idx")
AXIS = [0, 3000, -3000, 4000, 4500, -4500, 8000, -8000, 9999, 10000, -12000, 12000, 14001, -20000, 20000,
        32767, -32768]
STEPS = [0, 1, 16, 16, 16, 33, 50, 99, 100, 180, 260, 451, 600]
SCREENS = [S.STATE_BROWSE, S.STATE_FAVOURITES, S.STATE_FLASHCARDS, S.STATE_TOC, S.STATE_PAGE_SELECT,
           S.STATE_FORMAT_FILTER, S.STATE_COMIC_READER, S.STATE_READER, S.STATE_IMAGE_VIEW, S.STATE_ABOUT]
# fields read without a default, with a value to put back after a frame without them
REQUIRED = {"axis_dir_latch": None, "last_pan_ticks": 0, "prev_fav_sel_idx": 0, "dpad_timer": 0,
            "comic_mode": 0, "last_axis_scroll": 0, "reader_cursor_mode": False, "fav_scroll_y": 0,
            "toc_tab": 0, "page_select_temp": 0, "controllers": None, "comic_pan_x": 0}
LINES = ["a b c", "", "d e f g h", "", "", "i", "j k l m n o p q", "r s"] * 6


class Ctx(context.Context):
    def get_line_words(self, line):
        return self.reader_lines[line].split()


def make(rnd):
    ctx = Ctx(None)
    items = [{"name": "b%02d.epub" % i, "is_dir": False} for i in range(rnd.choice([0, 5, 10, 40]))]
    ctx.get_list_items = lambda: items
    ctx.current_path = "/lib"
    ctx.reader_lines = list(LINES)
    ctx.page_items_drawn, ctx.lines_per_page = rnd.choice([(12, 14), (0, 14)])
    ctx.line_spacing_mult, ctx.word_spacing_mult, ctx.margin_side = 1.15, 1.0, 20
    return ctx


def mutation(rnd, frame_no):
    """What changes on the context before a frame: held flags, a screen, fields."""
    m = {}
    if frame_no == 0 or rnd.random() < 0.08:
        m["state"] = rnd.choice(SCREENS)
        m["library_view_mode"] = rnd.choice(["grid", "list"])
        m["fav_files"] = ["/f%d" % i for i in range(rnd.choice([0, 3, 10, 30]))]
        m["flashcards_list"] = [{"text": "c%d" % i} for i in range(rnd.choice([0, 3, 10]))]
        m["flashcard_modal_card"] = rnd.choice([None, None, {"text": "\n".join(["x"] * 14)}])
        m["flashcard_delete_confirm"] = rnd.choice([None, None, None, {"id": 1}])
        m["toc_tab"] = rnd.choice([0, 1])
        m["chapter_offsets"] = [("c", i) for i in range(rnd.choice([0, 4, 30]))]
        m["book_images"] = ["i%d" % i for i in range(rnd.choice([0, 10]))]
        m["book_pages"] = rnd.choice([[], None, list(range(12)), list(range(300))])
        m["current_page_idx"] = rnd.choice([0, 5, 11])
        m["comic_mode"] = rnd.choice([0, 1])
        m["comic_zoom_level"] = rnd.choice([-1.0, 1.0, 1.002, 1.5, 2.0])
        m["comic_img_w"], m["comic_img_h"] = rnd.choice([(0, 0), (400, 600), (1200, 400)])
        m["reader_rotation_idx"] = rnd.choice([0, 1, 2, 3])
        m["show_typography_popup"] = rnd.random() < 0.4
        m["reader_cursor_mode"] = rnd.random() < 0.4
        m["typography_sel_idx"] = rnd.randrange(7)
        m["cursor_line"], m["cursor_word_idx"] = rnd.choice([(0, 0), (2, 4), (6, 3), (47, 1)])
        m["image_zoom"] = rnd.choice([-1.0, 1.5])
    for name in ("dpad_up_held", "dpad_down_held", "dpad_left_held", "dpad_right_held"):
        if rnd.random() < 0.15:
            m[name] = not rnd.random() < 0.5
    if rnd.random() < 0.1:
        m["comic_zoom_in_held"], m["comic_zoom_in_start"] = rnd.random() < 0.5, rnd.choice([0, 900])
    if rnd.random() < 0.1:
        m["comic_zoom_out_held"], m["comic_zoom_out_start"] = rnd.random() < 0.5, rnd.choice([0, 900])
    if rnd.random() < 0.05:
        m["sel_index"] = rnd.choice([0, 3])
    return m


def snapshot(ctx):
    out = {k: v for k, v in vars(ctx).items() if not callable(v) and k not in ("cover_manager", "comic_thumb_manager")}
    out["covers"] = list(ctx.cover_manager.calls)
    return out


def recorders(monkeypatch, module, log):
    for name in ENGINE:
        def rec(*args, _name=name, **kw):
            log.append((_name, tuple("ctx" if isinstance(a, context.Context) else a for a in args), kw))
        monkeypatch.setattr(module, name, rec)


@pytest.mark.parametrize("seed", range(40))
def test_frames_match_the_transcription(pads, monkeypatch, seed):
    rnd = random.Random(seed)
    pads.add()
    native_log, reference_log = [], []
    recorders(monkeypatch, switchyard, native_log)
    recorders(monkeypatch, continuous_reference, reference_log)
    a, b = make(random.Random(seed)), make(random.Random(seed))
    a.controllers = b.controllers = list(pads.handles)
    ticks = 1000
    for n in range(120):
        m = mutation(rnd, n)
        for ctx in (a, b):
            for k, v in m.items():
                setattr(ctx, k, v)
        if n % 3 == 0:
            pads.set(0, *(rnd.choice(AXIS) if rnd.random() < 0.6 else 0 for _ in range(4)))
        ticks += rnd.choice(STEPS)
        missing = rnd.choice(sorted(REQUIRED)) if rnd.random() < 0.05 else None
        if missing:
            kept = getattr(a, missing)
            for ctx in (a, b):
                delattr(ctx, missing)
        errors = []
        for ctx, step in ((a, switchyard.process_continuous_inputs),
                          (b, continuous_reference.process_continuous_inputs)):
            try:
                if step is switchyard.process_continuous_inputs:
                    frame(ctx, ticks)
                else:
                    step(ctx, ticks)
                errors.append(None)
            except Exception as e:  # the same error on both sides
                errors.append((type(e), str(e)))
        assert errors[0] == errors[1], (seed, n)
        if missing:
            for ctx in (a, b):
                if not hasattr(ctx, missing):
                    setattr(ctx, missing, kept)
        assert snapshot(a) == snapshot(b), (seed, n)
        assert native_log == reference_log, (seed, n)
