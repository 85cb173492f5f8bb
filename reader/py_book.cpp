// Opening a book, chapter switching, position saving, page boundaries and reader moves.
#include <string>

#include "host/fast.h"
#include "host/sdlcall.h"
#include "reader/bindings.h"
#include "reader/fields.h"
#include "reader/core_pages.h"

namespace pagewright {
namespace {
using qb::steal;


long long py_len(py::handle o) {
  Py_ssize_t n = PyObject_Length(o.ptr());
  // A negative length means a Python error is already set; it goes on as a C++ exception.
  if (n < 0) qb::throw_py();
  return static_cast<long long>(n);
}

using qb::add;
using qb::sub;

// A number used in pixel arithmetic, as float() of the runtime takes it.
double as_number(py::handle o) {
  double v = PyFloat_AsDouble(o.ptr());
  // -1.0 is also a valid number, so only the error flag tells a failed conversion from a real
  // -1.0.
  if (v == -1.0 && PyErr_Occurred()) qb::throw_py();
  return v;
}

// An index that must be an int; anything else fails as indexing the list with it would.
long long as_index(py::handle lines, py::handle idx) {
  if (PyLong_Check(idx.ptr())) return qb::as_ll(idx);
  // This lookup is made for the error it raises. The TypeError below covers an index the container
  // does accept, such as an object with `__index__`.
  steal(PyObject_GetItem(lines.ptr(), idx.ptr()));
  PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s",
               Py_TYPE(idx.ptr())->tp_name);
  qb::throw_py();
}

// Item i of a sequence (a new reference), IndexError when out of range.
py::object item_at(py::handle seq, long long i) {
  PyObject* s = seq.ptr();
  if (PyList_CheckExact(s)) {
    // A negative index is an error here; it does not count from the end as in Python.
    if (i < 0 || i >= PyList_GET_SIZE(s)) {
      PyErr_SetString(PyExc_IndexError, "list index out of range");
      qb::throw_py();
    }
    return py::reinterpret_borrow<py::object>(PyList_GET_ITEM(s, i));
  }
  return steal(PySequence_GetItem(s, static_cast<Py_ssize_t>(i)));
}

// dict.get(key) for a dict, or the mapping's own get.
py::object mapping_get(py::handle m, py::handle key, py::handle dflt) {
  if (PyDict_CheckExact(m.ptr())) {
    PyObject* v = PyDict_GetItemWithError(m.ptr(), key.ptr());
    if (v) return py::reinterpret_borrow<py::object>(v);
    // Null without an error means the key is absent; a real failure, such as an unhashable key, is
    // passed on.
    if (PyErr_Occurred()) qb::throw_py();
    return py::reinterpret_borrow<py::object>(dflt);
  }
  return m.attr("get")(key, dflt);
}

// A blank line of the layout: the empty string between paragraphs.
bool blank_item(PyObject* item) { return PyUnicode_Check(item) && PyUnicode_GET_LENGTH(item) == 0; }

bool str_equals(PyObject* o, const char* s) {
  // A value that is not a str compares as unequal without raising, so an item with a missing or
  // odd type is sized as an ordinary line.
  return PyUnicode_Check(o) && PyUnicode_CompareWithASCIIString(o, s) == 0;
}

// The pixel height the reader view gives a line item (its step down the page).
struct ItemHeights {
  // Borrowed: the caller's `ctx` must outlive this object. The line height is fixed for one page
  // walk, while the paragraph spacing and the image cache are read again for each item that needs
  // them.
  py::handle ctx;
  double line_height;

