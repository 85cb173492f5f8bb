// The table of contents' buttons: the tab switch, opening a chapter, going to an
// image's place in the text or into the image view, back to the text, and reopening
// a Kindle-format book as a comic.
#include "input/reading.h"

namespace switchyard {
namespace {

void back_to_text(const Call& c) {
  set(c.ctx, kState, global_ref(gStateReader));
  redraw(c);
}

void switch_tab(const Call& c) {
  // A book without images stays on its current tab, so the image tab cannot be entered with
  // nothing to list.
  if (length(get(c.ctx, kBookImages).ptr()) <= 0) return;
  // Tab 0 is the chapters and any other value counts as images, so the toggle goes from 0 to 1 and
  // from anything else to 0.
  py::object tab = get(c.ctx, kTocTab);
  set(c.ctx, kTocTab, small_int(eq(tab.ptr(), small_int(0)) ? 1 : 0));
  redraw(c);
}

void open_chapter(const Call& c) {
  // Without chapters there is nothing to load, and the press is ignored.
  if (length(get(c.ctx, kChapterOffsets).ptr()) <= 0) return;
  // The chapter is laid out before the scroll is set to 0 and the reader shown, so the first
  // redraw has the new chapter's lines at their top.
  call_global(gLoadChapterLayout, c.ctx, get(c.ctx, kTocSelIndex).ptr());
  set(c.ctx, kReaderScrollY, small_int(0));
  set(c.ctx, kState, global_ref(gStateReader));
  redraw(c);
}

// The text place is saved before the comic loader runs. If no pages are found the state is not
// changed, so the table of contents stays up with a toast; the page select's switch the other way
// has to reload its book instead.
void switch_to_comic(const Call& c) {
  static const Name kSwitched("Switched to Comic Mode"), kNoPages("No comic pages found");
  static PyObject* comic = qb::check(PyUnicode_InternFromString("comic"));
  if (!is_kindle_book(get(c.ctx, kCurrentFilepath).ptr())) return;
  call_global(gSaveCurrentReaderState, c.ctx);
  py::object fp = get(c.ctx, kCurrentFilepath);
  if (truthy(call_global(gLoadComicBook, c.ctx, fp.ptr()).ptr())) {
    // The page index is read after loading, so the save pairs the comic's own page with the mode
    // "comic".
    py::object page = get(c.ctx, kCurrentPageIdx), size = get(c.ctx, kCurrentFontSize);
    call_global(gWriteSave, kReaderModeKeyword, {fp, page, size, comic});
    set(c.ctx, kState, global_ref(gStateComicReader));
    toast(c, kSwitched);
  } else {
    toast(c, kNoPages);
  }
  redraw(c);
}

// The selected image's index, or a null object when the selection is outside the list.
py::object selected_image(const Call& c) {
  return valid_selection(c, length(get(c.ctx, kBookImages).ptr()), kTocImgSelIndex);
}

void go_to_image(const Call& c) {
  static const Name kNotInText("Image not in text (use X to view)");
  py::object sel = selected_image(c);
  if (!sel) return;
  py::object image = qb::item(get(c.ctx, kBookImages), sel);
  py::object lines = get(c.ctx, kReaderLines);
  py::object line = call_global(gFindImageReaderLine, lines.ptr(), image.ptr());
  // None means the image has no line in the laid-out text. The screen then stays as it is, and the
  // toast points to the image view.
  if (line.ptr() != Py_None) {
    // The lines are fetched again after the lookup, so the clamp uses the count the context holds
    // now.
    py::object lines_now = get(c.ctx, kReaderLines);
    const long long n = length(lines_now.ptr());
    set(c.ctx, kReaderScrollY, clamp_line(line.ptr(), n, get(c.ctx, kLinesPerPage).ptr()));
    set(c.ctx, kState, global_ref(gStateReader));
  } else {
    toast(c, kNotInText);
  }
  redraw(c);
}

// The rotation is cleared separately because reset_image_view leaves it alone. Recording "toc" as
// the source is what makes the image view's leave come back here instead of going to the text.
void open_image_view(const Call& c) {
  py::object sel = selected_image(c);
  if (!sel) return;
  set(c.ctx, kCurrentImageIdx, get(c.ctx, kTocImgSelIndex));
  reset_image_view(c);
  set(c.ctx, kImageRotation, small_int(0));
  set(c.ctx, kImageViewSource, kSourceToc.key());
  set(c.ctx, kState, global_ref(gStateImageView));
  redraw(c);
}

}  // namespace

void press_toc(const Call& c, int btn) {
  // Both shoulders do the same thing: with two tabs, previous and next are one move. This is
  // settled before the tab is read, since it holds on either one.
  if (btn == LEFTSHOULDER || btn == RIGHTSHOULDER) return switch_tab(c);
  py::object tab = get(c.ctx, kTocTab);
  if (eq(tab.ptr(), small_int(0))) {
    switch (btn) {
      case B: return open_chapter(c);
      case A:
      case BACK: return back_to_text(c);
      case Y: return switch_to_comic(c);
      default: return;
    }
  }
  switch (btn) {
    case B: return go_to_image(c);
    // On the image tab Y opens the image view, whereas on the chapter tab it switches to the
    // comic.
    case Y:
    case X: return open_image_view(c);
    case A:
    case BACK: return back_to_text(c);
    default: return;
  }
}

}  // namespace switchyard
