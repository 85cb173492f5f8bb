// The d-pad step of a button press: the held flag and repeat counter for the
// continuous-input step, then the selection move on the list screens.
#include "input/core_dpad.h"
#include "input/router.h"

namespace switchyard {
namespace {

const Name kUpHeld("dpad_up_held"), kDownHeld("dpad_down_held"), kLeftHeld("dpad_left_held"),
    kRightHeld("dpad_right_held"), kDpadTimer("dpad_timer"), kHorizTimer("dpad_horiz_timer");
const Name kViewMode("library_view_mode"), kSelIndex("sel_index"), kScrollY("scroll_y"), kFavFiles("fav_files"),
    kFavSel("fav_sel_idx"), kFavScroll("fav_scroll_y"), kCards("flashcards_list"), kCardsSel("flashcards_sel_idx"),
    kCardsScroll("flashcards_scroll_y"), kModalCard("flashcard_modal_card"), kModalScroll("flashcard_modal_scroll"),
    kTocTab("toc_tab"), kChapters("chapter_offsets"), kTocSel("toc_sel_index"), kTocScroll("toc_scroll_y"),
    kVisible("visible_items"), kImages("book_images"), kImgSel("toc_img_sel_index"), kPages("book_pages"),
    kPageTemp("page_select_temp");
const Name kGrid("grid"), kGetListItems("get_list_items"), kMaxScroll("get_flashcard_modal_max_scroll");

void write(PyObject* ctx, const ListMove& m, const Name& sel, const Name& win) {
  if (m.set_sel) set_int(ctx, sel, m.sel);
  if (m.set_win) set_int(ctx, win, m.win);
}

// Library and favourites: grid or list by the shared view mode.
void library_like(const Call& c, Dir d, long long n, const Name& sel, const Name& win) {
  bool grid = eq(get(c.ctx, kViewMode).ptr(), kGrid.key());
  if (grid) {
    if (n > 0) write(c.ctx, grid_move(d, n, index_value(get(c.ctx, sel).ptr())), sel, win);
  } else {
    long long s = index_value(get(c.ctx, sel).ptr());
    long long w = index_value(get(c.ctx, win).ptr());
    write(c.ctx, window_move(d, n, s, w, kListRows, true), sel, win);
  }
  redraw(c);
}

// The modal scrolls in the host's own unit: its values keep their type.
void modal_scroll(const Call& c, Dir d) {
  py::object zero = qb::steal(PyLong_FromLong(0)), one = qb::steal(PyLong_FromLong(1));
  if (d == kUp) {
    py::object s = get(c.ctx, kModalScroll);
    if (qb::gt(s, zero)) {
      set(c.ctx, kModalScroll, qb::max(zero, qb::sub(s, one)));
      redraw(c);
    }
  } else if (d == kDown) {
    py::object max_s = call_global(kMaxScroll, get(c.ctx, kModalCard).ptr());
    py::object s = get(c.ctx, kModalScroll);
    if (qb::lt(s, max_s)) {
      set(c.ctx, kModalScroll, qb::min(qb::add(s, one), max_s));
      redraw(c);
    }
  }
}

void cards_list(const Call& c, Dir d) {
  long long n = length(get(c.ctx, kCards).ptr());
  if (n == 0) return;
  long long s = index_value(get(c.ctx, kCardsSel).ptr());
  long long w = index_value(get(c.ctx, kCardsScroll).ptr());
  write(c.ctx, window_move(d, n, s, w, kCardRows, false), kCardsSel, kCardsScroll);
  redraw(c);
}

void toc(const Call& c, Dir d) {
  if (eq(get(c.ctx, kTocTab).ptr(), qb::steal(PyLong_FromLong(0)).ptr())) {
    long long n = length(get(c.ctx, kChapters).ptr());
    if (n > 0) {
      long long s = index_value(get(c.ctx, kTocSel).ptr());
      long long w = index_value(get(c.ctx, kTocScroll).ptr());
      long long v = index_value(get(c.ctx, kVisible).ptr());
      write(c.ctx, window_move(d, n, s, w, v, false), kTocSel, kTocScroll);
    }
  } else {
    long long total = length(get(c.ctx, kImages).ptr());
    if (total > 0) set_int(c.ctx, kImgSel, image_move(d, total, index_value(get(c.ctx, kImgSel).ptr())));
  }
  redraw(c);
}

void page_select(const Call& c, Dir d) {
  py::object pages = get(c.ctx, kPages);
  long long total = truthy(pages.ptr()) ? length(pages.ptr()) : 1;
  set_int(c.ctx, kPageTemp, page_move(d, total, index_value(get(c.ctx, kPageTemp).ptr())));
  redraw(c);
}

}  // namespace

void press_dpad(const Call& c, const State& state, int btn) {
  static const Name* const kFlags[] = {&kUpHeld, &kDownHeld, &kLeftHeld, &kRightHeld};
  Dir d = dir_of(btn);
  set(c.ctx, *kFlags[d], Py_True);
  set_int(c.ctx, d <= kDown ? kDpadTimer : kHorizTimer, 1);
  if (state.is(kStateBrowse)) {
    long long n = length(call_method(c.ctx, kGetListItems).ptr());
    return library_like(c, d, n, kSelIndex, kScrollY);
  }
  if (state.is(kStateFavourites))
    return library_like(c, d, length(get(c.ctx, kFavFiles).ptr()), kFavSel, kFavScroll);
  if (d <= kDown) {
    if (state.is(kStateFlashcards)) {
      if (get(c.ctx, kModalCard).ptr() != Py_None) return modal_scroll(c, d);
      return cards_list(c, d);
    }
  } else if (state.is(kStateFlashcards) && get(c.ctx, kModalCard).ptr() == Py_None) {
    return cards_list(c, d);
  }
  if (state.is(kStateToc)) return toc(c, d);
  if (state.is(kStatePageSelect)) return page_select(c, d);
}

}  // namespace switchyard
