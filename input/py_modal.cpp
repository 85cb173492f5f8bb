// The guards a button press passes before any screen sees it: a pending flashcard
// deletion, START, the quit confirmation, the format filter and the about screen.
#include "host/fast.h"
#include "input/router.h"

namespace switchyard {
namespace {

const Name kAll("all");
const Name kToastDeleted("Flashcard Deleted");

// card.get("id"): the card's id, None when it has none.
py::object card_id(PyObject* card) { return call_method(card, kGet, kId.key()); }

// The library's folder listed again after the filter changed, keeping the selection
// inside the new list.
void relist_library(const Call& c) {
  py::object list_fn = import_from(kAppState, kGetDirectoryContents);
  py::object result = call(list_fn.ptr(), get(c.ctx, kCurrentPath).ptr(), get(c.ctx, kActiveFormatFilters).ptr());
  auto pair = qb::unpack<2>(result);
  // If neither folders nor files differ, the selection, scroll position and cached items are left
  // untouched.
  if (!truthy(qb::steal(PyObject_RichCompare(pair[0].ptr(), get(c.ctx, kFolders).ptr(), Py_NE)).ptr()) &&
      !truthy(qb::steal(PyObject_RichCompare(pair[1].ptr(), get(c.ctx, kFiles).ptr(), Py_NE)).ptr()))
    return;
  set(c.ctx, kFolders, pair[0]);
  set(c.ctx, kFiles, pair[1]);
  // The cached items have to be dropped before they are fetched again, or the clamp below could
  // use the length of the old list. Scroll comes last because it is computed from the clamped
  // selection.
  call_method(c.ctx, kInvalidateListItems);
  py::object items = call_method(c.ctx, kGetListItems);
  py::object sel = get(c.ctx, kSelIndex);
  set(c.ctx, kSelIndex, clamp_index(sel.ptr(), length(items.ptr())));
  const bool grid = eq(get(c.ctx, kLibraryViewMode).ptr(), kGrid.key());
  set(c.ctx, kScrollY, library_scroll(grid, get(c.ctx, kSelIndex).ptr()));
  prewarm_library(c, items.ptr());
}

}  // namespace

// Reads the path and selection from ctx at the time of the call, so callers must have updated
// both; only items is passed in.
void prewarm_library(const Call& c, PyObject* items) {
  py::object manager = get(c.ctx, kCoverManager);
  py::object path = get(c.ctx, kCurrentPath);
  py::object sel = get(c.ctx, kSelIndex);
  kSelIndexKeyword.call(get(manager.ptr(), kPrewarm), {items, path, sel});
}

// Expects a card in kFlashcardDeleteConfirm, which button_down checks first. B deletes, A cancels,
// START turns to the quit confirmation, and other buttons do nothing.
void press_delete_confirm(const Call& c, int btn) {
  // The pending card is cleared here because button_down tests it before the screen; left set, it
  // would send the next presses back here and not to press_quit_confirm.
  if (btn == START) {
    set(c.ctx, kFlashcardDeleteConfirm, Py_None);
    set(c.ctx, kStateBeforeQuit, get(c.ctx, kState));
    set(c.ctx, kState, global_ref(gStateQuitConfirm));
    redraw(c);
  } else if (btn == B) {
    py::object del_id = card_id(get(c.ctx, kFlashcardDeleteConfirm).ptr());
    // A card whose id is None skips the call.
    if (truthy(del_id.ptr())) call_global(gDeleteFlashcard, del_id.ptr());
    py::object cards = call_global(gLoadFlashcards);
    set(c.ctx, kFlashcardsList, cards);
    // The index may now be past the end: with the last of five cards deleted, 4 is clamped to 3.
    py::object sel = get(c.ctx, kFlashcardsSelIdx);
    set(c.ctx, kFlashcardsSelIdx, clamp_index(sel.ptr(), length(get(c.ctx, kFlashcardsList).ptr())));
    py::object modal = get(c.ctx, kFlashcardModalCard);
    // The open card view closes only if it shows the card just deleted.
    if (truthy(modal.ptr()) && eq(card_id(modal.ptr()).ptr(), del_id.ptr())) {
      set(c.ctx, kFlashcardModalCard, Py_None);
      set_int(c.ctx, kFlashcardModalScroll, 0);
    }
    set(c.ctx, kFlashcardDeleteConfirm, Py_None);
    toast(c, kToastDeleted);
    redraw(c);
  } else if (btn == A) {
    set(c.ctx, kFlashcardDeleteConfirm, Py_None);
    redraw(c);
  }
}

// START opens the quit confirmation, and pressed again returns to the screen beneath.
// kStateBeforeQuit is written only on opening, so it does not come to hold the confirmation
// itself.
void press_start(const Call& c) {
  py::object state = get(c.ctx, kState);
  if (is_state(state.ptr(), gStateQuitConfirm)) {
    set(c.ctx, kState, get(c.ctx, kStateBeforeQuit));
  } else {
    set(c.ctx, kStateBeforeQuit, state);
    set(c.ctx, kState, global_ref(gStateQuitConfirm));
  }
  redraw(c);
}

void press_quit_confirm(const Call& c, int btn) {
  if (btn == B) {
    // The screen beneath is passed because kState is now the confirmation, for which leave_book
    // saves nothing.
    leave_book(c, get(c.ctx, kStateBeforeQuit).ptr());
    set(c.ctx, kRunning, Py_False);
  } else if (btn == A || btn == BACK) {
    set(c.ctx, kState, get(c.ctx, kStateBeforeQuit));
    redraw(c);
  }
}

void press_format_filter(const Call& c, int btn) {
  if (btn == A || btn == BACK) {
    set(c.ctx, kState, global_ref(gStateBrowse));
    // Changed filters reach the library only here, on leaving the screen; B alters the set and
    // writes it out without listing the folder again.
    relist_library(c);
    redraw(c);
  } else if (btn == B) {
    py::object row = qb::item(global_ref(gFormatCategories), get(c.ctx, kFormatFilterSelIndex));
    py::object selected = qb::item(row, kId);
    py::object filters = get(c.ctx, kActiveFormatFilters);
    if (eq(selected.ptr(), kAll.key())) {
      PyObject* all = global_ref(gAllFormatIds);
      // "All" is a toggle judged by count: a full set becomes empty, anything less becomes full.
      // PySet_New copies the ids, so the in-place add and remove below cannot alter gAllFormatIds.
      if (length(filters.ptr()) == length(all))
        set(c.ctx, kActiveFormatFilters, qb::steal(PySet_New(nullptr)));
      else
        set(c.ctx, kActiveFormatFilters, qb::steal(PySet_New(all)));
    } else if (qb::contains(filters, selected)) {
      call_method(filters.ptr(), kRemove, selected.ptr());
    } else {
      call_method(filters.ptr(), kAdd, selected.ptr());
    }
    // Read from ctx again, since the "all" row replaces the set and leaves filters pointing at the
    // old one.
    call_global(gWriteFormatFilters, get(c.ctx, kActiveFormatFilters).ptr());
    redraw(c);
  } else if (btn == DPAD_UP || btn == DPAD_DOWN) {
    // button_up clears this flag when the same direction is released.
    set_bool(c.ctx, btn == DPAD_UP ? kDpadUpHeld : kDpadDownHeld, true);
    set_int(c.ctx, kDpadTimer, 1);
    // The row wraps at both ends: with six categories, up from 0 goes to 5 and down from 5 goes to
    // 0.
    py::object i = get(c.ctx, kFormatFilterSelIndex);
    set(c.ctx, kFormatFilterSelIndex,
        step_mod(i.ptr(), btn == DPAD_UP ? -1 : 1, length(global_ref(gFormatCategories))));
    redraw(c);
  }
}

void press_about(const Call& c, int btn) {
  if (btn == A || btn == B || btn == BACK) {
    set(c.ctx, kState, global_ref(gStateBrowse));
    redraw(c);
  }
}

}  // namespace switchyard
