// The guards a button press passes before any screen sees it: a pending flashcard
// deletion, START, the quit confirmation, the format filter and the about screen.
#include "host/fast.h"
#include "input/router.h"

namespace switchyard {
namespace {

const Name kState("state"), kBeforeQuit("state_before_quit"), kRunning("running"),
    kDeleteConfirm("flashcard_delete_confirm"), kCards("flashcards_list"), kCardsSel("flashcards_sel_idx"),
    kModalCard("flashcard_modal_card"), kModalScroll("flashcard_modal_scroll"),
    kFilters("active_format_filters"), kFilterSel("format_filter_sel_index"), kUpHeld("dpad_up_held"),
    kDownHeld("dpad_down_held"), kDpadTimer("dpad_timer"), kCurrentPath("current_path"), kFolders("folders"),
    kFiles("files"), kSelIndex("sel_index"), kScrollY("scroll_y"), kViewMode("library_view_mode"),
    kCoverManager("cover_manager");
const Name kId("id"), kAll("all"), kGrid("grid"), kGet("get");
const Name kDeleteFlashcard("delete_flashcard"), kLoadFlashcards("load_flashcards"),
    kWriteFormatFilters("write_format_filters"), kCategories("FORMAT_CATEGORIES"), kAllIds("ALL_FORMAT_IDS");
const Name kAppState("app_state"), kGetDirectoryContents("get_directory_contents");
const Name kInvalidate("invalidate_list_items"), kGetListItems("get_list_items"), kPrewarm("prewarm"),
    kAdd("add"), kRemove("remove");
const Name kToastDeleted("Flashcard Deleted");

// card.get("id"): the card's id, None when it has none.
py::object card_id(PyObject* card) { return call_method(card, kGet, kId.key()); }

// The library's folder listed again after the filter changed, keeping the selection
// inside the new list.
void relist_library(const Call& c) {
  py::object list_fn = import_from(kAppState, kGetDirectoryContents);
  py::object result = call(list_fn.ptr(), get(c.ctx, kCurrentPath).ptr(), get(c.ctx, kFilters).ptr());
  auto pair = qb::unpack<2>(result);
  if (!truthy(qb::steal(PyObject_RichCompare(pair[0].ptr(), get(c.ctx, kFolders).ptr(), Py_NE)).ptr()) &&
      !truthy(qb::steal(PyObject_RichCompare(pair[1].ptr(), get(c.ctx, kFiles).ptr(), Py_NE)).ptr()))
    return;
  set(c.ctx, kFolders, pair[0]);
  set(c.ctx, kFiles, pair[1]);
  call_method(c.ctx, kInvalidate);
  py::object items = call_method(c.ctx, kGetListItems);
  py::object sel = get(c.ctx, kSelIndex);
  set(c.ctx, kSelIndex, clamp_index(sel.ptr(), length(items.ptr())));
  const bool grid = eq(get(c.ctx, kViewMode).ptr(), kGrid.key());
  set(c.ctx, kScrollY, library_scroll(grid, get(c.ctx, kSelIndex).ptr()));
  prewarm_library(c, items.ptr());
}

}  // namespace

void prewarm_library(const Call& c, PyObject* items) {
  static const qb::Keywords kw{"sel_index"};
  py::object manager = get(c.ctx, kCoverManager);
  py::object path = get(c.ctx, kCurrentPath);
  py::object sel = get(c.ctx, kSelIndex);
  kw.call(get(manager.ptr(), kPrewarm), {items, path, sel});
}

void press_delete_confirm(const Call& c, int btn) {
  if (btn == START) {
    set(c.ctx, kDeleteConfirm, Py_None);
    set(c.ctx, kBeforeQuit, get(c.ctx, kState));
    set(c.ctx, kState, global_ref(kStateQuitConfirm));
    redraw(c);
  } else if (btn == B) {
    py::object del_id = card_id(get(c.ctx, kDeleteConfirm).ptr());
    if (truthy(del_id.ptr())) call_global(kDeleteFlashcard, del_id.ptr());
    py::object cards = call_global(kLoadFlashcards);
    set(c.ctx, kCards, cards);
    py::object sel = get(c.ctx, kCardsSel);
    set(c.ctx, kCardsSel, clamp_index(sel.ptr(), length(get(c.ctx, kCards).ptr())));
    py::object modal = get(c.ctx, kModalCard);
    if (truthy(modal.ptr()) && eq(card_id(modal.ptr()).ptr(), del_id.ptr())) {
      set(c.ctx, kModalCard, Py_None);
      set_int(c.ctx, kModalScroll, 0);
    }
    set(c.ctx, kDeleteConfirm, Py_None);
    toast(c, kToastDeleted);
    redraw(c);
  } else if (btn == A) {
    set(c.ctx, kDeleteConfirm, Py_None);
    redraw(c);
  }
}

void press_start(const Call& c) {
  py::object state = get(c.ctx, kState);
  if (is_state(state.ptr(), kStateQuitConfirm)) {
    set(c.ctx, kState, get(c.ctx, kBeforeQuit));
  } else {
    set(c.ctx, kBeforeQuit, state);
    set(c.ctx, kState, global_ref(kStateQuitConfirm));
  }
  redraw(c);
}

void press_quit_confirm(const Call& c, int btn) {
  if (btn == B) {
    leave_book(c, get(c.ctx, kBeforeQuit).ptr());
    set(c.ctx, kRunning, Py_False);
  } else if (btn == A || btn == BACK) {
    set(c.ctx, kState, get(c.ctx, kBeforeQuit));
    redraw(c);
  }
}

void press_format_filter(const Call& c, int btn) {
  if (btn == A || btn == BACK) {
    set(c.ctx, kState, global_ref(kStateBrowse));
    relist_library(c);
    redraw(c);
  } else if (btn == B) {
    py::object row = qb::item(global_ref(kCategories), get(c.ctx, kFilterSel));
    py::object selected = qb::item(row, kId);
    py::object filters = get(c.ctx, kFilters);
    if (eq(selected.ptr(), kAll.key())) {
      PyObject* all = global_ref(kAllIds);
      if (length(filters.ptr()) == length(all))
        set(c.ctx, kFilters, qb::steal(PySet_New(nullptr)));
      else
        set(c.ctx, kFilters, qb::steal(PySet_New(all)));
    } else if (qb::contains(filters, selected)) {
      call_method(filters.ptr(), kRemove, selected.ptr());
    } else {
      call_method(filters.ptr(), kAdd, selected.ptr());
    }
    call_global(kWriteFormatFilters, get(c.ctx, kFilters).ptr());
    redraw(c);
  } else if (btn == DPAD_UP || btn == DPAD_DOWN) {
    set_bool(c.ctx, btn == DPAD_UP ? kUpHeld : kDownHeld, true);
    set_int(c.ctx, kDpadTimer, 1);
    py::object i = get(c.ctx, kFilterSel);
    set(c.ctx, kFilterSel, step_mod(i.ptr(), btn == DPAD_UP ? -1 : 1, length(global_ref(kCategories))));
    redraw(c);
  }
}

void press_about(const Call& c, int btn) {
  if (btn == A || btn == B || btn == BACK) {
    set(c.ctx, kState, global_ref(kStateBrowse));
    redraw(c);
  }
}

}  // namespace switchyard
