// Every read of the runtime's internals the glue makes, in this header and its source.
// Each read stands in a version band, with the public path beside it; a build with
// QB_PUBLIC_API takes only the public paths (what `make check-public-api` builds and
// runs the Python suite on). Most public paths do the same job. Three caches have no
// public call to stand on, and there the public path turns the cache off: dict_version
// gives a new value at each call (nothing remembered of a dict is taken as current),
// dict_entry finds no entry (no slot where a name stood is kept), and type_version and
// class_lookup keep no answer about a class (every field read and write of an instance
// takes the runtime's getattr and setattr).
//
// Bands:
//   3.11 (0x030B0000 <= PY_VERSION_HEX < 0x030C0000), unless QB_PUBLIC_API:
//     the version tag of a dict (ma_version_tag); the key entries of a dict
//     (internal/pycore_dict.h); the managed-dict slots before an object; one-digit ints
//     (ob_digit); _PyObject_LookupAttr; _PyType_Lookup with the class version tag
//     (tp_version_tag); the buffer pointer at the head of a ctypes object.
//   pybind11 2.10 to 2.13 (0x020A0000 <= PYBIND11_VERSION_HEX < 0x020E0000), unless
//     QB_PUBLIC_API: its lists of exception translators (pybind11::detail), in
//     internals.cpp.
//   3.13 on (PY_VERSION_HEX >= 0x030D0000): PyObject_GetOptionalAttr, the public
//     name _PyObject_LookupAttr took there (so a public build takes it too).
// Outside a band each read takes its public call, with one exception: a build that is
// not QB_PUBLIC_API stops on any runtime but 3.11, because the dict, managed-dict and
// int layouts all changed in 3.12 and again in 3.13, and a build that quietly fell back
// there would lose the speed of every field read without a word. Such a runtime is
// built with QB_PUBLIC_API until its band is written here.
#pragma once

#include <Python.h>

#include <cstdint>

#if defined(QB_PUBLIC_API)
#define QB_CPY_311 0
#elif PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
#define QB_CPY_311 1
#else
#error "host/internals.h reads CPython internals only as 3.11 lays them out: build with -DQB_PUBLIC_API=ON or add a band for this runtime."
#endif

#if QB_CPY_311
#ifndef Py_BUILD_CORE
#define Py_BUILD_CORE
#define QB_UNDEF_BUILD_CORE
#endif
#include <internal/pycore_dict.h>
#ifdef QB_UNDEF_BUILD_CORE
#undef Py_BUILD_CORE
#undef QB_UNDEF_BUILD_CORE
#endif
#endif

// The few steps every field read takes (these reads, and pyhost.h's): inlined into the
// hot paths that make them.
#define QB_HOT_INLINE inline __attribute__((always_inline))

namespace qb::internals {

// Out of line (internals.cpp).
// PyObject_GenericGetDict made borrowed: the dict is made from the object's inline
// values when it has none yet, as the runtime makes it on request; null when it is no
// exact dict or there is no memory to make it (no error left set); any other failure
// raises (error_already_set).
PyObject* made_dict(PyObject* obj);
// Sets the Python error for the C++ exception being handled, as pybind11's dispatcher
// does (the translators registered with it, then its own).
void translate_current_exception();

// ---------------------------------------------------------------------------
// Dicts.

// A value that changes with every change of the dict: what is remembered of a dict
// holds while it is unchanged.
QB_HOT_INLINE uint64_t dict_version(PyObject* d) {
#if QB_CPY_311
  return reinterpret_cast<PyDictObject*>(d)->ma_version_tag;
#else
  // No public call says whether a dict changed (dict watchers, from 3.12, call back
  // instead): a new value at each call, so nothing remembered is ever taken for current.
  (void)d;
  static uint64_t stamp = 0;
  return ++stamp;
#endif
}

// Entry i of a dict's combined table (one whose values are its own): false for any
// other table, past the last entry, and always without the internal layout.
QB_HOT_INLINE bool dict_entry(PyObject* d, Py_ssize_t i, PyObject** k, PyObject** v) {
#if QB_CPY_311
  const PyDictObject* mp = reinterpret_cast<const PyDictObject*>(d);
  const PyDictKeysObject* dk = mp->ma_keys;
  if (mp->ma_values || i >= dk->dk_nentries) return false;
  const void* entries = &dk->dk_indices[static_cast<size_t>(1) << dk->dk_log2_index_bytes];
  if (dk->dk_kind != DICT_KEYS_GENERAL) {
    const PyDictUnicodeEntry& e = static_cast<const PyDictUnicodeEntry*>(entries)[i];
    *k = e.me_key, *v = e.me_value;
  } else {
    const PyDictKeyEntry& e = static_cast<const PyDictKeyEntry*>(entries)[i];
    *k = e.me_key, *v = e.me_value;
  }
  return true;
#else
  (void)d, (void)i, (void)k, (void)v;
  return false;
#endif
}

// The instance dict of obj, whose class gives its instances one (tp_dictoffset != 0),
// borrowed; null when there is none yet or it is no exact dict: the caller then takes
// the runtime's own steps. Inline values are made into a dict (once; from then on the
// dict is read where it stands).
QB_HOT_INLINE PyObject* instance_dict(PyObject* obj) {
  PyTypeObject* t = Py_TYPE(obj);
#if QB_CPY_311
  if (t->tp_flags & Py_TPFLAGS_MANAGED_DICT) {
    // 3.11 keeps two pointers in front of the GC header, which takes the two words just
    // before the object: four words back the inline values (null once a dict has been
    // made), three back that dict. With no inline values the dict is read there; with
    // them, it is made.
    PyObject** pre = reinterpret_cast<PyObject**>(obj);
    if (pre[-4] == nullptr) return pre[-3] && PyDict_CheckExact(pre[-3]) ? pre[-3] : nullptr;
    return made_dict(obj);
  }
#endif
  if (t->tp_dictoffset > 0) {  // the documented layout: the dict's slot at that offset
    PyObject* d = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + t->tp_dictoffset);
    return d && PyDict_CheckExact(d) ? d : nullptr;
  }
#if QB_CPY_311
  return nullptr;  // counted from the end of a variable-size object: left to the runtime
#else
  return made_dict(obj);
#endif
}

