// Held d-pad repeats: the preamble that makes the frame's four held directions, and
// the arm of the one screen showing. The first move of a press is the router's; these
// make the repeats while the direction stays held.

#include "input/core_continuous_repeat.h"
#include "input/core_dpad.h"
#include "input/py_continuous.h"

namespace switchyard::cont {

namespace {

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
  set_wide(f, s.sel, m.sel);
  bool wraps = (d == switchyard::kUp && sel == 0) || (d == switchyard::kDown && sel == n - 1);
  if (!wraps) m = window_move(d, n, sel, index_field(f, s.scroll), rows, floor_right);
  if (m.set_win) set_wide(f, s.scroll, m.win);
}

// A grid move: nothing for an empty list, else the move and the selection's page.
void grid_step(const Frame& f, const ListScreen& s, switchyard::Dir d, long long n) {
  if (n > 0) {
    ListMove m = grid_move(d, n, index_field(f, s.sel));
    set_wide(f, s.sel, m.sel);
    set_wide(f, s.scroll, m.win);
  }
  redraw(f);
}

bool grid_view(const Frame& f) {
  py::object m = get(f, kLibraryViewMode);
  if (PyUnicode_CheckExact(m.ptr())) return PyUnicode_Compare(m.ptr(), kGrid.key()) == 0;
  return qb::eq(m, py::handle(kGrid.key()));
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
    pass(f, h.up, h.down, kDpadTimer, false, grid(switchyard::kUp), grid(switchyard::kDown));
    pass(f, h.left, h.right, kDpadHorizTimer, false, grid(switchyard::kLeft), grid(switchyard::kRight));
  } else {
    pass(f, h.up, h.down, kDpadTimer, false, move(switchyard::kUp), move(switchyard::kDown));
    pass(f, h.left, h.right, kDpadHorizTimer, true, move(switchyard::kLeft), move(switchyard::kRight));
  }
}

// An index field the moves may just have left past the C range: its value, or in
// `past` the end of the range it lies beyond (-1 or 1); any other value is read as
// index_field reads it.
long long index_or_past(PyObject* v, int& past) {
  past = 0;
  if (!PyLong_Check(v)) return qb::index_ll(v);
  const long long x = PyLong_AsLongLongAndOverflow(v, &past);
  if (x == -1 && PyErr_Occurred()) qb::throw_py();
  return x;
}

// The page in view after the moves, and whether the covers may be warmed for it:
// it changed since the last warm-up and no counter is past the first pause.
bool wants_prewarm(const Frame& f, const ListScreen& s, const qb::Name& last, py::object& page) {
  py::object v = get(f, grid_view(f) ? s.sel : s.scroll);
  int past;
  const long long x = index_or_past(v.ptr(), past);
  page = past ? qb::floordiv(v, int_obj(kGridPage)) : int_obj(floor_div(x, kGridPage));
  py::object last_page = get_or(f, last, int_obj(-1).ptr());
  if (!differ(page.ptr(), last_page.ptr())) return false;
  for (const qb::Name* timer : {&kDpadTimer, &kDpadHorizTimer}) {
    const long long t = index_or_past(get(f, *timer).ptr(), past);
    if (past ? past > 0 : t > 5) return false;
  }
  return true;
}

void browse(const Frame& f, const Held& h) {
  py::object items = qb::call_method(f.ctx, kGetListItems);
  ListScreen s{kSelIndex, kScrollY};
  library_like(f, h, s, [&] { return static_cast<long long>(qb::length(items)); });
  py::object page;
  if (!wants_prewarm(f, s, kLastPrewarmPage, page)) return;
  py::object prewarm = qb::steal(PyObject_GetAttr(get(f, kCoverManager).ptr(), kPrewarm.key()));
  kSelIndexKeyword.call(prewarm, {items, get(f, kCurrentPath), get(f, kSelIndex)});
  set(f, kLastPrewarmPage, page.ptr());
}

void favourites(const Frame& f, const Held& h) {
  ListScreen s{kFavSelIdx, kFavScrollY};
  library_like(f, h, s, [&] { return len_of(f, kFavFiles); });
  py::object page;
  if (!wants_prewarm(f, s, kLastPrewarmFavPage, page)) return;
  py::object prewarm = qb::steal(PyObject_GetAttr(get(f, kCoverManager).ptr(), kPrewarmPaths.key()));
  kSelIndexKeyword.call(prewarm, {get(f, kFavFiles), get(f, kFavSelIdx)});
  set(f, kLastPrewarmFavPage, page.ptr());
}

// ---- flashcards: a pending deletion, an open card, or the list of 4 rows ----

