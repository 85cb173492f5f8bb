// The favourites screen's buttons: the shoulder ring, opening or removing the
// selected favourite, the about screen, list or grid.
#include "input/core_dpad.h"
#include "input/router.h"

namespace sy {
namespace {

const Name kState("state"), kFavFiles("fav_files"), kFavSel("fav_sel_idx"), kFavScroll("fav_scroll_y");
const Name kToggleFavourite("toggle_favourite"), kRefreshFavourites("refresh_favourites");
const Name kRemoved("Removed from Favourites"), kNotFound("Book file not found");

// fav_files[fav_sel_idx], or nothing when the list is empty or the selection past it.
py::object selected_path(const Call& c) {
  py::object files = get(c.ctx, kFavFiles);
  long long n = length(files.ptr());
  py::object sel = get(c.ctx, kFavSel);
  if (n <= 0 || !qb::lt(sel, qb::steal(PyLong_FromLongLong(n)))) return py::object();
  return qb::item(files, sel);
}

void switch_view(const Call& c) {
  bool grid = toggle_view_mode(c);
  long long sel = index_value(get(c.ctx, kFavSel).ptr());
  if (grid) {
    set_int(c.ctx, kFavScroll, floor_div(sel, kGridPage) * kGridPage);
  } else {
    // The list moves only as far as needed to keep the selection among its rows.
    long long w = index_value(get(c.ctx, kFavScroll).ptr());
    if (sel >= w + kListRows)
      set_int(c.ctx, kFavScroll, std::max(0LL, sel - (kListRows - 1)));
    else if (sel < w)
      set_int(c.ctx, kFavScroll, sel);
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
        toast(c, kNotFound);
        redraw(c);
      }
      return;
    }
    case Y: {
      py::object fp = selected_path(c);
      if (!fp) return;
      call_global(kToggleFavourite, fp.ptr());
      toast(c, kRemoved);
      call_method(c.ctx, kRefreshFavourites);
      return redraw(c);
    }
    case BACK:
      set(c.ctx, kState, global_ref(kStateAbout));
      return redraw(c);
    case A:
    case X:
      return switch_view(c);
    default:
      return;
  }
}

}  // namespace sy