// ---------------------------------------------------------------------------
// Ints.

// The value of an exact int when it fits a long long; false when it does not.
QB_HOT_INLINE bool int_value(PyObject* o, long long* out) {
#if QB_CPY_311
  const Py_ssize_t size = Py_SIZE(o);
  if (size >= -1 && size <= 1) {  // one digit at most: read it (the common small numbers)
    *out = static_cast<long long>(reinterpret_cast<PyLongObject*>(o)->ob_digit[0]) * size;
    return true;
  }
#endif
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (overflow) return false;
  *out = v;
  return true;
}

// ---------------------------------------------------------------------------
// Attributes and classes.

// getattr(obj, key) where an AttributeError means absent: 1 with a new reference in *v,
// 0 when absent (no error set), -1 with the error set. Absent plain attributes make no
// AttributeError at all where the runtime's own lookup is reached.
inline int lookup_attr(PyObject* obj, PyObject* key, PyObject** v) {
#if PY_VERSION_HEX >= 0x030D0000
  return PyObject_GetOptionalAttr(obj, key, v);
#elif QB_CPY_311
  return _PyObject_LookupAttr(obj, key, v);
#else
  *v = PyObject_GetAttr(obj, key);
  if (*v) return 1;
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
  PyErr_Clear();
  return 0;
#endif
}

// The class's version tag: every change to the class gives it another, never reused
// in the process; 0 for none.
QB_HOT_INLINE unsigned int type_version(PyTypeObject* t) {
#if QB_CPY_311
  return (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) ? t->tp_version_tag : 0;
#else
  (void)t;
  return 0;  // no public call says when a class changed
#endif
}

// Looks `name` up along the class's MRO as attribute access does: *data_descriptor
// tells whether it finds a data descriptor there (which then owns the attribute). The
// result is the version tag under which that answer holds; 0 when it may not be kept,
// and then *data_descriptor is true, so the caller takes the runtime's own steps.
inline unsigned int class_lookup(PyTypeObject* t, PyObject* name, bool* data_descriptor) {
#if QB_CPY_311
  PyObject* d = _PyType_Lookup(t, name);  // borrowed, sets no error; gives the class a tag
  *data_descriptor = d && Py_TYPE(d)->tp_descr_set;
  const unsigned int tag = type_version(t);
  if (!tag) *data_descriptor = true;
  return tag;
#else
  // Without a class version tag the answer would be asked again at every read, which
  // costs more than the runtime's own getattr: it is not asked.
  (void)t, (void)name;
  *data_descriptor = true;
  return 0;
#endif
}

// ---------------------------------------------------------------------------
// ctypes.

// The memory a ctypes object holds (its structure, its pointer value, a function
// pointer's address); null with the error set when it has none to give.
inline char* ctypes_buffer(PyObject* o) {
#if QB_CPY_311
  // Every ctypes instance starts with this after the object header (checked against
  // ctypes.addressof for each foreign function before its address is used).
  struct CDataHead {
    PyObject_HEAD
    char* b_ptr;
  };
  return reinterpret_cast<CDataHead*>(o)->b_ptr;
#else
  Py_buffer view;
  if (PyObject_GetBuffer(o, &view, PyBUF_SIMPLE) < 0) return nullptr;
  char* p = static_cast<char*>(view.buf);
  PyBuffer_Release(&view);  // the memory is the object's for its lifetime
  return p;
#endif
}

}  // namespace qb::internals
