// The module `typecase`: the font catalogue. The sfnt structure is read by the plain C++
// reader (core_sfnt_names.h) over the file object the runtime's `open` gives; decoding, white
// space, letters, numerals, case and paths go through the runtime, so every result is
// the one the host's Python gives.
#include "fonts/core_sfnt_names.h"
#include "host/pyhost.h"

#include <map>
#include <string>
#include <tuple>

namespace {

using typecase::NameRecord;
using typecase::StringStore;

// The runtime's binary file object as a byte source.
class PyFileSource : public typecase::ByteSource {
 public:
  explicit PyFileSource(py::handle file) : read_(qb::attr(file, "read")), seek_(qb::attr(file, "seek")) {}
  void seek(std::uint64_t offset) override { seek_(py::int_(offset)); }
  std::string read(std::size_t n) override {
    py::object got = read_(py::int_(n));
    char* data = nullptr;
    Py_ssize_t len = 0;
    if (PyBytes_AsStringAndSize(got.ptr(), &data, &len) < 0) throw py::error_already_set();
    return std::string(data, static_cast<std::size_t>(len));
  }

 private:
  py::object read_, seek_;
};

// bytes.decode(encoding) (strict); a null object when it fails with UnicodeDecodeError.
py::object decode_or_null(const std::string& raw, const char* encoding) {
  PyObject* u = PyUnicode_Decode(raw.data(), static_cast<Py_ssize_t>(raw.size()), encoding, "strict");
  if (u) return py::reinterpret_steal<py::object>(u);
  if (!PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) throw py::error_already_set();
  PyErr_Clear();
  return py::object();
}

// Decoded by platform and stripped; a null object when the record is skipped.
py::object record_text(const NameRecord& rec, const std::string& raw) {
  py::object text;
  if (rec.plat_id == 0 || rec.plat_id == 3) {
    text = decode_or_null(raw, "utf-16-be");
  } else if (rec.plat_id == 1) {
    text = decode_or_null(raw, "utf-8");
    if (!text) text = py::reinterpret_steal<py::object>(
                   PyUnicode_DecodeLatin1(raw.data(), static_cast<Py_ssize_t>(raw.size()), "strict"));
    if (!text) throw py::error_already_set();
  }
  if (!text) return text;
  static qb::Name strip("strip");
  text = qb::attr(text, strip)();
  if (!PyUnicode_Check(text.ptr())) throw py::error_already_set();
  const Py_ssize_t n = PyUnicode_GET_LENGTH(text.ptr());
  if (n == 0) return py::object();
  const int kind = PyUnicode_KIND(text.ptr());
  const void* data = PyUnicode_DATA(text.ptr());
  for (Py_ssize_t i = 0; i < n; ++i) {
    // c.isalpha() or c.isnumeric(): the runtime's own character database.
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (Py_UNICODE_ISALPHA(c) || Py_UNICODE_ISNUMERIC(c)) return text;
  }
  return py::object();
}

// The family (ID 1) or else full (ID 4) name of an open font file; a null object when the
// file gives neither. Errors pass to the caller's guard.
py::object name_from_file(py::handle file) {
  PyFileSource src(file);
  py::object full_name, family_name;
  // What a string gave, by decoding and place: the same bytes decode the same way, so a
  // table of many records sharing their strings decodes each string once.
  std::map<std::tuple<bool, std::uint16_t, std::uint16_t>, py::object> decoded;
  auto visit = [&](const NameRecord& rec, StringStore& strings) {
    py::object* slot = rec.name_id == 4 ? &full_name : rec.name_id == 1 ? &family_name : nullptr;
    if (!slot || *slot) return;  // not a wanted ID, or it has its value: the string is not read
    if (rec.plat_id != 0 && rec.plat_id != 1 && rec.plat_id != 3) {
      strings.fetch(rec);  // read as any string is, then skipped
      return;
    }
    auto key = std::make_tuple(rec.plat_id == 1, rec.rec_off, rec.length);
    auto hit = decoded.find(key);
    if (hit == decoded.end()) hit = decoded.emplace(key, record_text(rec, strings.read(rec))).first;
    if (hit->second) *slot = hit->second;
  };
  if (typecase::visit_name_records(src, visit) != typecase::NameTable::read) return py::object();
  py::object res = family_name ? family_name : full_name;
  if (!res) return res;
  for (const char* suffix : {" Regular", " Thin", " Roman"}) {
    py::str s(suffix);
    const Py_ssize_t hit = PyUnicode_Tailmatch(res.ptr(), s.ptr(), 0, PY_SSIZE_T_MAX, 1);
    if (hit < 0) throw py::error_already_set();
    if (hit) {
      const Py_ssize_t keep = PyUnicode_GET_LENGTH(res.ptr()) - PyUnicode_GET_LENGTH(s.ptr());
      res = py::reinterpret_steal<py::object>(PyUnicode_Substring(res.ptr(), 0, keep));
      if (!res) throw py::error_already_set();
    }
  }
  return res;
}

const qb::Name gOs("os");
const qb::Name gOpen("open");

py::object os_path() {
  static qb::Name path("path");
  return qb::attr(qb::global(gOs), path);
}

// The name made from the file name: splitext(basename(path))[0] with "_" and "-" as spaces.
py::object fallback_name(py::handle font_path) {
  py::object p = os_path();
  py::object base = p.attr("basename")(font_path);
  py::object stem = p.attr("splitext")(base)[py::int_(0)];
  return stem.attr("replace")("_", " ").attr("replace")("-", " ");
}

py::object parse_font_name(py::object font_path) {
  py::object name;
  qb::guard([&] {
    py::object file = qb::global(gOpen)(font_path, "rb");
    static qb::Name close("close");
    py::object found = qb::on_error([&] { return name_from_file(file); }, [&] { qb::attr(file, close)(); });
    qb::attr(file, close)();  // a failing close fails the reading, as leaving a `with` block would
    name = std::move(found);
  });
  if (name) return name;
  return fallback_name(font_path);
}

py::object make_record(py::handle filename, py::handle name, py::handle path) {
  py::dict rec;  // key order: filename, name, path
  rec["filename"] = filename;
  rec["name"] = name;
  rec["path"] = path;
  return std::move(rec);
}

py::object scan_fonts(py::object app_dir) {
  static const qb::Name gParseFontName("parse_font_name");
  static const qb::Name gFile("__file__");
  py::object p = os_path();
  if (app_dir.is_none() || !qb::truthy(app_dir)) {
    app_dir = p.attr("dirname")(p.attr("abspath")(qb::global(gFile)));
  }
  py::object parent_dir = app_dir;
  if (qb::eq(p.attr("basename")(app_dir).attr("lower")(), py::str("system"))) {
    parent_dir = p.attr("dirname")(app_dir);
  }
  py::object join = p.attr("join");
  py::object search_dirs[] = {join(app_dir, "fonts"), join(app_dir, "Fonts"), join(parent_dir, "fonts"),
                              join(parent_dir, "Fonts")};
  py::list font_files;
  py::set seen_files;
  py::tuple accepted = py::make_tuple(".ttf", ".otf", ".ttc");
  for (py::object& d : search_dirs) {
    if (!qb::truthy(p.attr("isdir")(d))) continue;
    qb::guard([&] {
      py::object entries = qb::global("sorted")(qb::attr(qb::global(gOs), "listdir")(d));
      py::object isfile = p.attr("isfile");
      for (py::handle entry : entries) {
        py::object ext = p.attr("splitext")(entry)[py::int_(1)].attr("lower")();
        if (PySequence_Contains(accepted.ptr(), ext.ptr()) != 1) {
          if (PyErr_Occurred()) throw py::error_already_set();
          continue;
        }
        py::object full = join(d, entry);
        if (qb::truthy(isfile(full)) && !seen_files.contains(entry)) {
          seen_files.add(entry);
          py::object name = qb::global(gParseFontName)(full);
          font_files.append(make_record(entry, name, full));
        }
      }
    });
  }
  if (py::len(font_files) == 0) {
    py::object reading_font = join(app_dir, "reading_font.ttf");
    py::object font_ui = join(app_dir, "font.ttf");
    py::object exists = p.attr("exists");
    if (qb::truthy(exists(reading_font))) {
      font_files.append(make_record(py::str("reading_font.ttf"), qb::global(gParseFontName)(reading_font), reading_font));
    } else if (qb::truthy(exists(font_ui))) {
      font_files.append(make_record(py::str("font.ttf"), qb::global(gParseFontName)(font_ui), font_ui));
    }
  }
  return std::move(font_files);
}

py::object lower(py::handle s) {
  static qb::Name n("lower");
  return qb::attr(s, n)();
}

using qb::item;

using qb::contains;

const qb::Name kFilename("filename");
const qb::Name kName("name");

py::object resolve_font(py::object font_list, py::object target_filename) {
  if (!qb::truthy(font_list)) return py::make_tuple(0, py::none());
  if (qb::truthy(target_filename)) {
    py::object wanted = lower(target_filename);
    long long i = 0;
    for (py::handle rec : font_list) {
      if (qb::eq(lower(item(rec, kFilename)), wanted)) return py::make_tuple(i, rec);
      ++i;
    }
  }
  py::str serif("serif");
  long long i = 0;
  for (py::handle rec : font_list) {
    if (contains(lower(item(rec, kFilename)), serif) || contains(lower(item(rec, kName)), serif))
      return py::make_tuple(i, rec);
    ++i;
  }
  py::int_ first(0);
  PyObject* r = PyObject_GetItem(font_list.ptr(), first.ptr());
  if (!r) throw py::error_already_set();
  return py::make_tuple(0, py::reinterpret_steal<py::object>(r));
}

}  // namespace

QB_MODULE(typecase, m) {
  qb::exec("import os\nimport struct\n");
  m.def("parse_font_name", &parse_font_name, py::arg("font_path"),
        "The display name of a font file: its family or else full name, or one made from the file name.");
  m.def("scan_fonts", &scan_fonts, py::arg("app_dir") = py::none(),
        "The font records of the application's font directories, in search order.");
  m.def("resolve_font", &resolve_font, py::arg("font_list"), py::arg("target_filename"),
        "(index, record) of the wanted font file, else the first serif font, else the first font.");
}
