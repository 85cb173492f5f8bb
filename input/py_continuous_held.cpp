// Held d-pad repeats: the preamble that makes the frame's four held directions, and
// the arm of the one screen showing. The first move of a press is the router's; these
// make the repeats while the direction stays held.

#include "input/core_continuous_repeat.h"
#include "input/core_dpad.h"
#include "input/py_continuous.h"

namespace switchyard::cont {

namespace {
const Global kBrowse("STATE_BROWSE"), kPageSelect("STATE_PAGE_SELECT"), kFavourites("STATE_FAVOURITES"),
    kFlashcards("STATE_FLASHCARDS"), kToc("STATE_TOC"), kFormatFilter("STATE_FORMAT_FILTER"),
    kComic("STATE_COMIC_READER");
const qb::Name kUpHeld("dpad_up_held"), kDownHeld("dpad_down_held"), kLeftHeld("dpad_left_held"),
    kRightHeld("dpad_right_held");
const qb::Name kTimer("dpad_timer"), kHorizTimer("dpad_horiz_timer");
const qb::Keywords kPanStepKw{"pan_step"};

struct Held {
  bool up = false, down = false, left = false, right = false;
};

// One axis's held-step pass: the first flag of the pair wins; the rule sees the
// counter before this frame's increment, and the counter advances whether or not
// the move was made.
template <class A, class B>
void pass(const Frame& f, bool first, bool second, const qb::Name& timer, bool page_step, A&& move_first,
          B&& move_second) {
  if (!first && !second) {
    set_int(f, timer, 0);
    return;
  }
  long long t = index_field(f, timer);
  if (should_step_repeat(t, page_step)) {
    if (first)
      move_first();
    else
      move_second();
  }
  set(f, timer, add_int(get(f, timer).ptr(), 1).ptr());
}

long long len_of(const Frame& f, const qb::Name& n) { return qb::length(get(f, n)); }

struct ListScreen {
  const qb::Name& sel;
  const qb::Name& scroll;
};

// The d-pad's own move of a list screen. The selection is written before the window
// start is read, and a wrap assigns the window start without reading it, so a missing
// field fails where the runtime's own steps would, with the earlier write kept.
void window_step(const Frame& f, const ListScreen& s, switchyard::Dir d, long long n, long long rows, bool floor_right) {
  long long sel = index_field(f, s.sel);
  ListMove m = window_move(d, n, sel, 0, rows, floor_right);  // the selection does not depend on the window
  if (!m.set_sel) return;
  set_int(f, s.sel, m.sel);
  bool wraps = (d == switchyard::kUp && sel == 0) || (d == switchyard::kDown && sel == n - 1);
  if (!wraps) m = window_move(d, n, sel, index_field(f, s.scroll), rows, floor_right);
  if (m.set_win) set_int(f, s.scroll, m.win);
}

// A grid move: nothing for an empty list, else the move and the selection's page.
void grid_step(const Frame& f, const ListScreen& s, switchyard::Dir d, long long n) {
  if (n > 0) {
    ListMove m = grid_move(d, n, index_field(f, s.sel));
    set_int(f, s.sel, m.sel);
    set_int(f, s.scroll, m.win);
  }
  redraw(f);
}

const qb::Name kViewMode("library_view_mode"), kGridMode("grid");

bool grid_view(const Frame& f) {
  py::object m = get(f, kViewMode);
  if (PyUnicode_CheckExact(m.ptr())) return PyUnicode_Compare(m.ptr(), kGridMode.key()) == 0;
  return qb::eq(m, py::handle(kGridMode.key()));
}

// The library and favourites share their moves; `count` gives n afresh per move. A
// page forward never takes the selection below 0, also in an empty list.
template <class Count>
void library_like(const Frame& f, const Held& h, const ListScreen& s, Count&& count) {
  auto move = [&](switchyard::Dir d) {
    return [&f, &s, &count, d] {
      window_step(f, s, d, count(), kListRows, true);
      redraw(f);
    };
  };
  auto grid = [&](switchyard::Dir d) {
    return [&f, &s, &count, d] { grid_step(f, s, d, count()); };
  };
  if (grid_view(f)) {
    pass(f, h.up, h.down, kTimer, false, grid(switchyard::kUp), grid(switchyard::kDown));
    pass(f, h.left, h.right, kHorizTimer, false, grid(switchyard::kLeft), grid(switchyard::kRight));
  } else {
    pass(f, h.up, h.down, kTimer, false, move(switchyard::kUp), move(switchyard::kDown));
    pass(f, h.left, h.right, kHorizTimer, true, move(switchyard::kLeft), move(switchyard::kRight));
  }
}

// The page in view after the moves, and whether the covers may be warmed for it:
// it changed since the last warm-up and no counter is past the first pause.
bool wants_prewarm(const Frame& f, const ListScreen& s, const qb::Name& last, long long& page) {
  page = floor_div(index_field(f, grid_view(f) ? s.sel : s.scroll), kGridPage);
  py::object last_page = get_or(f, last, int_obj(-1).ptr());
  py::object page_obj = int_obj(page);
  if (!differ(page_obj.ptr(), last_page.ptr())) return false;
  return index_field(f, kTimer) <= 5 && index_field(f, kHorizTimer) <= 5;
}

const qb::Name kCovers("cover_manager"), kPrewarm("prewarm"), kPrewarmPaths("prewarm_paths");
const qb::Keywords kSelIndexKw{"sel_index"};

void browse(const Frame& f, const Held& h) {
  static const qb::Name kItems("get_list_items"), kSel("sel_index"), kScroll("scroll_y"),
      kPath("current_path"), kLast("last_prewarm_page");
  PyObject* self[1] = {f.ctx};
  py::object items = qb::steal(PyObject_VectorcallMethod(kItems.key(), self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
  ListScreen s{kSel, kScroll};
  library_like(f, h, s, [&] { return static_cast<long long>(qb::length(items)); });
  long long page;
  if (!wants_prewarm(f, s, kLast, page)) return;
  py::object prewarm = qb::steal(PyObject_GetAttr(get(f, kCovers).ptr(), kPrewarm.key()));
  kSelIndexKw.call(prewarm, {items, get(f, kPath), get(f, kSel)});
  set_int(f, kLast, page);
}

void favourites(const Frame& f, const Held& h) {
  static const qb::Name kFiles("fav_files"), kSel("fav_sel_idx"), kScroll("fav_scroll_y"),
      kLast("last_prewarm_fav_page");
  ListScreen s{kSel, kScroll};
  library_like(f, h, s, [&] { return len_of(f, kFiles); });
  long long page;
  if (!wants_prewarm(f, s, kLast, page)) return;
  py::object prewarm = qb::steal(PyObject_GetAttr(get(f, kCovers).ptr(), kPrewarmPaths.key()));
  kSelIndexKw.call(prewarm, {get(f, kFiles), get(f, kSel)});
  set_int(f, kLast, page);
}

// ---- flashcards: a pending deletion, an open card, or the list of 4 rows ----

void flashcards(const Frame& f, const Held& h) {
  static const qb::Name kConfirm("flashcard_delete_confirm"), kCard("flashcard_modal_card"),
      kCardScroll("flashcard_modal_scroll"), kList("flashcards_list"), kSel("flashcards_sel_idx"),
      kScroll("flashcards_scroll_y");
  static const Global kMaxScroll("get_flashcard_modal_max_scroll");
  if (get(f, kConfirm).ptr() != Py_None) {
    set_int(f, kTimer, 0);
    set_int(f, kHorizTimer, 0);
    return;
  }
  py::object card = get(f, kCard);
  if (card.ptr() != Py_None) {
    py::object max_s = call_global(kMaxScroll, {card.ptr()});
    pass(f, h.up, h.down, kTimer, false,
         [&] {
           py::object c = get(f, kCardScroll);
           if (qb::gt(c, int_obj(0))) {
             set(f, kCardScroll, qb::max(int_obj(0), add_int(c.ptr(), -1)).ptr());
             redraw(f);
           }
         },
         [&] {
           py::object c = get(f, kCardScroll);
           if (qb::lt(c, max_s)) {
             set(f, kCardScroll, qb::min(add_int(c.ptr(), 1), max_s).ptr());
             redraw(f);
           }
         });
    set_int(f, kHorizTimer, 0);
    return;
  }
  ListScreen s{kSel, kScroll};
  // up and down ask for a redraw on every firing, the page moves only with cards
  auto move = [&](switchyard::Dir d) {
    return [&f, &s, d] {
      long long n = len_of(f, kList);
      if (n > 0) window_step(f, s, d, n, kCardRows, false);
      if (n > 0 || d == switchyard::kUp || d == switchyard::kDown) redraw(f);
    };
  };
  pass(f, h.up, h.down, kTimer, false, move(switchyard::kUp), move(switchyard::kDown));
  pass(f, h.left, h.right, kHorizTimer, false, move(switchyard::kLeft), move(switchyard::kRight));
}

// ---- table of contents: the chapter list, or the image grid ----

void toc(const Frame& f, const Held& h) {
  static const qb::Name kTab("toc_tab"), kOffsets("chapter_offsets"), kSel("toc_sel_index"),
      kScroll("toc_scroll_y"), kVisible("visible_items"), kImages("book_images"), kImgSel("toc_img_sel_index");
  py::object tab = get(f, kTab);
  long long tab_v;
  bool chapters = qb::exact_int(tab.ptr(), tab_v) ? tab_v == 0 : qb::eq(tab, int_obj(0));
  if (chapters) {
    ListScreen s{kSel, kScroll};
    long long rows = index_field(f, kVisible);
    auto move = [&](switchyard::Dir d) {
      return [&f, &s, rows, d] {
        long long n = len_of(f, kOffsets);
        if (n > 0) window_step(f, s, d, n, rows, false);
        redraw(f);
      };
    };
    pass(f, h.up, h.down, kTimer, false, move(switchyard::kUp), move(switchyard::kDown));
    pass(f, h.left, h.right, kHorizTimer, false, move(switchyard::kLeft), move(switchyard::kRight));
    return;
  }
  long long total = len_of(f, kImages);
  auto img = [&](switchyard::Dir d) {
    return [&f, total, d] {
      if (total > 0) set_int(f, kImgSel, image_move(d, total, index_field(f, kImgSel)));
      redraw(f);
    };
  };
  pass(f, h.up, h.down, kTimer, false, img(switchyard::kUp), img(switchyard::kDown));
  pass(f, h.left, h.right, kHorizTimer, false, img(switchyard::kLeft), img(switchyard::kRight));
}

// ---- page select and the format filter ----

void page_select(const Frame& f, const Held& h) {
  static const qb::Name kPages("book_pages"), kTemp("page_select_temp");
  py::object pages = get(f, kPages);
  long long total = qb::truthy(pages) ? qb::length(pages) : 1;
  auto by = [&](switchyard::Dir d) {
    return [&f, total, d] {
      set_int(f, kTemp, page_move(d, total, index_field(f, kTemp)));
      redraw(f);
    };
  };
  pass(f, h.up, h.down, kTimer, false, by(switchyard::kUp), by(switchyard::kDown));
  pass(f, h.left, h.right, kHorizTimer, false, by(switchyard::kLeft), by(switchyard::kRight));
}

void format_filter(const Frame& f, const Held& h) {
  static const qb::Name kSel("format_filter_sel_index");
  static const Global kCategories("FORMAT_CATEGORIES");
  auto by = [&](long long d) {
    return [&f, d] {
      py::object next = add_int(get(f, kSel).ptr(), d);
      py::object n = int_obj(qb::length(py::handle(kCategories.ref())));
      set(f, kSel, qb::mod(next, n).ptr());
      redraw(f);
    };
  };
  pass(f, h.up, h.down, kTimer, false, by(-1), by(1));
}

// ---- the comic reader: pans and strip scroll every frame, page turns on the
// page-turn rule's schedule ----

void comic(const Frame& f) {
  static const qb::Name kRotate("rotate_reader_direction"), kMode("comic_mode"), kPanX("comic_pan_x"),
      kPanY("comic_pan_y"), kPanFy("comic_pan_fy"), kPage("current_page_idx"), kPages("book_pages"),
      kLastTurn("last_comic_page_turn"), kZoom("comic_zoom_level");
  static const Global kPan("handle_comic_pan"), kScroll("scroll_comic_webtoon"), kJump("jump_webtoon_page");
  Scaled sc = scaled_page(f);
  long long pdx = 0, pdy = 0;
  if (truth(f, kLeftHeld)) pdx -= 1;
  if (truth(f, kRightHeld)) pdx += 1;
  if (truth(f, kUpHeld)) pdy -= 1;
  if (truth(f, kDownHeld)) pdy += 1;
  auto rot = pair_call(f, kRotate, int_obj(pdx).ptr(), int_obj(pdy).ptr());
  PyObject* log_dx = rot.first.ptr();
  PyObject* log_dy = rot.second.ptr();
  double dx = number(log_dx), dy = number(log_dy);
  py::object zero_obj = int_obj(0);
  PyObject* zero = zero_obj.ptr();
  py::object step = float_obj(16.0);
  auto advance = [&](const qb::Name& timer) { set(f, timer, add_int(get(f, timer).ptr(), 1).ptr()); };
  // should_step_comic_page(ctx.dpad_horiz_timer, current_ticks)
  auto page_rule = [&] {
    long long timer = index_field(f, kHorizTimer);
    double last = number(get_or(f, kLastTurn, zero).ptr());
    if (!comic_page_fires(timer, f.now(), last)) return false;
    set_ticks(f, kLastTurn);
    return true;
  };
  if (number(get(f, kMode).ptr()) == 0) {
    if (dy != 0) {
      if (sc.sh > sc.h) {
        py::object old = get(f, kPanY);
        call_global(kPan, kPanStepKw, {f.ctx, zero, log_dy, step.ptr()});
        if (differ(get(f, kPanY).ptr(), old.ptr())) redraw(f);
      }
      advance(kTimer);
    } else {
      set_int(f, kTimer, 0);
    }
    if (dx != 0) {
      if (sc.sw > sc.w + 5) {
        py::object old = get(f, kPanX);
        call_global(kPan, kPanStepKw, {f.ctx, log_dx, zero, step.ptr()});
        if (differ(get(f, kPanX).ptr(), old.ptr())) redraw(f);
      } else if (page_rule()) {
        bool turned = false;
        if (dx < 0 && index_field(f, kPage) > 0) {
          set_int(f, kPage, index_field(f, kPage) - 1);
          turned = true;
        }
        if (dx > 0) {
          py::object pages = get(f, kPages);
          if (qb::truthy(pages) && index_field(f, kPage) < qb::length(pages) - 1) {
            set_int(f, kPage, index_field(f, kPage) + 1);
            turned = true;
          }
        }
        if (turned) {
          set(f, kPanY, zero);
          set(f, kPanFy, float_obj(0.0).ptr());
          redraw(f);
        }
      }
      advance(kHorizTimer);
    } else {
      set_int(f, kHorizTimer, 0);
    }
    return;
  }
  if (dy != 0) {
    py::object by = qb::mul(log_dy, step);
    call_global(kScroll, {f.ctx, by.ptr(), sc.vw.ptr(), sc.vh.ptr()});
    redraw(f);
    advance(kTimer);
  } else {
    set_int(f, kTimer, 0);
  }
  if (dx != 0) {
    if (number(get(f, kZoom).ptr()) > 1.0 && sc.sw > sc.w) {
      call_global(kPan, kPanStepKw, {f.ctx, log_dx, zero, step.ptr()});
      redraw(f);
    } else if (page_rule()) {
      call_global(kJump, {f.ctx, log_dx, sc.vw.ptr(), sc.vh.ptr()});
      redraw(f);
    }
    advance(kHorizTimer);
  } else {
    set_int(f, kHorizTimer, 0);
  }
}

// The preamble: on the six list screens a latched stick direction counts as the same
// d-pad direction held.
bool list_screen_held(const Frame& f, PyObject* state, Held& h) {
  static const Global* const kScreens[6] = {&kBrowse, &kPageSelect, &kFavourites,
                                              &kFlashcards, &kToc, &kFormatFilter};
  bool on_list = false;
  for (const Global* s : kScreens)
    if (is_state(state, *s)) {
      on_list = true;
      break;
    }
  if (!on_list) return false;
  h.up = truth(f, kUpHeld) || f.axis.up;
  h.down = truth(f, kDownHeld) || f.axis.down;
  h.left = truth(f, kLeftHeld) || f.axis.left;
  h.right = truth(f, kRightHeld) || f.axis.right;
  return true;
}
}  // namespace

void held_dpad(const Frame& f) {
  // the preamble's and the chain's tests, with nothing run between them
  py::object state = read_state(f);
  PyObject* st = state.ptr();
  Held h;
  list_screen_held(f, st, h);
  if (is_state(st, kBrowse))
    browse(f, h);
  else if (is_state(st, kFavourites))
    favourites(f, h);
  else if (is_state(st, kFlashcards))
    flashcards(f, h);
  else if (is_state(st, kToc))
    toc(f, h);
  else if (is_state(st, kPageSelect))
    page_select(f, h);
  else if (is_state(st, kFormatFilter))
    format_filter(f, h);
  else if (is_state(st, kComic))
    comic(f);
}

}  // namespace switchyard::cont
