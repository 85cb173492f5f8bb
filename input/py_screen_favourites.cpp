// The favourites screen's buttons: the shoulder ring, opening or removing the
// selected favourite, the about screen, list or grid.
#include <algorithm>

#include "input/router.h"

namespace switchyard {
namespace {

// fav_files[fav_sel_idx], or nothing when the list is empty or the selection past it.
py::object selected_path(const Call& c) {
  py::object files = get(c.ctx, kFavFiles);
  py::object sel = valid_selection(c, length(files.ptr()), kFavSelIdx);
  if (!sel) return sel;
  return qb::item(files, sel);
}

void switch_view(const Call& c) {
  bool grid = toggle_view_mode(c);
  py::object sel = get(c.ctx, kFavSelIdx);
  if (grid) {
    set(c.ctx, kFavScrollY, grid_page_start(sel.ptr()));
    return redraw(c);
  }
  // The list moves only as far as needed to keep the selection among its rows.
  py::object top = get(c.ctx, kFavScrollY);
  long long s, w;
  constexpr long long kLimit = 1LL << 62;
  if (qb::exact_int(sel.ptr(), s, kLimit) && qb::exact_int(top.ptr(), w, kLimit)) {
    if (s >= w + kListRows)
      set_int(c.ctx, kFavScrollY, std::max(0LL, s - (kListRows - 1)));
    else if (s < w)
      set_int(c.ctx, kFavScrollY, s);
  } else if (qb::ge(sel, qb::add(top, int_obj(kListRows)))) {
    set(c.ctx, kFavScrollY, qb::max(int_obj(0), qb::sub(sel, int_obj(kListRows - 1))));
  } else if (qb::lt(sel, top)) {
    set(c.ctx, kFavScrollY, sel);
  }
  redraw(c);
}

}  // namespace

void press_favourites(const Call& c, int btn) {
  switch (btn) {
    case LEFTSHOULDER:
      return open_library(c);
    case RIGHTSHOULDER:
      return open_flashcards(c);
    case B: {
      py::object fp = selected_path(c);
      if (!fp) return;
      if (!open_book_file(c, fp.ptr(), true)) {
        toast(c, kToastBookNotFound);
        redraw(c);
      }
      return;
    }
    case Y: {
      py::object fp = selected_path(c);
      if (!fp) return;
      call_global(gToggleFavourite, fp.ptr());
      toast(c, kToastRemovedFavourite);
      call_method(c.ctx, kRefreshFavourites);
      return redraw(c);
    }
    case BACK:
      set(c.ctx, kState, global_ref(gStateAbout));
      return redraw(c);
    case A:
    case X:
      return switch_view(c);
    default:
      return;
  }
}

}  // namespace switchyard
