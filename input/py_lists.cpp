// What the three list screens share: the shoulder ring between them, the list/grid
// switch and opening a file in the reader its type asks for.
#include "input/router.h"

namespace switchyard {
namespace {

// The leading dot and lower case match what lower_ext returns.
const Name kMobi(".mobi"), kAzw(".azw"), kAzw3(".azw3"), kEpub(".epub");

enum Loader { kNone, kComic, kText };

bool exists(PyObject* path) { return truthy(call_method(os_path().ptr(), kExists, path).ptr()); }

}  // namespace

void open_flashcards(const Call& c) {
  set(c.ctx, kFlashcardsList, call_global(gLoadFlashcards));
  // The selection and scroll restart at 0 because the list has just been replaced.
  set_int(c.ctx, kFlashcardsSelIdx, 0);
  set_int(c.ctx, kFlashcardsScrollY, 0);
  set(c.ctx, kFlashcardSelTime, c.ticks);
  set(c.ctx, kFlashcardModalCard, Py_None);
  set(c.ctx, kState, global_ref(gStateFlashcards));
  redraw(c);
}

void open_favourites(const Call& c) {
  // Must run before kFavFiles and kFavSelIdx are read for the prewarm below.
  call_method(c.ctx, kRefreshFavourites);
  set(c.ctx, kFavSelTime, c.ticks);
  set(c.ctx, kState, global_ref(gStateFavourites));
  py::object manager = get(c.ctx, kCoverManager);
  call_method(manager.ptr(), kPrewarmPaths, get(c.ctx, kFavFiles).ptr(), get(c.ctx, kFavSelIdx).ptr());
  redraw(c);
}

void open_library(const Call& c) {
  set(c.ctx, kState, global_ref(gStateBrowse));
  prewarm_library(c, call_method(c.ctx, kGetListItems).ptr());
  redraw(c);
}

// Returns true when the view is now the grid. Any stored value other than kList, not just kGrid,
// switches to kList.
bool toggle_view_mode(const Call& c) {
  bool grid = eq(get(c.ctx, kLibraryViewMode).ptr(), kList.key());
  const Name& mode = grid ? kGrid : kList;
  set(c.ctx, kLibraryViewMode, mode.key());
  call_global(gWriteLibraryView, get(c.ctx, kLibraryViewMode).ptr());
  return grid;
}

// Tries up to two loaders in order and returns true at the first that succeeds. The screen changes
// only after a load, so on false this function has left kState alone.
bool open_book_file(const Call& c, PyObject* path, bool check_exists) {
  py::object ext = lower_ext(path);
  // Text alone is the default. For .azw3 with a falsy comic test the order becomes kText, kComic,
  // so the comic loader runs if the text loader returns a falsy result.
  Loader order[2] = {kText, kNone};
  if (qb::contains(global_ref(gComicExts), ext) || qb::contains(global_ref(gImageExts), ext)) {
    order[0] = kComic;
  } else {
    bool kindle = eq(ext.ptr(), kMobi.key()) || eq(ext.ptr(), kAzw.key()) || eq(ext.ptr(), kAzw3.key());
    if (kindle || eq(ext.ptr(), kEpub.key())) {
      // The comic test is imported only for these four extensions, at the time of use.
      py::object is_comic = import_from(kComics, kindle ? kIsMobiComic : kIsEpubComic);
      bool comic_first = truthy(call(is_comic.ptr(), path).ptr());
      order[0] = comic_first ? kComic : kText;
      order[1] = comic_first ? kText : kComic;
    }
  }
  for (Loader l : order) {
    if (l == kNone) break;
    // Checked before each attempt, so a path that disappears after the first loader fails is not
    // given to the second.
    if (check_exists && !exists(path)) continue;
    bool comic = l == kComic;
    if (!truthy(call_global(comic ? gLoadComicBook : gLoadBook, c.ctx, path).ptr())) continue;
    set(c.ctx, kState, global_ref(comic ? gStateComicReader : gStateReader));
    redraw(c);
    return true;
  }
  return false;
}

}  // namespace switchyard
