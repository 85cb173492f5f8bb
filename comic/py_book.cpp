// Opening, closing and saving a comic: the context's view state reset, the archive made
// active, the first page made and the next ones asked of the background decoder.
#include <string>

#include "comic/bindings.h"
#include "comic/core_strip.h"
#include "comic/fields.h"
#include "comic/glue.h"

namespace panelworks {

namespace {
using qb::length;
using qb::steal;

// What opening and closing both drop: the drawn texture, the strip and preload caches,
// the default aspect and the host's HUD cache.
void forget_view_state(py::handle ctx) {
  // The drawn texture and its page index go together, -1 meaning no page. Both callers run this
  // before teardown_page_textures, so the context no longer points at a texture when it is
  // destroyed.
  qb::set_attr(ctx, kLoadedComicTexture, py::none());
  qb::set_attr(ctx, kLoadedComicPageIdx, py::int_(-1));
  qb::set_attr(ctx, kCachedCumHeights, py::none());
  qb::set_attr(ctx, kCachedCumKey, py::none());
  qb::set_attr(ctx, kLastPreloadKey, py::none());
  qb::set_attr(ctx, kNeedsPreloaderRefresh, py::bool_(false));
  qb::set_attr(ctx, kComicDefaultAspect, py::float_(0.0));
  qb::global(gResetComicHudCache)();
}

void clear_aspects(py::handle ctx) {
  // The table is emptied through its own clear method instead of being replaced, so whoever else
  // holds the same mapping sees it empty too. An absent or empty table is left as it is.
  if (qb::has_field(ctx, kComicPageAspects.c_str())) {
    py::object aspects = qb::attr(ctx, kComicPageAspects);
    if (qb::truthy(aspects)) qb::attr(aspects, kClear)();
  }
}
}  // namespace

// The file path, page list and page index are not reset here, so save_comic_progress can still
// read them after a close.
py::object close_comic(py::object ctx) {
  forget_view_state(ctx);
  // A zoom button held down at closing must not stay marked as held on the context.
  qb::set_attr(ctx, kComicZoomInHeld, py::bool_(false));
  qb::set_attr(ctx, kComicZoomOutHeld, py::bool_(false));
  clear_aspects(ctx);
  teardown_page_textures(ctx);
  qb::attr(qb::global(gComicArchive), kCloseActive)();
  py::object thumbs = qb::attr(ctx, kComicThumbManager);
  qb::attr(thumbs, kClear)();
  qb::attr(qb::attr(ctx, kComicThumbManager), kCleanupCache)(py::arg("keep_recent_books") = 5,
                                                             py::arg("max_age_days") = 10);
  return py::none();
}

py::object load_comic_book(py::object ctx, py::object filepath) {
  // Emptied before anything else, so a file that yields no pages leaves an empty list and not the
  // pages of the previous comic.
  qb::set_attr(ctx, kBookPages, py::list());
  forget_view_state(ctx);
  clear_aspects(ctx);
  qb::attr(qb::attr(ctx, kComicThumbManager), kClear)();
  teardown_page_textures(ctx);

  py::object save_data = qb::global(gLoadSave)(filepath);
  // For a comic this entry is used as a page index, 0 when nothing was saved. It is stored as read
  // and clamped further down, once the page count is known.
  py::object saved = save_data.attr("get")("scroll_y", 0);
  qb::set_attr(ctx, kCurrentPageIdx, saved);
  qb::set_attr(ctx, kComicZoomLevel, py::float_(-1.0));
  qb::set_attr(ctx, kComicPanX, py::int_(0));
  qb::set_attr(ctx, kComicPanY, py::int_(0));
  qb::set_attr(ctx, kComicPanFx, py::float_(0.0));
  qb::set_attr(ctx, kComicPanFy, py::float_(0.0));
  qb::set_attr(ctx, kComicScrollY, py::float_(0.0));
  qb::set_attr(ctx, kCurrentFilepath, filepath);
  qb::attr(qb::global(gComicArchive), kSetActiveFilepath)(filepath);

  // Errors from the first lambda reach the second as text, are logged and turn into a False
  // result. The steps above run outside this guard, so an error there goes to the caller.
  return qb::guard_message(
      [&]() -> py::object {
        py::object pages = qb::attr(qb::global(gComicArchive), kGetPages)(filepath);
        Py_ssize_t count = qb::truthy(pages) ? length(pages) : 0;
        log_debug("load_comic_book '" + text_of(filepath) + "': found " + std::to_string(count) +
                  " pages");
        if (!qb::truthy(pages)) return py::bool_(false);
        qb::set_attr(ctx, kBookPages, pages);

        // max(0, min(saved, count - 1))
        py::object last = py::int_(count - 1);
        // With 10 pages, a saved 12 becomes 9 and a saved -3 becomes 0. The empty list has already
        // returned, so last is at least 0.
        py::object idx = qb::lt(last, saved) ? last : saved;
        if (!qb::gt(idx, py::int_(0))) idx = py::int_(0);
        qb::set_attr(ctx, kCurrentPageIdx, idx);

        py::object vw = view_size(ctx)[0];
        qb::global(gLoadSinglePageTexture)(ctx, idx, vw, py::arg("allow_sync_decode") = true);

        // Asked for only after the page load, so that the strip position is computed from the
        // aspect table as the load leaves it.
        py::object top = qb::global(gGetPageCumY)(ctx, idx, vw);
        qb::set_attr(ctx, kComicScrollY, py::float_(qb::to_float(top)));
        // Both scroll fields start out equal, so the jump to the saved page does not look like a
        // scroll movement.
        qb::set_attr(ctx, kLastComicScrollY, qb::attr(ctx, kComicScrollY));
        qb::set_attr(ctx, kComicScrollDir, py::int_(1));
        py::list ahead;
        // The preloader is given page names, not indices: page 3 of 10 asks for entries 4, 5 and
        // 6, page 8 only for entry 9. On the last page the list is empty and no request is made.
        for (long long p : core::opening_preload_pages(qb::index_ll(idx), count))
          ahead.append(steal(PySequence_GetItem(pages.ptr(), static_cast<Py_ssize_t>(p))));
        if (length(ahead) > 0)
          qb::attr(qb::global(gComicPreloader), kRequestPreload)(qb::attr(ctx, kCurrentFilepath), ahead);
        return py::bool_(true);
      },
      [&](const std::string& err) -> py::object {
        log_debug("load_comic_book exception: " + err);
        return py::bool_(false);
      });
}

py::object save_comic_progress(py::object ctx) {
  py::object fp = qb::attr(ctx, kCurrentFilepath);
  // Without an open file there is nothing to save under, so this returns quietly.
  if (!qb::truthy(fp)) return py::none();
  qb::global(gWriteSave)(fp, qb::attr(ctx, kCurrentPageIdx), qb::attr(ctx, kCurrentFontSize),
                         py::arg("reader_mode") = "comic");
  return py::none();
}

void bind_book_functions(py::module_& m) {
  m.def("close_comic", &close_comic, py::arg("ctx"));
  m.def("load_comic_book", &load_comic_book, py::arg("ctx"), py::arg("filepath"));
  m.def("save_comic_progress", &save_comic_progress, py::arg("ctx"));
}

}  // namespace panelworks
