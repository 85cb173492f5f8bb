// The flashcards screen's buttons: the list and the open card (the modal), with
// opening the card's book at the card's place.
#include "input/router.h"

namespace switchyard {
namespace {

// None in kFlashcardModalCard is what marks the modal as closed: press_flashcards tests for it to
// choose which set of buttons applies.
void close_modal(const Call& c) {
  set(c.ctx, kFlashcardModalCard, Py_None);
  set_int(c.ctx, kFlashcardModalScroll, 0);
}

// load_book(ctx, path) when a file is there; its truth.
bool load_if_exists(const Call& c, PyObject* os_path, PyObject* path) {
  // The existence test comes first, so gLoadBook is not called for a path that has gone.
  if (!truthy(call_method(os_path, kExists, path).ptr())) return false;
  return truthy(call_global(gLoadBook, c.ctx, path).ptr());
}

// Tries the card's stored path, then the same file name in the library's current folder. The place
// is limited to the range from 0 to lines minus lines per page, using the lines present after
// loading. With 100 lines and 20 per page, a stored 95 becomes 80; with 10 lines the limit is -10
// and the outer max gives 0.
void open_card_book(const Call& c) {
  py::object card = get(c.ctx, kFlashcardModalCard);
  py::object target_fp = call_method(card.ptr(), kGet, kFilepath.key());
  py::object target_scroll = call_method(card.ptr(), kGet, kScrollY.key(), int_obj(0).ptr());
  bool opened = false;
  // A missing or empty path skips both attempts and goes straight to the toast.
  if (truthy(target_fp.ptr())) {
    py::object os = os_path();
    opened = load_if_exists(c, os.ptr(), target_fp.ptr());
    if (!opened) {
      // The book may have moved into the folder the library shows.
      py::object name = call_method(os.ptr(), kBasename, target_fp.ptr());
      // A card for /a/x.epub, with the library showing /b, is looked for as /b/x.epub.
      py::object alt = call_method(os.ptr(), kJoin, get(c.ctx, kCurrentPath).ptr(), name.ptr());
      opened = load_if_exists(c, os.ptr(), alt.ptr());
    }
  }
  // On failure the modal and the state are left alone, so the user is still looking at the same
  // card.
  if (!opened) {
    toast(c, kToastBookNotFound);
    return redraw(c);
  }
  // The card's place, kept inside the chapter that opened.
  py::object last = qb::sub(int_obj(length(get(c.ctx, kReaderLines).ptr())), get(c.ctx, kLinesPerPage));
  set(c.ctx, kReaderScrollY, qb::max(int_obj(0), qb::min(target_scroll, last)));
  close_modal(c);
  set(c.ctx, kState, global_ref(gStateReader));
  redraw(c);
}

void press_modal(const Call& c, int btn) {
  switch (btn) {
    case A:
    case BACK:
      close_modal(c);
      return redraw(c);
    case LEFTSHOULDER: {
      py::object s = get(c.ctx, kFlashcardModalScroll);
      py::object zero = int_obj(0);
      // Scrolling moves by 3 and stops at 0: an offset of 2 becomes max(0, -1), which is 0.
      if (qb::gt(s, zero)) set(c.ctx, kFlashcardModalScroll, qb::max(zero, qb::sub(s, int_obj(3))));
      return redraw(c);
    }
    case RIGHTSHOULDER: {
      // The limit depends on the card, so it is asked for on each press. With a limit of 8, an
      // offset of 7 becomes 8 and not 10.
      py::object max_s = call_global(gGetFlashcardModalMaxScroll, get(c.ctx, kFlashcardModalCard).ptr());
      set(c.ctx, kFlashcardModalScroll, qb::min(qb::add(get(c.ctx, kFlashcardModalScroll), int_obj(3)), max_s));
      return redraw(c);
    }
    // Nothing is deleted here. The card is only put forward for confirmation, and theme_screen
    // holds back theme changes while this field is not None.
    case Y:
      set(c.ctx, kFlashcardDeleteConfirm, get(c.ctx, kFlashcardModalCard));
      return redraw(c);
    case X:
      return open_card_book(c);
    default:
      return;
  }
}

// flashcards_list[flashcards_sel_idx], or nothing for an empty list.
py::object selected_card(const Call& c) {
  py::object cards = get(c.ctx, kFlashcardsList);
  // An empty list yields a null object, which makes B and Y return without a redraw.
  if (length(cards.ptr()) <= 0) return py::object();
  return qb::item(cards, get(c.ctx, kFlashcardsSelIdx));
}

}  // namespace

void press_flashcards(const Call& c, int btn) {
  // An open modal takes the press before the list does, so the shoulders scroll the card instead
  // of changing screens.
  if (get(c.ctx, kFlashcardModalCard).ptr() != Py_None) return press_modal(c, btn);
  switch (btn) {
    case LEFTSHOULDER:
      return open_favourites(c);
    case RIGHTSHOULDER:
      return open_library(c);
    case B: {
      py::object card = selected_card(c);
      if (!card) return;
      set(c.ctx, kFlashcardModalCard, card);
      // The offset starts from 0 so that a card does not open at another card's scroll position.
      set_int(c.ctx, kFlashcardModalScroll, 0);
      return redraw(c);
    }
    case Y: {
      py::object card = selected_card(c);
      if (!card) return;
      set(c.ctx, kFlashcardDeleteConfirm, card);
      return redraw(c);
    }
    case BACK:
      set(c.ctx, kState, global_ref(gStateAbout));
      return redraw(c);
    default:
      return;
  }
}

}  // namespace switchyard
