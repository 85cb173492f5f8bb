// The guards a button press passes before any screen sees it: a pending flashcard
// deletion, START, the quit confirmation, the format filter and the about screen.
#include "input/core_dpad.h"
#include "input/router.h"

namespace sy {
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
  long long sel = index_value(get(c.ctx, kSelIndex).ptr());
  sel = std::max(0LL, std::min(sel, length(items.ptr()) - 1));
  set_int(c.ctx, kSelIndex, sel);
  if (eq(get(c.ctx, kViewMode).ptr(), kGrid.key()))
    set_int(c.ctx, kScrollY, floor_div(sel, kGridPage) * kGridPage);
  else
    set_int(c.ctx, kScrollY, std::max(0LL, sel - 4));
  prewarm_library(c, items.ptr());
}

}  // namespace

void prewarm_library(const Call& c, PyObject* items) {
  static const Name kSelKw("sel_index");
  static PyObject* kwnames = nullptr;
  if (!kwnames) kwnames = qb::steal(PyTuple_Pack(1, kSelKw.key())).release().ptr();
  py::object manager = get(c.ctx, kCoverManager);
  py::object path = get(c.ctx, kCurrentPath);
  py::object sel = get(c.ctx, kSelIndex);
  py::object fn = get(manager.ptr(), kPrewarm);
  PyObject* argv[] = {nullptr, items, path.ptr(), sel.ptr()};
  qb::steal(PyObject_Vectorcall(fn.ptr(), argv + 1, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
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
    long long sel = index_value(get(c.ctx, kCardsSel).ptr());
    set_int(c.ctx, kCardsSel, std::max(0LL, std::min(sel, length(get(c.ctx, kCards).ptr()) - 1)));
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
    long long n = length(global_ref(kCategories));
    long long i = index_value(get(c.ctx, kFilterSel).ptr());
    if (n == 0) {
      PyErr_SetString(PyExc_ZeroDivisionError, "integer division or modulo by zero");
      throw py::error_already_set();
    }
    set_int(c.ctx, kFilterSel, ring_move(dir_of(btn), n, i));
    redraw(c);
  }
}

void press_about(const Call& c, int btn) {
  if (btn == A || btn == B || btn == BACK) {
    set(c.ctx, kState, global_ref(kStateBrowse));
    redraw(c);
  }
}

}  // namespace sy