void flashcards(const Frame& f, const Held& h) {
  if (get(f, kFlashcardDeleteConfirm).ptr() != Py_None) {
    set_int(f, kDpadTimer, 0);
    set_int(f, kDpadHorizTimer, 0);
    return;
  }
  py::object card = get(f, kFlashcardModalCard);
  if (card.ptr() != Py_None) {
    py::object max_s = call_global(gGetFlashcardModalMaxScroll, card.ptr());
    pass(f, h.up, h.down, kDpadTimer, false,
         [&] {
           py::object c = get(f, kFlashcardModalScroll);
           if (qb::gt(c, int_obj(0))) {
             set(f, kFlashcardModalScroll, qb::max(int_obj(0), add_int(c.ptr(), -1)).ptr());
             redraw(f);
           }
         },
         [&] {
           py::object c = get(f, kFlashcardModalScroll);
           if (qb::lt(c, max_s)) {
             set(f, kFlashcardModalScroll, qb::min(add_int(c.ptr(), 1), max_s).ptr());
             redraw(f);
           }
         });
    set_int(f, kDpadHorizTimer, 0);
    return;
  }
  ListScreen s{kFlashcardsSelIdx, kFlashcardsScrollY};
  // up and down ask for a redraw on every firing, the page moves only with cards
  auto move = [&](switchyard::Dir d) {
    return [&f, &s, d] {
      long long n = len_of(f, kFlashcardsList);
      if (n > 0) window_step(f, s, d, n, kCardRows, false);
      if (n > 0 || d == switchyard::kUp || d == switchyard::kDown) redraw(f);
    };
  };
  pass(f, h.up, h.down, kDpadTimer, false, move(switchyard::kUp), move(switchyard::kDown));
  pass(f, h.left, h.right, kDpadHorizTimer, false, move(switchyard::kLeft), move(switchyard::kRight));
}

// ---- table of contents: the chapter list, or the image grid ----

void toc(const Frame& f, const Held& h) {
  py::object tab = get(f, kTocTab);
  long long tab_v;
  bool chapters = qb::exact_int(tab.ptr(), tab_v) ? tab_v == 0 : qb::eq(tab, int_obj(0));
  if (chapters) {
    ListScreen s{kTocSelIndex, kTocScrollY};
    long long rows = index_field(f, kVisibleItems);
    auto move = [&](switchyard::Dir d) {
      return [&f, &s, rows, d] {
        long long n = len_of(f, kChapterOffsets);
        if (n > 0) window_step(f, s, d, n, rows, false);
        redraw(f);
      };
    };
    pass(f, h.up, h.down, kDpadTimer, false, move(switchyard::kUp), move(switchyard::kDown));
    pass(f, h.left, h.right, kDpadHorizTimer, false, move(switchyard::kLeft), move(switchyard::kRight));
    return;
  }
  long long total = len_of(f, kBookImages);
  auto img = [&](switchyard::Dir d) {
    return [&f, total, d] {
      if (total > 0) set_int(f, kTocImgSelIndex, image_move(d, total, index_field(f, kTocImgSelIndex)));
      redraw(f);
    };
  };
  pass(f, h.up, h.down, kDpadTimer, false, img(switchyard::kUp), img(switchyard::kDown));
  pass(f, h.left, h.right, kDpadHorizTimer, false, img(switchyard::kLeft), img(switchyard::kRight));
}

// ---- page select and the format filter ----

void page_select(const Frame& f, const Held& h) {
  py::object pages = get(f, kBookPages);
  long long total = qb::truthy(pages) ? qb::length(pages) : 1;
  auto by = [&](switchyard::Dir d) {
    return [&f, total, d] {
      set_int(f, kPageSelectTemp, page_move(d, total, index_field(f, kPageSelectTemp)));
      redraw(f);
    };
  };
  pass(f, h.up, h.down, kDpadTimer, false, by(switchyard::kUp), by(switchyard::kDown));
  pass(f, h.left, h.right, kDpadHorizTimer, false, by(switchyard::kLeft), by(switchyard::kRight));
}

void format_filter(const Frame& f, const Held& h) {
  auto by = [&](long long d) {
    return [&f, d] {
      py::object next = add_int(get(f, kFormatFilterSelIndex).ptr(), d);
      py::object n = int_obj(qb::length(global_ref(gFormatCategories)));
      set(f, kFormatFilterSelIndex, qb::mod(next, n).ptr());
      redraw(f);
    };
  };
  pass(f, h.up, h.down, kDpadTimer, false, by(-1), by(1));
}

// ---- the comic reader: pans and strip scroll every frame, page turns on the
// page-turn rule's schedule ----

