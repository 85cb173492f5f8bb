// The word cursor of the text reader: walking it over the laid-out lines, marking a
// selection and saving it as a flashcard with the book's title, chapter and page.
#include "input/core_word_cursor.h"
#include "input/reading.h"

namespace switchyard {
namespace {

py::object line_words(PyObject* ctx, long long line) {
  py::object i = py::int_(line);
  return call_method(ctx, kGetLineWords, i.ptr());
}

// Number of words the host shows on a line, asked once per line a move looks at.
struct HostWords {
  // Borrowed from the Call, so a HostWords, or a cursor built on one, must not outlive the press
  // being handled.
  PyObject* ctx;
  long long operator()(long long line) { return length(line_words(ctx, line).ptr()); }
};

// One move's working copy of the context fields. Inside this unnamed namespace the name means this
// struct and hides the screen-state class State of input/router.h.
struct State {
  HostWords words;
  Cursor cur;
  long long n_lines;
};

State read(const Call& c) {
  State s{{c.ctx}, {}, 0};
  s.cur.line = qb::index_ll_bounded(get(c.ctx, kCursorLine));
  s.cur.word = qb::index_ll_bounded(get(c.ctx, kCursorWordIdx));
  s.cur.scroll = qb::index_ll_bounded(get(c.ctx, kReaderScrollY));
  s.n_lines = length(get(c.ctx, kReaderLines).ptr());
  return s;
}

// Both fields are read afresh here, and only move() asks, for a downward or rightward step.
long long visible(const Call& c) {
  return visible_lines(qb::index_ll_bounded(get(c.ctx, kPageItemsDrawn)),
                       qb::index_ll_bounded(get(c.ctx, kLinesPerPage)));
}

// Writes back what the move changed.
void write(const Call& c, const Cursor& was, const Cursor& now) {
  // An unchanged field is not assigned at all, so the object the host stored there stays. The
  // scroll goes through wide_obj, which also takes a value past the long long range.
  if (now.line != was.line) set_int(c.ctx, kCursorLine, now.line);
  if (now.word != was.word) set_int(c.ctx, kCursorWordIdx, now.word);
  if (now.scroll != was.scroll) set(c.ctx, kReaderScrollY, wide_obj(now.scroll));
}

enum class Move { UP, DOWN, LEFT, RIGHT };

void move(const Call& c, Move m) {
  State s = read(c);
  // Copied before the cursor call, because that call changes s.cur in place and write() needs both
  // positions to compare.
  const Cursor was = s.cur;
  const bool downward = m == Move::DOWN || m == Move::RIGHT;
  WordCursor<HostWords> cursor(s.words, s.n_lines, downward ? visible(c) : 0);
  switch (m) {
    case Move::UP: cursor.up(s.cur); break;
    case Move::DOWN: cursor.down(s.cur); break;
    case Move::LEFT: cursor.left(s.cur); break;
    case Move::RIGHT: cursor.right(s.cur); break;
  }
  write(c, was, s.cur);
  redraw(c);
}

// The anchor's format: a (line, word) tuple, the same order in which capture() unpacks it.
// PyTuple_Pack takes its own references, so the two locals may go.
py::object cursor_pair(PyObject* ctx) {
  py::object line = get(ctx, kCursorLine), word = get(ctx, kCursorWordIdx);
  return qb::steal(PyTuple_Pack(2, line.ptr(), word.ptr()));
}

// The selected words: one piece per line with words, each its words joined by single
// spaces, the pieces joined the same way and stripped.
py::object selected_text(const Call& c, const std::vector<Span>& spans) {
  py::object pieces = qb::steal(PyList_New(0));
  py::object space = py::str(" ");
  for (const Span& sp : spans) {
    py::object words = line_words(c.ctx, sp.line);
    // A line without words adds no piece, so it leaves no doubled space in the joined text.
    if (!truthy(words.ptr())) continue;
    // The slice is half open, and a stop past the end is cut to the length. For words a, b, c with
    // from 1 and to_end set, the piece is "b c".
    py::object part = qb::steal(PySequence_GetSlice(words.ptr(), sp.from, sp.to_end ? PY_SSIZE_T_MAX : sp.to));
    py::object piece = qb::steal(PyUnicode_Join(space.ptr(), part.ptr()));
    if (PyList_Append(pieces.ptr(), piece.ptr()) < 0) throw py::error_already_set();
  }
  py::object joined = qb::steal(PyUnicode_Join(space.ptr(), pieces.ptr()));
  return call_method(joined.ptr(), kStrip);
}

// The book's file name without its folders and its last extension, stripped.
py::object book_title(PyObject* path) {
  py::object osp = os_path();
  // For "/books/My.Book.epub" the base is "My.Book.epub" and the title "My.Book", since splitext
  // cuts only the last extension.
  py::object base = call_method(osp.ptr(), kBasename, path);
  py::object root = qb::item(call_method(osp.ptr(), kSplitext, base.ptr()), py::int_(0));
  return call_method(root.ptr(), kStrip);
}

// The title of the last chapter that starts at or before the one being read.
py::object chapter_title(const Call& c) {
  py::object title = py::str("Chapter 1");
  py::object offsets = get(c.ctx, kChapterOffsets);
  py::object it = qb::steal(PyObject_GetIter(offsets.ptr()));
  py::object current;
  while (PyObject* e = PyIter_Next(it.ptr())) {
    py::object entry = qb::steal(e);
    auto pair = qb::unpack<2>(entry);
    // Read once, at the first entry, so an empty offsets list never touches the field and the
    // default title stands.
    if (!current) current = get(c.ctx, kCurrentChIdx);
    // Stopping here relies on ascending starts. With starts 0, 3 and 7 and a current index of 5,
    // the loop keeps the second title and stops at 7.
    if (qb::gt(pair[1], current)) break;
    title = pair[0];
  }
  // PyIter_Next gives null both at the end and on an error, so the two are told apart only here.
  if (PyErr_Occurred()) throw py::error_already_set();
  return title;
}

// Saves the text between the anchor and the cursor. `anchor` is borrowed: the caller keeps the
// tuple alive even after the context field is set to None below.
void capture(const Call& c, PyObject* anchor) {
  static const Name kSaved("Flashcard Saved!");
  auto a = qb::unpack<2>(anchor);
  const std::pair<long long, long long> from{qb::index_ll_bounded(a[0]), qb::index_ll_bounded(a[1])};
  const std::pair<long long, long long> to{qb::index_ll_bounded(get(c.ctx, kCursorLine)),
                                          qb::index_ll_bounded(get(c.ctx, kCursorWordIdx))};
  const auto spans = selection_spans(from, to);
  py::object text = selected_text(c, spans);
  // With nothing to save, cursor mode and the anchor stay as they are and the user can go on
  // moving.
  if (!truthy(text.ptr())) return;
  py::object path = get(c.ctx, kCurrentFilepath);
  py::object title = book_title(path.ptr());
  py::object chapter = chapter_title(c);
  // Pairs compare by line, then word, so a selection made backwards still takes its page from its
  // earlier end.
  const long long start_line = std::min(from, to).first;
  py::object page = py::int_(qb::floordiv(start_line, qb::index_ll_bounded(get(c.ctx, kLinesPerPage))) + 1);
  py::object filepath = get(c.ctx, kCurrentFilepath), scroll = get(c.ctx, kReaderScrollY);
  py::object author = py::str("");
  call_global(gSaveFlashcard, text.ptr(), title.ptr(), author.ptr(), chapter.ptr(), page.ptr(), filepath.ptr(),
              scroll.ptr());
  toast(c, kSaved);
  set_bool(c.ctx, kReaderCursorMode, false);
  set(c.ctx, kSelectionAnchor, Py_None);
  redraw(c);
}

void leave(const Call& c) {
  set_bool(c.ctx, kReaderCursorMode, false);
  set(c.ctx, kSelectionAnchor, Py_None);
  redraw(c);
}

}  // namespace

// Starts with no anchor. The cursor gets only the current scroll and the line count, and enter()
// picks the line and word; just those two are written back.
void enter_word_cursor(const Call& c) {
  set_bool(c.ctx, kReaderCursorMode, true);
  set(c.ctx, kSelectionAnchor, Py_None);
  HostWords words{c.ctx};
  Cursor cur;
  cur.scroll = qb::index_ll_bounded(get(c.ctx, kReaderScrollY));
  WordCursor<HostWords> cursor(words, length(get(c.ctx, kReaderLines).ptr()), 0);
  cursor.enter(cur);
  set_int(c.ctx, kCursorLine, cur.line);
  set_int(c.ctx, kCursorWordIdx, cur.word);
  redraw(c);
}

// X sets the anchor at the cursor, replacing an earlier one, and Y drops it while the mode stays
// on. LEFTSTICK, A and BACK leave without saving.
void press_word_cursor(const Call& c, int btn) {
  static const Name kStarted("Selection started. Move to end and press A");
  switch (btn) {
    case LEFTSTICK:
      return leave(c);
    case DPAD_UP:
      return move(c, Move::UP);
    case DPAD_DOWN:
      return move(c, Move::DOWN);
    case DPAD_LEFT:
      return move(c, Move::LEFT);
    case DPAD_RIGHT:
      return move(c, Move::RIGHT);
    case X:
      set(c.ctx, kSelectionAnchor, cursor_pair(c.ctx));
      return redraw(c);
    case Y:
      set(c.ctx, kSelectionAnchor, Py_None);
      return redraw(c);
    case B: {
      py::object anchor = get(c.ctx, kSelectionAnchor);
      // The first press of B finds None and sets the anchor; the next one finds the pair and
      // captures up to the cursor.
      if (anchor.ptr() != Py_None) return capture(c, anchor.ptr());
      set(c.ctx, kSelectionAnchor, cursor_pair(c.ctx));
      toast(c, kStarted);
      return redraw(c);
    }
    case A:
    case BACK:
      return leave(c);
    default:
      return;
  }
}

}  // namespace switchyard
