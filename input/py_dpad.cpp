// The d-pad step of a button press: the held flag and repeat counter for the
// continuous-input step, then the selection move on the list screens.
#include "input/core_dpad.h"
#include "input/router.h"

namespace switchyard {
namespace {

void write(PyObject* ctx, const ListMove& m, const Name& sel, const Name& win) {
  // Selection and window are written separately, and a part the move did not set keeps its old
  // field value.
  if (m.set_sel) set(ctx, sel, wide_obj(m.sel));
  if (m.set_win) set(ctx, win, wide_obj(m.win));
}

// Library and favourites: grid or list by the shared view mode.
void library_like(const Call& c, Dir d, long long n, const Name& sel, const Name& win) {
  bool grid = eq(get(c.ctx, kLibraryViewMode).ptr(), kGrid.key());
  if (grid) {
    // An empty grid leaves both fields alone but still reaches the redraw below. The list branch
    // calls window_move for an empty list as well.
    if (n > 0) write(c.ctx, grid_move(d, n, qb::index_ll_bounded(get(c.ctx, sel))), sel, win);
  } else {
    long long s = qb::index_ll_bounded(get(c.ctx, sel));
    long long w = qb::index_ll_bounded(get(c.ctx, win));
    write(c.ctx, window_move(d, n, s, w, kListRows, true), sel, win);
  }
  redraw(c);
}

// The modal scrolls in the host's own unit: its values keep their type.
void modal_scroll(const Call& c, Dir d) {
  py::object zero = qb::steal(PyLong_FromLong(0)), one = qb::steal(PyLong_FromLong(1));
  if (d == kUp) {
    py::object s = get(c.ctx, kFlashcardModalScroll);
    // At 0 or below nothing is written and no redraw is asked for.
    if (qb::gt(s, zero)) {
      set(c.ctx, kFlashcardModalScroll, qb::max(zero, qb::sub(s, one)));
      redraw(c);
    }
  } else if (d == kDown) {
    py::object max_s = call_global(gGetFlashcardModalMaxScroll, get(c.ctx, kFlashcardModalCard).ptr());
    py::object s = get(c.ctx, kFlashcardModalScroll);
    // The step is cut at the limit: from 2.5 with a limit of 3, min(3.5, 3) stores 3.
    if (qb::lt(s, max_s)) {
      set(c.ctx, kFlashcardModalScroll, qb::min(qb::add(s, one), max_s));
      redraw(c);
    }
  }
}

void cards_list(const Call& c, Dir d) {
  long long n = length(get(c.ctx, kFlashcardsList).ptr());
  // An empty list returns before the index fields are read, without a redraw.
  if (n == 0) return;
  long long s = qb::index_ll_bounded(get(c.ctx, kFlashcardsSelIdx));
  long long w = qb::index_ll_bounded(get(c.ctx, kFlashcardsScrollY));
  write(c.ctx, window_move(d, n, s, w, kCardRows, false), kFlashcardsSelIdx, kFlashcardsScrollY);
  redraw(c);
}

void toc(const Call& c, Dir d) {
  // The tab is compared by the runtime's equality; any value not equal to 0 is treated as the
  // image grid.
  if (eq(get(c.ctx, kTocTab).ptr(), qb::steal(PyLong_FromLong(0)).ptr())) {
    long long n = length(get(c.ctx, kChapterOffsets).ptr());
    if (n > 0) {
      long long s = qb::index_ll_bounded(get(c.ctx, kTocSelIndex));
      long long w = qb::index_ll_bounded(get(c.ctx, kTocScrollY));
      // The chapter list takes its row count from a field, unlike the library and card lists with
      // their constants.
      long long v = qb::index_ll_bounded(get(c.ctx, kVisibleItems));
      write(c.ctx, window_move(d, n, s, w, v, false), kTocSelIndex, kTocScrollY);
    }
  } else {
    long long total = length(get(c.ctx, kBookImages).ptr());
    if (total > 0)
      set_int(c.ctx, kTocImgSelIndex, image_move(d, total, qb::index_ll_bounded(get(c.ctx, kTocImgSelIndex))));
  }
  redraw(c);
}

void page_select(const Call& c, Dir d) {
  py::object pages = get(c.ctx, kBookPages);
  // A book with no pages, or none loaded, counts as one page.
  long long total = truthy(pages.ptr()) ? length(pages.ptr()) : 1;
  set_int(c.ctx, kPageSelectTemp, page_move(d, total, qb::index_ll_bounded(get(c.ctx, kPageSelectTemp))));
  redraw(c);
}

}  // namespace

void press_dpad(const Call& c, const State& state, int btn) {
  static const Name* const kFlags[] = {&kDpadUpHeld, &kDpadDownHeld, &kDpadLeftHeld, &kDpadRightHeld};
  // The direction indexes kFlags directly, so the array order must match the values of Dir, and
  // btn must be one that dir_of maps to a direction.
  Dir d = dir_of(btn);
  set(c.ctx, *kFlags[d], Py_True);
  // The counter starts at 1 because this press makes the first move itself; the held step's pass
  // goes on counting from there. The d <= kDown test relies on up and down being the two lowest
  // values.
  set_int(c.ctx, d <= kDown ? kDpadTimer : kDpadHorizTimer, 1);
  if (state.is(gStateBrowse)) {
    long long n = length(call_method(c.ctx, kGetListItems).ptr());
    return library_like(c, d, n, kSelIndex, kScrollY);
  }
  if (state.is(gStateFavourites))
    return library_like(c, d, length(get(c.ctx, kFavFiles).ptr()), kFavSelIdx, kFavScrollY);
  // Up and down scroll an open card, while left and right do nothing then; with no card open all
  // four move the list.
  if (d <= kDown) {
    if (state.is(gStateFlashcards)) {
      if (get(c.ctx, kFlashcardModalCard).ptr() != Py_None) return modal_scroll(c, d);
      return cards_list(c, d);
    }
  } else if (state.is(gStateFlashcards) && get(c.ctx, kFlashcardModalCard).ptr() == Py_None) {
    return cards_list(c, d);
  }
  // Screens without a branch here, such as the comic reader and the format filter, get just the
  // flag and the counter.
  if (state.is(gStateToc)) return toc(c, d);
  if (state.is(gStatePageSelect)) return page_select(c, d);
}

}  // namespace switchyard
