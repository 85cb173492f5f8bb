// What the three list screens share: the shoulder ring between them, the list/grid
// switch and opening a file in the reader its type asks for.
#include "input/router.h"

namespace switchyard {
namespace {

const Name kState("state"), kCards("flashcards_list"), kCardsSel("flashcards_sel_idx"),
    kCardsScroll("flashcards_scroll_y"), kCardSelTime("flashcard_sel_time"), kModalCard("flashcard_modal_card"),
    kFavFiles("fav_files"), kFavSel("fav_sel_idx"), kFavSelTime("fav_sel_time"), kCoverManager("cover_manager"),
    kViewMode("library_view_mode");
const Name kLoadFlashcards("load_flashcards"), kWriteLibraryView("write_library_view"),
    kRefreshFavourites("refresh_favourites"), kPrewarmPaths("prewarm_paths"), kGetListItems("get_list_items");
const Name kList("list"), kGrid("grid");
const Name kExists("exists");
const Name kComicExts("COMIC_EXTS"), kImageExts("IMAGE_EXTS"), kMobi(".mobi"), kAzw(".azw"), kAzw3(".azw3"),
    kEpub(".epub");
const Name kComics("comics"), kIsMobiComic("is_mobi_comic"), kIsEpubComic("is_epub_comic");
const Name kLoadComic("load_comic_book"), kLoadBook("load_book");

enum Loader { kNone, kComic, kText };

bool exists(PyObject* path) { return truthy(call_method(os_path().ptr(), kExists, path).ptr()); }

}  // namespace

void open_flashcards(const Call& c) {
  set(c.ctx, kCards, call_global(kLoadFlashcards));
  set_int(c.ctx, kCardsSel, 0);
  set_int(c.ctx, kCardsScroll, 0);
  set(c.ctx, kCardSelTime, c.ticks);
  set(c.ctx, kModalCard, Py_None);
  set(c.ctx, kState, global_ref(kStateFlashcards));
  redraw(c);
}

void open_favourites(const Call& c) {
  call_method(c.ctx, kRefreshFavourites);
  set(c.ctx, kFavSelTime, c.ticks);
  set(c.ctx, kState, global_ref(kStateFavourites));
  py::object manager = get(c.ctx, kCoverManager);
  call_method(manager.ptr(), kPrewarmPaths, get(c.ctx, kFavFiles).ptr(), get(c.ctx, kFavSel).ptr());
  redraw(c);
}

void open_library(const Call& c) {
  set(c.ctx, kState, global_ref(kStateBrowse));
  prewarm_library(c, call_method(c.ctx, kGetListItems).ptr());
  redraw(c);
}

bool toggle_view_mode(const Call& c) {
  bool grid = eq(get(c.ctx, kViewMode).ptr(), kList.key());
  const Name& mode = grid ? kGrid : kList;
  set(c.ctx, kViewMode, mode.key());
  call_global(kWriteLibraryView, get(c.ctx, kViewMode).ptr());
  return grid;
}

bool open_book_file(const Call& c, PyObject* path, bool check_exists) {
  py::object ext = lower_ext(path);
  Loader order[2] = {kText, kNone};
  if (qb::contains(global_ref(kComicExts), ext) || qb::contains(global_ref(kImageExts), ext)) {
    order[0] = kComic;
  } else {
    bool kindle = eq(ext.ptr(), kMobi.key()) || eq(ext.ptr(), kAzw.key()) || eq(ext.ptr(), kAzw3.key());
    if (kindle || eq(ext.ptr(), kEpub.key())) {
      py::object is_comic = import_from(kComics, kindle ? kIsMobiComic : kIsEpubComic);
      bool comic_first = truthy(call(is_comic.ptr(), path).ptr());
      order[0] = comic_first ? kComic : kText;
      order[1] = comic_first ? kText : kComic;
    }
  }
  for (Loader l : order) {
    if (l == kNone) break;
    if (check_exists && !exists(path)) continue;
    bool comic = l == kComic;
    if (!truthy(call_global(comic ? kLoadComic : kLoadBook, c.ctx, path).ptr())) continue;
    set(c.ctx, kState, global_ref(comic ? kStateComicReader : kStateReader));
    redraw(c);
    return true;
  }
  return false;
}

}  // namespace switchyard
