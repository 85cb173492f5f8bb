// The page select's buttons: jump to the chosen page, back without jumping, leave
// the comic, reset or step the choice by ten, and reopen a Kindle-format book as text.
#include "input/core_comic_buttons.h"
#include "input/reading.h"

namespace switchyard {
namespace {

// Called on the ways out to the comic and to text, so queued thumbnail work does not outlast the
// screen it was for.
void cancel_thumbs(const Call& c) { call_method(get(c.ctx, kComicThumbManager).ptr(), kCancelPending); }

void to_comic(const Call& c) {
  set(c.ctx, kState, global_ref(gStateComicReader));
  cancel_thumbs(c);
  redraw(c);
}

void step_ten(const Call& c, bool forward, long long total) {
  py::object temp = get(c.ctx, kPageSelectTemp);
  long long t;
  // Plain integers use the core helpers; the fallback applies limits in Python. With 25 pages, a
  // choice of 18 steps forward to min(28, 24), which is 24, and a choice of 7 steps back to 0.
  if (qb::exact_int(temp.ptr(), t, 1LL << 62)) {
    set_int(c.ctx, kPageSelectTemp, forward ? page_select_forward10(t, total) : page_select_back10(t));
  } else if (forward) {
    set(c.ctx, kPageSelectTemp, qb::min(qb::add(temp, py::int_(10)), py::int_(total - 1)));
  } else {
    set(c.ctx, kPageSelectTemp, qb::max(small_int(0), qb::sub(temp, py::int_(10))));
  }
  redraw(c);
}

// The order matters: progress is saved while the comic is still open, and the path is taken before
// gCloseComic because both outcomes below load from it.
void switch_to_text(const Call& c) {
  static const Name kSwitched("Switched to Text Mode"), kCannot("Cannot read as text");
  static PyObject* text = qb::check(PyUnicode_InternFromString("text"));
  if (!is_kindle_book(get(c.ctx, kCurrentFilepath).ptr())) return;
  call_global(gSaveComicProgress, c.ctx);
  py::object fp = get(c.ctx, kCurrentFilepath);
  call_global(gCloseComic, c.ctx);
  cancel_thumbs(c);
  if (truthy(call_global(gLoadBook, c.ctx, fp.ptr()).ptr())) {
    // Place and font size are read after the load, so the save records the text reader's values
    // together with the mode "text".
    py::object scroll = get(c.ctx, kReaderScrollY), size = get(c.ctx, kCurrentFontSize);
    call_global(gWriteSave, kReaderModeKeyword, {fp, scroll, size, text});
    set(c.ctx, kState, global_ref(gStateReader));
    toast(c, kSwitched);
  } else {
    // The comic was already closed for the attempt, so it has to be loaded again before its reader
    // is shown.
    call_global(gLoadComicBook, c.ctx, fp.ptr());
    set(c.ctx, kState, global_ref(gStateComicReader));
    toast(c, kCannot);
  }
  redraw(c);
}

}  // namespace

void press_page_select(const Call& c, int btn) {
  py::object pages = get(c.ctx, kBookPages);
  // A missing or empty list counts as one page, which keeps the upper limit total - 1 at 0 instead
  // of -1.
  const long long total = truthy(pages.ptr()) ? length(pages.ptr()) : 1;
  switch (btn) {
    case B:
      // The jump happens before the state changes. A takes the same way back without it, so the
      // comic stays on the page it had.
      call_global(gJumpToComicPage, c.ctx, get(c.ctx, kPageSelectTemp).ptr());
      return to_comic(c);
    case A: return to_comic(c);
    case BACK: return leave_comic(c);
    case X:
      set(c.ctx, kPageSelectTemp, get(c.ctx, kCurrentPageIdx));
      return redraw(c);
    case LEFTSHOULDER: return step_ten(c, false, total);
    case RIGHTSHOULDER: return step_ten(c, true, total);
    case Y: return switch_to_text(c);
    default: return;
  }
}

}  // namespace switchyard
