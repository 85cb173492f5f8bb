// The on-disk caches of the text reader: cache directory clean-up, laid-out chapters,
// parsed books and the lazy EPUB chapter loader. Files are `marshal` records named by
// the MD5 of a versioned key, written to a ".tmp" file and then moved into place, so a
// reader only ever sees whole files. A cache that cannot be read is a miss, never an
// error for the caller; so is anything but a regular file at a cache path, which is
// never opened in a way that could wait (a FIFO, a device).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "reader/bindings.h"
#include "reader/core_cache.h"
#include "reader/fields.h"

namespace pagewright {
namespace {
using qb::steal;


py::object g(const qb::Name& n) { return qb::global(n); }
py::object os_path() { return g(gOs).attr("path"); }

using qb::format;

py::str concat(py::handle a, py::handle b) {
  return qb::steal<py::str>(PyUnicode_Concat(a.ptr(), b.ptr()));
}

// (int(getmtime(path)), getsize(path)), or (0, 0) when either cannot be read.
std::pair<py::object, py::object> file_stamp(py::handle path) {
  py::object path_mod = os_path();
  py::object m, s;
  if (qb::guard([&] {
        m = qb::to_int(path_mod.attr("getmtime")(path));
        s = path_mod.attr("getsize")(path);
      }))
    return {m, s};
  return {py::int_(0), py::int_(0)};
}

// CACHE_DIR/<md5 of the key's UTF-8, hex>.<ext>
py::object cache_file(py::handle key, const char* ext) {
  py::object utf8 = steal(PyUnicode_AsUTF8String(key.ptr()));  // strict: surrogates raise
  py::object digest = g(gHashlib).attr("md5")(utf8).attr("hexdigest")();
  return os_path().attr("join")(g(gCacheDir), concat(digest, py::str(ext)));
}

py::str join_key(std::initializer_list<py::handle> fields) {
  py::list parts;
  for (py::handle f : fields) parts.append(f);
  return qb::steal<py::str>(PyUnicode_Join(py::str("|").ptr(), parts.ptr()));
}

// A descriptor of the regular file at `path`, opened with `flags` (and mode 0666 less
// the umask when it is made), or -1 when something else stands there. The open never
// waits: a FIFO or a device at a cache path is opened non-blocking and refused before
// any read or write. A failed open raises the runtime's OSError.
int open_regular(py::handle path, int flags) {
  PyObject* raw = nullptr;
  if (!PyUnicode_FSConverter(path.ptr(), &raw)) qb::throw_py();
  py::object fs_path = steal(raw);
  int fd;
  do {
    fd = ::open(PyBytes_AS_STRING(raw), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR && PyErr_CheckSignals() == 0);
  if (fd < 0) {
    if (!PyErr_Occurred()) PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    qb::throw_py();
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The checked descriptor, closed here exactly once on every path. The runtime's file is
// given it with closefd=False: an open that fails after its file took the descriptor
// closes it itself, and a second close could then hit the descriptor another thread (the
// comic decoder's) was given under the same number. Declared before the file object, so
// it outlives the file.
struct OwnedFd {
  int fd;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

py::object open_fd(const OwnedFd& fd, const char* mode) {
  return g(gOpen)(fd.fd, mode, py::arg("closefd") = false);
}

// The bytes of the file at `path`, or None when it is not a regular file. The checked
// descriptor is read by the runtime's own file, as write_record writes one.
py::object read_file(py::handle path) {
  const OwnedFd fd{open_regular(path, O_RDONLY)};
  if (fd.fd < 0) return py::none();
  py::object f = open_fd(fd, "rb");
  py::object data = qb::on_error([&] { return f.attr("read")(); }, [&] { f.attr("close")(); });
  f.attr("close")();
  return data;
}

// The record in the file's bytes, read only once `check` has passed them: a file that
// fails is a miss, and the runtime's reader never sees it.
template <class Check>
py::object read_record(py::handle path, Check&& check) {
  py::object data = read_file(path);
  if (data.is_none()) return data;  // not a regular file: a miss
  char* p;
  Py_ssize_t n;
  if (!PyBytes_Check(data.ptr()) || PyBytes_AsStringAndSize(data.ptr(), &p, &n) != 0) return py::none();
  if (!check(reinterpret_cast<const uint8_t*>(p), static_cast<size_t>(n))) return py::none();
  return g(gMarshal).attr("loads")(data);
}

// The record goes to "<path>.tmp" and then replaces the file in one step.
void write_record(py::handle path, py::handle record) {
  py::object tmp = concat(path, py::str(".tmp"));
  {
    const OwnedFd fd{open_regular(tmp, O_WRONLY | O_CREAT | O_TRUNC)};
    if (fd.fd < 0) {
      PyErr_Format(PyExc_OSError, "not a regular file: %R", tmp.ptr());
      qb::throw_py();
    }
    py::object f = open_fd(fd, "wb");
    qb::on_error([&] { g(gMarshal).attr("dump")(record, f); }, [&] { f.attr("close")(); });
    f.attr("close")();
  }
  g(gOs).attr("replace")(tmp, path);
}

void make_cache_dir() { g(gOs).attr("makedirs")(g(gCacheDir), py::arg("exist_ok") = true); }

bool is_dict(py::handle o) { return PyDict_Check(o.ptr()); }

bool has_key(py::handle m, const char* key) { return qb::contains(m, py::str(key)); }

// ---------------------------------------------------------------------------
// Clean-up

py::object cleanup_old_cache(py::object max_files) {
  qb::guard([&] {
    py::object os = g(gOs);
    py::object dir = g(gCacheDir);
    if (!qb::truthy(os.attr("path").attr("exists")(dir))) return;
    py::list files;
    py::tuple exts = py::make_tuple(".parsed", ".layout");
    for (py::handle name : os.attr("listdir")(dir)) {
      if (qb::truthy(name.attr("endswith")(exts))) files.append(os.attr("path").attr("join")(dir, name));
    }
    py::int_ count(py::len(files));
    if (!qb::gt(count, max_files)) return;
    // Oldest first; equal times keep their listing order. One unreadable time ends the run.
    py::object by_age = g(gSorted)(files, py::arg("key") = os.attr("path").attr("getmtime"));
    py::object n_old = steal(PyNumber_Subtract(count.ptr(), max_files.ptr()));
    py::object oldest = steal(PyObject_GetItem(by_age.ptr(), py::slice(py::none(), n_old, py::none()).ptr()));
    for (py::handle old_p : oldest) {
      qb::guard([&] { os.attr("remove")(old_p); });
    }
  });
  return py::none();
}

// ---------------------------------------------------------------------------
// Layout cache

py::object get_layout_cache_path(py::object filepath, py::object ctx) {
  auto [f_mtime, f_size] = file_stamp(filepath);
  py::object font_mtime = py::int_(0);
  {
    py::object fm;
    if (qb::guard([&] { fm = qb::to_int(os_path().attr("getmtime")(g(gReadingFontPath))); })) font_mtime = fm;
  }
  auto wh = qb::unpack<2>(qb::call_method(ctx, kGetReaderViewSize));
  py::str key = join_key({py::str("v4"), format(filepath), format(f_mtime), format(f_size),
                          format(font_mtime), format(qb::attr(ctx, kCurrentFontSize)),
                          format(qb::attr(ctx, kLineSpacingMult), ".2f"),
                          format(qb::attr(ctx, kWordSpacingMult), ".2f"),
                          format(qb::attr(ctx, kMarginSide)), format(wh[0]), format(wh[1])});
  return cache_file(key, ".layout");
}

py::object load_layout_cache(py::object filepath, py::object ctx) {
  py::object result = py::none();
  qb::guard([&] {
    py::object cpath = g(g_GetLayoutCachePath)(filepath, ctx);
    if (!qb::truthy(os_path().attr("exists")(cpath))) return;
    py::object data = read_record(cpath, check_layout_record);
    if (is_dict(data)) result = data;
  });
  return result;
}

py::object save_layout_cache(py::object filepath, py::object ctx) {
  qb::guard([&] {
    make_cache_dir();
    py::object cpath = g(g_GetLayoutCachePath)(filepath, ctx);
    py::dict record;
    record["reader_lines"] = qb::attr(ctx, kReaderLines);
    record["chapter_offsets"] = qb::attr(ctx, kChapterOffsets);
    write_record(cpath, record);
    g(g_CleanupOldCache)();
  });
  return py::none();
}

// ---------------------------------------------------------------------------
// Lazy EPUB chapters

// The member that holds `p`: the name itself, else its URL-unquoted form, else the first
// member whose base name matches, exactly or without regard to case.
py::object find_member(py::handle zf, py::handle p) {
  auto names = [&] { return zf.attr("namelist")(); };
  if (names().contains(p)) return py::reinterpret_borrow<py::object>(p);
  py::object unq = py::module_::import("urllib.parse").attr("unquote")(p);
  if (names().contains(unq)) return unq;
  py::object base = os_path().attr("basename")(unq);
  py::object base_low = base.attr("lower")();
  for (py::handle n : names()) {
    py::object nb = n.attr("rsplit")("/", 1)[py::int_(-1)];
    if (qb::eq(nb, base) || qb::eq(nb.attr("lower")(), base_low)) return py::reinterpret_borrow<py::object>(n);
  }
  return py::reinterpret_borrow<py::object>(p);
}

// An item path as the paths it names: one string, or the elements of a sequence.
py::list item_paths(py::handle item_path) {
  py::list paths;
  if (PyUnicode_Check(item_path.ptr())) {
    paths.append(item_path);
  } else {
    for (py::handle p : item_path) paths.append(p);
  }
  return paths;
}

// A chapter member that declares or inflates to more than this is not read: a small
// archive may inflate to gigabytes. Its text is left out, as a member that cannot be read.
constexpr long long kMaxChapterBytes = 64LL << 20;

py::bytes read_capped(py::handle zf, py::handle name) {
  py::object info = zf.attr("getinfo")(name);
  const py::int_ cap(kMaxChapterBytes);
  if (qb::gt(info.attr("file_size"), cap)) throw py::value_error("chapter member larger than may be read");
  py::object f = zf.attr("open")(info);
  py::object data = qb::on_error([&] { return f.attr("read")(qb::add(cap, py::int_(1))); },
                                 [&] { f.attr("close")(); });
  f.attr("close")();
  if (qb::length(data) > kMaxChapterBytes) throw py::value_error("chapter member larger than may be read");
  return py::reinterpret_borrow<py::bytes>(data);
}

py::object read_epub_chapter(py::object filepath, py::object item_path) {
  py::str result("");
  qb::guard([&] {
    py::list paths = item_paths(item_path);
    py::list texts;
    auto read_all = [&](py::handle zf) {
      for (py::handle p : paths) {
        py::object name = find_member(zf, p);
        qb::guard([&] {
          py::object raw = read_capped(zf, name);
          py::object html = raw.attr("decode")("utf-8", "ignore");
          py::object text = g(gCleanHtmlToCleanText)(html);
          if (qb::truthy(text)) texts.append(text);
        });
      }
    };
    // The archive the opening of the book has open, while that opening runs.
    ArchiveHold* hold = ArchiveHold::current();
    if (PyObject* held = hold ? hold->archive_for(filepath) : nullptr) {
      read_all(py::reinterpret_borrow<py::object>(held));
    } else {
      py::object zf = g(gZipfile).attr("ZipFile")(filepath, "r");
      qb::on_error([&] { read_all(zf); }, [&] { zf.attr("close")(); });
      zf.attr("close")();
    }
    result = qb::steal<py::str>(PyUnicode_Join(py::str("\n\n").ptr(), texts.ptr()));
  });
  return std::move(result);
}

// The loader is a plain function made by a closure so that it carries the qualified name
// and the call errors of a nested function; its work is done natively.
py::object& loader_factory() {
  static py::object* factory = [] {
    py::dict ns;
    ns["__name__"] = "pagewright";
    ns["__builtins__"] = py::handle(PyEval_GetBuiltins());
    steal(PyRun_String(
        "def _make_epub_chapter_loader(filepath, item_path, _read):\n"
        "    def _loader():\n"
        "        return _read(filepath, item_path)\n"
        "    return _loader\n",
        Py_file_input, ns.ptr(), ns.ptr()));
    return new py::object(ns["_make_epub_chapter_loader"]);
  }();
  return *factory;
}

py::object& chapter_reader() {
  static py::object* reader =
      new py::object(py::cpp_function(&read_epub_chapter, py::arg("filepath"), py::arg("item_path")));
  return *reader;
}

py::object make_epub_chapter_loader(py::object filepath, py::object item_path) {
  return loader_factory()(filepath, item_path, chapter_reader());
}

// ---------------------------------------------------------------------------
// Parsed-book cache
//
// Key names of the two record forms; a book that mixes text chapters with lazy ones
// keeps its texts in one more entry, so reopening it from the cache loses nothing.
constexpr const char* kTextForm = "raw_chapters";
constexpr const char* kMetaForm = "raw_chapters_meta";
constexpr const char* kMetaTexts = "raw_chapters_text";

// Whether every item path of the meta pairs leads the chapter loader to a member of the
// book's archive. The file name carries the book's time and size, so a path that finds
// nothing in that very book did not come from its parse: the record is damaged. A book
// that cannot be opened as an archive is no reason to refuse the record (its chapters
// read as empty, as they would from a fresh loader).
bool members_present(py::handle filepath, py::handle meta) {
  py::object zf;
  if (!qb::guard([&] { zf = g(gZipfile).attr("ZipFile")(filepath, "r"); })) return true;
  bool ok = true;
  qb::on_error(
      [&] {
        // The members once, as a set: a book of many chapters asks for each of them.
        py::set members(zf.attr("namelist")());
        for (py::handle el : meta) {
          py::object item_path = py::reinterpret_borrow<py::tuple>(el)[1];
          if (!qb::truthy(item_path)) continue;
          for (py::handle p : item_paths(item_path)) {
            if (!members.contains(p) && !members.contains(find_member(zf, p))) {
              ok = false;
              return;
            }
          }
        }
      },
      [&] { zf.attr("close")(); });
  if (ArchiveHold* hold = ArchiveHold::current(); ok && hold && hold->empty()) {
    hold->keep(filepath, zf);  // the chapter read of this opening takes it
    return ok;
  }
  zf.attr("close")();
  return ok;
}

py::object get_parsed_cache_path(py::object filepath) {
  auto [f_mtime, f_size] = file_stamp(filepath);
  py::str key = join_key({py::str("v5"), format(filepath), format(f_mtime), format(f_size)});
  return cache_file(key, ".parsed");
}

py::object load_parsed_book_cache(py::object filepath) {
  py::object result = py::none();
  qb::guard([&] {
    py::object cpath = g(g_GetParsedCachePath)(filepath);
    if (!qb::truthy(os_path().attr("exists")(cpath))) return;
    ParsedRecord form = ParsedRecord::kInvalid;
    py::object data = read_record(cpath, [&](const uint8_t* p, size_t n) {
      form = check_parsed_record(p, n);
      return form != ParsedRecord::kInvalid;
    });
    if (!is_dict(data)) return;
    if (form == ParsedRecord::kText) {
      result = data;
      return;
    }
    py::object meta = data[kMetaForm];
    // Texts kept for the text chapters of a mixed book, one per meta pair.
    py::object texts = has_key(data, kMetaTexts) ? py::object(data[kMetaTexts]) : py::none();
    const bool is_epub = qb::truthy(filepath.attr("lower")().attr("endswith")(".epub"));
    if (is_epub && !members_present(filepath, meta)) return;
    py::list chapters;
    size_t i = 0;
    for (py::handle el : meta) {
      auto [title, item_path] = qb::unpack<2>(el);
      py::object text = texts.is_none() ? py::none() : py::object(texts[py::int_(i)]);
      if (PyUnicode_Check(text.ptr())) {
        chapters.append(py::make_tuple(title, text));
      } else if (qb::truthy(item_path) && is_epub) {
        py::object loader = g(g_MakeEpubChapterLoader)(filepath, item_path);
        chapters.append(py::make_tuple(
            title, g(gChapter)(title, py::arg("loader") = loader, py::arg("item_path") = item_path)));
      } else {
        chapters.append(py::make_tuple(title, py::str("")));
      }
      ++i;
    }
    data[kTextForm] = chapters;
    result = data;
  });
  return result;
}

py::object save_parsed_book_cache(py::object filepath, py::object raw_chapters, py::object book_images,
                                  py::object opf_dir) {
  qb::guard([&] {
    make_cache_dir();
    py::object cpath = g(g_GetParsedCachePath)(filepath);
    py::list meta, text_pairs, meta_texts;
    bool lazy = false;
    for (py::handle entry : raw_chapters) {
      auto [title, content] = qb::unpack<2>(entry);
      py::object path = qb::field(content, k_ItemPath, py::handle());
      if (path && qb::truthy(path)) {
        meta.append(py::make_tuple(title, path));
        meta_texts.append(py::none());
        lazy = true;
      } else if (PyUnicode_Check(content.ptr())) {
        text_pairs.append(py::make_tuple(title, content));
        meta.append(py::make_tuple(title, py::str("")));
        meta_texts.append(content);
      } else {
        lazy = true;
        meta.append(py::make_tuple(title, py::str("")));
        meta_texts.append(py::none());
      }
    }
    py::dict record;
    if (!lazy) {
      record[kTextForm] = text_pairs;
    } else if (py::len(text_pairs) == 0) {
      record[kMetaForm] = meta;
    } else {
      // Mixed: one pair per chapter so the indices line up, texts beside them.
      record[kMetaForm] = meta;
    }
    record["book_images"] = book_images;
    record["opf_dir"] = opf_dir;
    if (lazy && py::len(text_pairs) > 0) record[kMetaTexts] = meta_texts;
    write_record(cpath, record);
  });
  return py::none();
}

}  // namespace

ArchiveHold::ArchiveHold() : outer_(current_) { current_ = this; }

ArchiveHold::~ArchiveHold() {
  current_ = outer_;
  if (!archive_) return;
  PyObject* r = PyObject_CallMethod(archive_.ptr(), "close", nullptr);
  if (r) {
    Py_DECREF(r);
  } else {
    PyErr_WriteUnraisable(archive_.ptr());
  }
}

void ArchiveHold::close() {
  if (!archive_) return;
  py::object zf = std::move(archive_);
  path_ = py::object();
  qb::guard([&] { zf.attr("close")(); });
}

void ArchiveHold::keep(py::handle path, py::handle archive) {
  path_ = py::reinterpret_borrow<py::object>(path);
  archive_ = py::reinterpret_borrow<py::object>(archive);
}

PyObject* ArchiveHold::archive_for(py::handle path) const {
  if (!archive_) return nullptr;
  if (path.ptr() == path_.ptr()) return archive_.ptr();
  if (!PyUnicode_CheckExact(path.ptr()) || !PyUnicode_CheckExact(path_.ptr())) return nullptr;
  return PyUnicode_Compare(path.ptr(), path_.ptr()) == 0 ? archive_.ptr() : nullptr;
}

void bind_cache_functions(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  m.def("_cleanup_old_cache", &cleanup_old_cache, py::arg("max_files") = 60);
  m.def("_get_layout_cache_path", &get_layout_cache_path, py::arg("filepath"), py::arg("ctx"));
  m.def("_load_layout_cache", &load_layout_cache, py::arg("filepath"), py::arg("ctx"));
  m.def("_save_layout_cache", &save_layout_cache, py::arg("filepath"), py::arg("ctx"));
  m.def("_make_epub_chapter_loader", &make_epub_chapter_loader, py::arg("filepath"), py::arg("item_path"));
  m.def("_get_parsed_cache_path", &get_parsed_cache_path, py::arg("filepath"));
  m.def("_load_parsed_book_cache", &load_parsed_book_cache, py::arg("filepath"));
  m.def("_save_parsed_book_cache", &save_parsed_book_cache, py::arg("filepath"), py::arg("raw_chapters"),
        py::arg("book_images"), py::arg("opf_dir"));
}

}  // namespace pagewright