  double operator()(py::handle item) const {
    PyObject* it = item.ptr();
    if (PyDict_Check(it)) {
      py::object type = mapping_get(item, kType.key(), Py_None);
      if (str_equals(type.ptr(), "image")) {
        py::object src = qb::item(item, kSrc.key());
        py::object cache = qb::field(ctx, kInlineImageCache, py::handle());
        if (cache) {
          py::object entry = mapping_get(cache, src, Py_None);
          // An image without a usable cache entry gets the estimate: at line height 30 that is 4 *
          // 30 + 12 = 132, while a drawn height of 200 gives 212.
          if (qb::truthy(entry)) {
            double h = as_number(qb::item(entry, kH.key()));
            return image_step(line_height, &h);
          }
        }
        return image_step(line_height, nullptr);
      }
      if (str_equals(type.ptr(), "footnote")) {
        py::object lines = mapping_get(item, kLines.key(), Py_None);
        // Only an absent key counts as zero note lines. An explicit None goes to `py_len` and
        // raises TypeError.
        const long long n = lines.is_none() && !qb::contains(item, kLines.key()) ? 0 : py_len(lines);
        return footnote_step(line_height, static_cast<std::size_t>(n));
      }
      return line_height;
    }
    if (blank_item(it)) {
      static PyObject* one = qb::check(PyFloat_FromDouble(1.0));
      double mult = as_number(qb::field(ctx, kParagraphSpacingMult, one));
      // At line height 30 a multiplier of 1.5 adds 15 pixels and 1.0 adds none. At 25 the half,
      // 12.5, rounds to the even 12. A multiplier below 1.0 would give a negative step, which the
      // next line turns into 0.
      long long r = qb::round_int(blank_step_unrounded(line_height, mult));
      return r > 0 ? static_cast<double>(r) : 0.0;
    }
    return line_height;
  }
};

double view_height(py::handle ctx) {
  auto wh = qb::unpack<2>(qb::call_method(ctx, kGetReaderViewSize));
  return as_number(wh[1]);
}

// `v < 0` and `v > 0`, native for plain ints and floats.
bool below_zero(py::handle v) {
  long long i;
  if (qb::exact_int(v.ptr(), i)) return i < 0;
  // A NaN is neither below nor above zero, so it counts as no movement on its axis.
  if (PyFloat_CheckExact(v.ptr())) return PyFloat_AS_DOUBLE(v.ptr()) < 0.0;
  static PyObject* zero = qb::check(PyLong_FromLong(0));
  return qb::lt(v, zero);
}
bool above_zero(py::handle v) {
  long long i;
  if (qb::exact_int(v.ptr(), i)) return i > 0;
  if (PyFloat_CheckExact(v.ptr())) return PyFloat_AS_DOUBLE(v.ptr()) > 0.0;
  static PyObject* zero = qb::check(PyLong_FromLong(0));
  return qb::gt(v, zero);
}

// ---------------------------------------------------------------------------

py::object load_chapter_layout(py::object ctx, py::object target_ch_idx, py::object start_at_end) {
  // Switches chapter and sets the scroll to its first or last page. The target is clamped: with 10
  // chapters, 12 becomes 9 and -3 becomes 0. Without chapters nothing in `ctx` changes.
  py::object chapters = qb::attr(ctx, kRawChapters);
  if (!qb::truthy(chapters)) return py::none();
  py::int_ last(py_len(chapters) - 1);
  py::object target = qb::max(py::int_(0), qb::min(last, target_ch_idx));
  // The index must be stored before the relayout, which is given only `ctx` and two flags and so
  // can learn the chapter from nowhere else.
  qb::set_attr(ctx, kCurrentChIdx, target);
  qb::global(gRecalculateLayout)(ctx, py::arg("only_metrics") = false, py::arg("preserve_anchor") = false);
  if (qb::truthy(start_at_end)) {
    // Line count and page size are read after the relayout, since both belong to the new chapter.
    // 95 lines at 30 per page start at 65; a chapter shorter than a page starts at 0.
    py::int_ n(py_len(qb::attr(ctx, kReaderLines)));
    qb::set_attr(ctx, kReaderScrollY, qb::max(py::int_(0), sub(n, qb::attr(ctx, kLinesPerPage))));
  } else {
    qb::set_attr(ctx, kReaderScrollY, py::int_(0));
  }
  return py::none();
}

// Without lines, or from a start at or past the end, the caller gets its own `start_idx` object
// back unchanged, so an end of chapter shows as no progress.
py::object compute_page_forward(py::object ctx, py::object start_idx) {
  py::object lines = qb::attr(ctx, kReaderLines);
  if (!qb::truthy(lines)) return start_idx;
  long long start_v;
  // Plain ints are compared natively, others by Python's own rules. A float past the end is
  // therefore returned as it is, while one inside the chapter fails in `as_index`.
  if (qb::exact_int(start_idx.ptr(), start_v) ? start_v >= py_len(lines) : qb::ge(start_idx, py::int_(py_len(lines))))
    return start_idx;
  const double view_h = view_height(ctx);
  ItemHeights heights{ctx, as_number(qb::attr(ctx, kLineHeight))};
  const long long start = as_index(lines, start_idx);
  // With a view height of 405 and lines of 30, items may reach y = 350: from 0 the tenth ends
  // exactly there and still fits, so the next page begins at 10.
  long long next = page_forward([&] { return py_len(lines); },
                                [&](long long i) { return heights(item_at(lines, i)); }, start, view_h);
  return qb::steal(PyLong_FromLongLong(next));
}

// A start at or below 0 answers 0 before the view size or the lines are read.
py::object compute_page_backward(py::object ctx, py::object current_start_idx) {
  long long start_v;
  if (qb::exact_int(current_start_idx.ptr(), start_v) ? start_v <= 0 : qb::le(current_start_idx, py::int_(0)))
    return py::int_(0);
  const double view_h = view_height(ctx);
  ItemHeights heights{ctx, as_number(qb::attr(ctx, kLineHeight))};
  py::object lines = qb::attr(ctx, kReaderLines);
  const long long start = as_index(lines, current_start_idx);
  // With a view height of 405 and lines of 30, a page holds 300 pixels: from 25 the walk takes
  // items 24 down to 15 and returns 15. A start equal to the line count is valid, since the walk
  // begins one item before it.
  long long target = page_backward([&](long long i) { return heights(item_at(lines, i)); }, start, view_h);
  return qb::steal(PyLong_FromLongLong(target));
}

// The direction is first rotated by the context. Then dy wins over dx: a nonzero dy steps by
// lines, and dx turns pages only when dy is zero. A step past either end of the chapter enters the
// neighbouring one if there is one. A plain line step takes a short path; the rest goes through
// the lambdas below.
py::object handle_reader_direction(py::object ctx, py::object dx, py::object dy) {
  auto rotated = qb::unpack<2>(qb::call_method(ctx, kRotateReaderDirection, {dx, dy}));
  dx = rotated[0];
  dy = rotated[1];
  py::object first_lines = qb::attr(ctx, kReaderLines);
  const long long n_lines = py_len(first_lines);
  // Index of the last item, and 0 for an empty chapter, so the scroll comparisons below need no
  // separate empty case.
  const long long max_s = n_lines - 1 > 0 ? n_lines - 1 : 0;

  // The tick count, made a Python int only if a toast shows it. A replaced SDL_GetTicks
  // runs here, where the step calls it; the binding's own is a plain clock read, made
  // when first needed but always before any Python code runs, so a step that stays
  // inside the chapter with plain fields does not read the clock at all.
  static const qb::SdlFn<uint32_t()> get_ticks("SDL_GetTicks");
  bool no_ticks = false;
  bool ticks_later = get_ticks.native_if_bound(&no_ticks);
  qb::SdlFn<uint32_t()>::Result got_ticks;
  auto read_ticks = [&] {
    if (!no_ticks) got_ticks = get_ticks.call_if_bound(&no_ticks);
    ticks_later = false;
  };
  if (!ticks_later) read_ticks();
  // The value handed to the toast: 0 when there is no count, a new int for a native read, or the
  // very object a Python function returned.
  auto ticks_obj = [&]() -> py::object {
    if (no_ticks) return py::int_(0);
    if (got_ticks.native) return qb::steal(PyLong_FromUnsignedLong(got_ticks.value));
    return got_ticks.object;
  };

  // Plain fields read again with no Python code run in between give the same objects:
  // then the line list is read once for a whole line step.
  PyObject* const fields = kReaderLines.plain_dict(ctx.ptr());
  // Both names must resolve to the same instance dict, because the short path reads and writes the
  // scroll there without going through attribute access.
  const bool plain = fields && kReaderScrollY.plain_dict(ctx.ptr()) == fields;

  // A line step inside the chapter, on plain fields, a plain list and plain numbers,
  // runs no Python code: it is done here whole.
  long long step_y, s0;
  // If a Python tick function has just run, it may have changed the fields or the list, so the
  // lines read above can no longer be relied on and the general path is taken.
  if (plain && (ticks_later || no_ticks) && PyList_CheckExact(first_lines.ptr()) &&
      qb::exact_int(dy.ptr(), step_y) && step_y != 0) {
    PyObject* const list = first_lines.ptr();
    PyObject* s = kReaderScrollY.instance_get(fields);
    // At the first item going up, or the last going down, the step would leave the chapter; those
    // cases fall through to the code that can enter another one.
    if (s && qb::exact_int(s, s0) && (step_y < 0 ? s0 > 0 : s0 < max_s)) {
      auto blank = [list](long long idx) {
        // The scroll may lie beyond the list, for instance at 50 with 40 items. Such an index
        // counts as not blank, so going up moves one item to 49 without reading outside the list.
        return idx >= 0 && idx < PyList_GET_SIZE(list) && blank_item(PyList_GET_ITEM(list, idx));
      };
      // With text at 5, a blank at 6 and text at 7, down from 5 lands on 7 and up from 7 lands on
      // 5.
      const long long to = step_y < 0 ? line_up(s0, blank) : line_down(s0, max_s, blank);
      PyObject* v = PyLong_FromLongLong(to);
      if (!v) qb::throw_py();
      const int rc = PyDict_SetItem(fields, kReaderScrollY.key(), v);
      // The dict holds its own reference, so ours is dropped before the result is checked and does
      // not leak on failure.
      Py_DECREF(v);
      if (rc < 0) qb::throw_py();
      return py::none();
    }
  }
  if (ticks_later) read_ticks();
  // The tick count read natively ran no Python code: the list read above still stands.
  py::object held_lines = got_ticks.native || no_ticks ? first_lines : py::object();
  auto is_blank = [&](long long idx) {
    if (idx < 0) return false;
    // With plain fields the list is fetched at most once and then kept. Otherwise each call reads
    // the attribute again, since that read may itself run Python code.
    py::object lines = plain && held_lines ? held_lines : qb::attr(ctx, kReaderLines);
    if (plain) held_lines = lines;
    if (idx >= py_len(lines)) return false;
    return blank_item(item_at(lines, idx).ptr());
  };
  auto chapter_idx = [&] { return qb::field(ctx, kCurrentChIdx, py::int_(0)); };
  auto has_prev = [&] { return qb::gt(chapter_idx(), py::int_(0)); };
  auto has_next = [&] {
    return qb::lt(add(chapter_idx(), py::int_(1)), py::int_(py_len(qb::attr(ctx, kRawChapters))));
  };
  // Enters the chapter `delta` away and shows its title. Going back opens it at its end, so
  // reading backwards continues from the last page. Callers check `has_prev` or `has_next` first,
  // because the index is not clamped here before the title lookup.
  auto enter = [&](long long delta) {
    py::object idx = add(chapter_idx(), py::int_(delta));
    qb::global(gLoadChapterLayout)(ctx, idx, py::arg("start_at_end") = delta < 0);
    py::object title = item_at(item_at(qb::attr(ctx, kRawChapters), qb::as_ll(idx)), 0);
    std::string text = "Chương ";
    // Shown counting from 1: index 4 appears as chapter 5.
    text += py::str(add(idx, py::int_(1))).cast<std::string>();
    text += ": ";
    // Formatting with no spec acts like an f-string, so a title that is not a str still gives
    // text.
    text += qb::steal<py::str>(PyObject_Format(title.ptr(), nullptr)).cast<std::string>();
    qb::attr(ctx, kSetToast)(py::str(text), ticks_obj());
  };
  auto scroll = [&] { return qb::as_ll(qb::attr(ctx, kReaderScrollY)); };
  auto set_scroll = [&](long long v) { qb::set_attr(ctx, kReaderScrollY, qb::steal(PyLong_FromLongLong(v))); };
  // The page boundaries through their module globals, their bodies directly while the
  // globals hold the module's own functions.
  auto page_back = [&](py::object at) {
    if (PyObject* f = gComputePageBackward.replaced()) return gComputePageBackward.call(f, {ctx, at});
    return compute_page_backward(ctx, at);
  };
  auto page_fwd = [&](py::object at) {
    if (PyObject* f = gComputePageForward.replaced()) return gComputePageForward.call(f, {ctx, at});
    return compute_page_forward(ctx, at);
  };

  if (below_zero(dy)) {
    long long s0 = scroll();
    if (s0 > 0) {
      // On plain fields a second read would give the same number, so `s0` is reused; any other
      // attribute is read anew.
      set_scroll(line_up(plain ? s0 : scroll(), is_blank));
    } else if (has_prev()) {
      enter(-1);
    }
  } else if (above_zero(dy)) {
    long long s0 = scroll();
    if (s0 < max_s) {
      set_scroll(line_down(plain ? s0 : scroll(), max_s, is_blank));
    } else if (has_next()) {
      enter(+1);
    }
  } else if (below_zero(dx)) {
    if (scroll() > 0) {
      qb::set_attr(ctx, kReaderScrollY, page_back(qb::attr(ctx, kReaderScrollY)));
    } else if (has_prev()) {
      enter(-1);
    }
  } else if (above_zero(dx)) {
    if (scroll() < max_s) {
      py::object next_obj = page_fwd(qb::attr(ctx, kReaderScrollY));
      const long long next_s = qb::as_ll(next_obj);
      // The blank test and `has_next` may run Python code, so each is asked only when its answer
      // matters. With 40 items `max_s` is 39: a next start of 40 ends the chapter, 39 ends it only
      // if that item is blank, and 38 just scrolls.
      const bool last_blank = next_s == max_s && is_blank(max_s);
      const bool ended = next_s > max_s || last_blank;
      switch (page_forward_move(next_s, max_s, last_blank, ended && has_next())) {
        // Stores the object the page function returned; `next_s` serves only for the comparisons.
        case ForwardMove::kScroll: qb::set_attr(ctx, kReaderScrollY, next_obj); break;
        case ForwardMove::kNextChapter: enter(+1); break;
        // The scroll then equals `max_s`, so another page forward takes the branch below and does
        // nothing while there is no next chapter.
        case ForwardMove::kToLastStart: set_scroll(max_s); break;
      }
    } else if (has_next()) {
      enter(+1);
    }
  }
  return py::none();
}

py::object save_current_reader_state(py::object ctx) {
  if (!qb::truthy(qb::attr(ctx, kCurrentFilepath))) return py::none();
  // The first six arguments go by position, so their order must match the host's `write_save`:
  // path, scroll, font size, line spacing, word spacing, side margin.
  qb::global(gWriteSave)(qb::attr(ctx, kCurrentFilepath), qb::attr(ctx, kReaderScrollY),
                         qb::attr(ctx, kCurrentFontSize), qb::attr(ctx, kLineSpacingMult),
                         qb::attr(ctx, kWordSpacingMult), qb::attr(ctx, kMarginSide),
                         py::arg("reader_mode") = "text",
                         py::arg("current_ch_idx") = qb::field(ctx, kCurrentChIdx, py::int_(0)));
  return py::none();
}

// The guarded part of opening a book: chapters from the cache or the parser, then the
// saved chapter and line. Any ordinary error here means the book cannot be read.
bool open_chapters(py::object ctx, py::object filepath, py::object saved_pos, py::object saved_ch) {
  // A book reopened from the cache has its archive opened once, for the member check
  // and the first chapter read alike.
  ArchiveHold archive;
  // Chapters and images come either from the parsed cache or from a fresh parse. Both ways fill
  // the same context fields, and the code after them treats the two alike.
  py::object cached = qb::global(g_LoadParsedBookCache)(filepath);
  if (!cached.is_none()) {
    qb::set_attr(ctx, kRawChapters, qb::item(cached, py::str("raw_chapters")));
    qb::set_attr(ctx, kBookImages, cached.attr("get")("book_images", py::list()));
    py::object opf_dir = cached.attr("get")("opf_dir", "");
    py::object name = filepath.attr("lower")();
    py::object loader = py::none();
    // Cached data holds no loader, so one is made again from the file extension, compared in lower
    // case. Other formats get None.
    if (qb::truthy(name.attr("endswith")(".epub"))) {
      loader = qb::global(gMakeEpubImageLoader)(filepath, qb::attr(ctx, kBookImages), opf_dir);
    } else if (qb::truthy(name.attr("endswith")(py::make_tuple(".mobi", ".azw", ".azw3")))) {
      loader = qb::global(gMakeKindleImageLoader)(filepath, qb::attr(ctx, kBookImages));
    }
    qb::set_attr(ctx, kImageLoader, loader);
  } else {
    py::object parser = qb::global(gGetParser)(filepath);
    py::object book = parser.attr("parse")(filepath);
    py::object chapters = qb::attr(book, kChapters);
    if (!qb::truthy(chapters)) return false;
    // Chapters are appended in place to the list in the context. `load_book` must have put an
    // empty one there, or the chapters of the previous book would stay in front.
    py::object raw = qb::attr(ctx, kRawChapters);
    for (py::handle ch : chapters) {
      py::object ch_loader = qb::field(ch, k_Loader, py::none());
      // A chapter with a loader and no content yet is stored as the object itself, in place of its
      // text. The second element of a raw chapter is thus either processed content or a chapter
      // object, and readers of the list must handle both.
      bool lazy = !ch_loader.is_none() && !qb::truthy(qb::field(ch, k_Content, py::none()));
      py::object title = qb::attr(ch, kTitle);
      py::object content = lazy ? py::reinterpret_borrow<py::object>(ch)
                                : qb::global(gProcessInlineFootnotes)(qb::attr(ch, kContent));
      raw.attr("append")(py::make_tuple(title, content));
    }
    qb::set_attr(ctx, kBookImages, qb::field(book, kImages, py::list()));
    qb::set_attr(ctx, kImageLoader, qb::field(book, kImageLoader, py::none()));
    py::object opf_dir = qb::field(book, kOpfDir, py::str(""));
    // The cache is written from the context fields, so this must come after they are filled.
    qb::global(g_SaveParsedBookCache)(filepath, qb::attr(ctx, kRawChapters), qb::attr(ctx, kBookImages), opf_dir);
  }
  py::object raw = qb::attr(ctx, kRawChapters);
  if (!qb::truthy(raw)) return false;
  py::int_ n(py_len(raw));
  py::int_ zero(0);
  // A saved chapter out of range is not clamped to the nearest one: with 10 chapters, a saved 12
  // opens chapter 0.
  bool in_range = qb::le(zero, saved_ch) && qb::lt(saved_ch, n);
  qb::set_attr(ctx, kCurrentChIdx, in_range ? saved_ch : py::object(zero));
  qb::global(gLoadChapterLayout)(ctx, qb::attr(ctx, kCurrentChIdx));
  py::object lines = qb::attr(ctx, kReaderLines);
  if (qb::truthy(lines)) {
    // `load_chapter_layout` has just set the scroll to 0, so the saved position can only be
    // applied now. It is held to the last full page: 95 lines at 30 per page turn a saved 80 into
    // 65.
    py::object last_start = sub(py::int_(py_len(lines)), qb::attr(ctx, kLinesPerPage));
    qb::set_attr(ctx, kReaderScrollY, qb::max(zero, qb::min(saved_pos, last_start)));
  } else {
    qb::set_attr(ctx, kReaderScrollY, zero);
  }
  archive.close();
  return true;
}

// Resets what belongs to the previous book, restores typography and font, then opens the chapters.
// The order matters: the first layout runs inside `open_chapters` and takes its settings from the
// context. Errors before that call reach the caller, while a book that cannot be read gives False.
py::object load_book(py::object ctx, py::object filepath) {
  qb::set_attr(ctx, kRawChapters, py::list());
  qb::set_attr(ctx, kBookImages, py::list());
  qb::set_attr(ctx, kImageLoader, py::none());
  for (const qb::Name* f : {&kCurrentImageIdx, &kTocTab, &kTocSelIndex, &kCurrentChIdx})
    qb::set_attr(ctx, *f, py::int_(0));
  qb::attr(ctx, kClearInlineImageCache)();
  qb::attr(ctx, kClearBookImgThumbCache)();
  py::object tex = qb::attr(ctx, kLoadedImageTex);
  if (qb::truthy(tex)) {
    qb::sdl_call("SDL_DestroyTexture", tex);
    // Cleared right after the texture is destroyed, so the next book does not destroy the same one
    // again.
    qb::set_attr(ctx, kLoadedImageTex, py::none());
    qb::set_attr(ctx, kLoadedImageIdx, py::int_(-1));
  }

  py::object save = qb::global(gLoadSave)(filepath);
  py::object saved_pos = save.attr("get")("scroll_y", 0);
  py::object saved_ch = save.attr("get")("current_ch_idx", 0);

  py::object s = qb::global(gLoadTypographySettings)();
  // `get` is for settings that have no fallback here; `get_or` supplies a default for a missing
  // key.
  auto get = [&](const char* k) { return qb::item(s, py::str(k)); };
  auto get_or = [&](const char* k, py::object d) { return s.attr("get")(k, d); };
  qb::set_attr(ctx, kCurrentFontSize, get("font_size"));
  qb::set_attr(ctx, kLineSpacingMult, py::float_(qb::to_float(get("line_spacing"))));
  double para = qb::to_float(get_or("paragraph_spacing", py::float_(1.0)));
  // The floor of 1.0 keeps blank lines from getting a negative height: 0.8 becomes 1.0 and 1.5
  // stays.
  qb::set_attr(ctx, kParagraphSpacingMult, py::float_(para > 1.0 ? para : 1.0));  // NaN becomes 1.0 too
  qb::set_attr(ctx, kWordSpacingMult, py::float_(qb::to_float(get("word_spacing"))));
  qb::set_attr(ctx, kMarginSide, qb::to_int(get("margin_side")));
  qb::set_attr(ctx, kTextJustify, py::bool_(qb::truthy(get_or("text_justify", py::bool_(true)))));
  py::object font_file = get_or("font_file", py::str(""));
  qb::global(gApplyBookFont)(ctx, font_file);

  qb::set_attr(ctx, kShowTypographyPopup, py::bool_(false));
  qb::set_attr(ctx, kTypographySelIdx, py::int_(0));
  qb::set_attr(ctx, kImageViewSource, py::str("reader"));
  qb::set_attr(ctx, kCurrentFilepath, filepath);

  // Stays false both when `open_chapters` finds no chapters and when it is cut short by an error.
  bool ok = false;
  qb::guard([&] { ok = open_chapters(ctx, filepath, saved_pos, saved_ch); });
  return py::bool_(ok);
}

}  // namespace

void bind_book_functions(py::module_& m) {
  py::options options;
  // This pybind11 setting acts on the definitions made while `options` is alive, so it must come
  // before them.
  options.disable_function_signatures();
  m.def("load_chapter_layout", &load_chapter_layout, py::arg("ctx"), py::arg("target_ch_idx"),
        py::arg("start_at_end") = false);
  // The names bound here must match those in fields.h: `handle_reader_direction` looks up the page
  // functions and `load_chapter_layout` by them in the module dict.
  qb::def_fast<&compute_page_forward>(
      m, "compute_page_forward", {"ctx", "start_idx"},
      {"Calculates the exact line index where the next page should begin, eliminating any overlap.", false});
  qb::def_fast<&compute_page_backward>(m, "compute_page_backward", {"ctx", "current_start_idx"},
                                       {"Calculates the exact line index where the previous page begins so "
                                        "that it ends right before current_start_idx.",
                                        false});
  qb::def_fast<&handle_reader_direction>(m, "handle_reader_direction", {"ctx", "dx", "dy"}, {nullptr, false});
  m.def("save_current_reader_state", &save_current_reader_state, py::arg("ctx"));
  m.def("load_book", &load_book, py::arg("ctx"), py::arg("filepath"));
}

}  // namespace pagewright
