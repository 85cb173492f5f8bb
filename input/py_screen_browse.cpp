// The library screen's buttons: the other screens, favourites, list or grid, and
// opening the selected folder or file.
#include "input/router.h"

namespace switchyard {
namespace {

const Name kParent("..");
const Name kAdded("Added to Favourites");
const Name kCannotOpen("Cannot open this file");

// list_items[sel_index], or nothing when the list is empty or the selection past it.
py::object selected_item(const Call& c, PyObject* items) {
  py::object sel = valid_selection(c, length(items), kSelIndex);
  if (!sel) return sel;
  return qb::item(items, sel);
}

py::object item_path(const Call& c, PyObject* item) {
  return call_method(os_path().ptr(), kJoin, get(c.ctx, kCurrentPath).ptr(), qb::item(item, kName).ptr());
}

void toggle_favourite(const Call& c, PyObject* items) {
  py::object item = selected_item(c, items);
  if (!item) return;
  if (truthy(call_method(item.ptr(), kGet, kIsDir.key()).ptr())) return;  // folders are never favourites
  py::object added = call_global(gToggleFavourite, item_path(c, item.ptr()).ptr());
  toast(c, truthy(added.ptr()) ? kAdded : kToastRemovedFavourite);
  redraw(c);
}

void enter_folder(const Call& c, py::object path) {
  set(c.ctx, kCurrentPath, path);
  py::object list_fn = import_from(kAppState, kGetDirectoryContents);
  auto pair =
      qb::unpack<2>(call(list_fn.ptr(), get(c.ctx, kCurrentPath).ptr(), get(c.ctx, kActiveFormatFilters).ptr()));
  set(c.ctx, kFolders, pair[0]);
  set(c.ctx, kFiles, pair[1]);
  call_method(c.ctx, kInvalidateListItems);
  set_int(c.ctx, kSelIndex, 0);
  set_int(c.ctx, kScrollY, 0);
  prewarm_library(c, call_method(c.ctx, kGetListItems).ptr());
  redraw(c);
}

void open_selected(const Call& c, PyObject* items) {
  py::object item = selected_item(c, items);
  if (!item) return;
  if (eq(qb::item(item, kName).ptr(), kParent.key())) {
    call_method(get(c.ctx, kCoverManager).ptr(), kCancelPending);
    return enter_folder(c, call_method(os_path().ptr(), kDirname, get(c.ctx, kCurrentPath).ptr()));
  }
  if (truthy(qb::item(item, kIsDir).ptr())) {
    call_method(get(c.ctx, kCoverManager).ptr(), kCancelPending);
    return enter_folder(c, item_path(c, item.ptr()));
  }
  // Neither loader took the file: the library stays as it is, but the user is told.
  if (!open_book_file(c, item_path(c, item.ptr()).ptr(), false)) {
    toast(c, kCannotOpen);
    redraw(c);
  }
}

}  // namespace

void press_browse(const Call& c, int btn) {
  py::object items = call_method(c.ctx, kGetListItems);
  switch (btn) {
    case LEFTSHOULDER:
      return open_flashcards(c);
    case RIGHTSHOULDER:
      return open_favourites(c);
    case Y:
      return toggle_favourite(c, items.ptr());
    case X:
      set(c.ctx, kState, global_ref(gStateFormatFilter));
      set_int(c.ctx, kFormatFilterSelIndex, 0);
      return redraw(c);
    case BACK:
      set(c.ctx, kState, global_ref(gStateAbout));
      return redraw(c);
    case A: {
      bool grid = toggle_view_mode(c);
      // The grid scrolls by pages; the list puts the selection 4 rows below the top.
      set(c.ctx, kScrollY, library_scroll(grid, get(c.ctx, kSelIndex).ptr()));
      return redraw(c);
    }
    case B:
      return open_selected(c, items.ptr());
    default:
      return;
  }
}

}  // namespace switchyard