void comic(const Frame& f) {
  Scaled sc = scaled_page(f);
  long long pdx = 0, pdy = 0;
  if (truth(f, kDpadLeftHeld)) pdx -= 1;
  if (truth(f, kDpadRightHeld)) pdx += 1;
  if (truth(f, kDpadUpHeld)) pdy -= 1;
  if (truth(f, kDpadDownHeld)) pdy += 1;
  auto rot = pair_call(f, kRotateReaderDirection, int_obj(pdx).ptr(), int_obj(pdy).ptr());
  PyObject* log_dx = rot.first.ptr();
  PyObject* log_dy = rot.second.ptr();
  double dx = number(log_dx), dy = number(log_dy);
  py::object zero_obj = int_obj(0);
  PyObject* zero = zero_obj.ptr();
  py::object step = float_obj(16.0);
  auto advance = [&](const qb::Name& timer) { set(f, timer, add_int(get(f, timer).ptr(), 1).ptr()); };
  // should_step_comic_page(ctx.dpad_horiz_timer, current_ticks)
  auto page_rule = [&] {
    long long timer = index_field(f, kDpadHorizTimer);
    double last = number(get_or(f, kLastComicPageTurn, zero).ptr());
    if (!comic_page_fires(timer, f.now(), last)) return false;
    set_ticks(f, kLastComicPageTurn);
    return true;
  };
  if (number(get(f, kComicMode).ptr()) == 0) {
    if (dy != 0) {
      if (sc.sh > sc.h) {
        py::object old = get(f, kComicPanY);
        call_global(gHandleComicPan, kPanStepKeyword, {f.ctx, zero, log_dy, step.ptr()});
        if (differ(get(f, kComicPanY).ptr(), old.ptr())) redraw(f);
      }
      advance(kDpadTimer);
    } else {
      set_int(f, kDpadTimer, 0);
    }
    if (dx != 0) {
      if (sc.sw > sc.w + 5) {
        py::object old = get(f, kComicPanX);
        call_global(gHandleComicPan, kPanStepKeyword, {f.ctx, log_dx, zero, step.ptr()});
        if (differ(get(f, kComicPanX).ptr(), old.ptr())) redraw(f);
      } else if (page_rule()) {
        bool turned = false;
        if (dx < 0 && index_field(f, kCurrentPageIdx) > 0) {
          set_int(f, kCurrentPageIdx, index_field(f, kCurrentPageIdx) - 1);
          turned = true;
        }
        if (dx > 0) {
          py::object pages = get(f, kBookPages);
          if (qb::truthy(pages) && index_field(f, kCurrentPageIdx) < qb::length(pages) - 1) {
            set_int(f, kCurrentPageIdx, index_field(f, kCurrentPageIdx) + 1);
            turned = true;
          }
        }
        if (turned) {
          set(f, kComicPanY, zero);
          set(f, kComicPanFy, float_obj(0.0).ptr());
          redraw(f);
        }
      }
      advance(kDpadHorizTimer);
    } else {
      set_int(f, kDpadHorizTimer, 0);
    }
    return;
  }
  if (dy != 0) {
    py::object by = qb::mul(log_dy, step);
    call_global(gScrollComicWebtoon, f.ctx, by.ptr(), sc.vw.ptr(), sc.vh.ptr());
    redraw(f);
    advance(kDpadTimer);
  } else {
    set_int(f, kDpadTimer, 0);
  }
  if (dx != 0) {
    if (number(get(f, kComicZoomLevel).ptr()) > 1.0 && sc.sw > sc.w) {
      call_global(gHandleComicPan, kPanStepKeyword, {f.ctx, log_dx, zero, step.ptr()});
      redraw(f);
    } else if (page_rule()) {
      call_global(gJumpWebtoonPage, f.ctx, log_dx, sc.vw.ptr(), sc.vh.ptr());
      redraw(f);
    }
    advance(kDpadHorizTimer);
  } else {
    set_int(f, kDpadHorizTimer, 0);
  }
}

// The preamble: on the six list screens a latched stick direction counts as the same
// d-pad direction held.
bool list_screen_held(const Frame& f, const State& state, Held& h) {
  static const StateName* const kScreens[6] = {&gStateBrowse, &gStatePageSelect, &gStateFavourites,
                                                 &gStateFlashcards, &gStateToc, &gStateFormatFilter};
  bool on_list = false;
  for (const StateName* s : kScreens)
    if (state.is(*s)) {
      on_list = true;
      break;
    }
  if (!on_list) return false;
  h.up = truth(f, kDpadUpHeld) || f.axis.up;
  h.down = truth(f, kDpadDownHeld) || f.axis.down;
  h.left = truth(f, kDpadLeftHeld) || f.axis.left;
  h.right = truth(f, kDpadRightHeld) || f.axis.right;
  return true;
}
}  // namespace

void held_dpad(const Frame& f) {
  // the preamble's and the chain's tests, on one read of ctx.state
  const State st(read_state(f));
  Held h;
  list_screen_held(f, st, h);
  if (st.is(gStateBrowse))
    browse(f, h);
  else if (st.is(gStateFavourites))
    favourites(f, h);
  else if (st.is(gStateFlashcards))
    flashcards(f, h);
  else if (st.is(gStateToc))
    toc(f, h);
  else if (st.is(gStatePageSelect))
    page_select(f, h);
  else if (st.is(gStateFormatFilter))
    format_filter(f, h);
  else if (st.is(gStateComicReader))
    comic(f);
}

}  // namespace switchyard::cont
