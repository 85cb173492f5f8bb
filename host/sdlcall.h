// SDL calls on hot paths. The function is looked up in the host's binding (the module
// global `sdl2`, or another part of the binding bound as a module global, such as
// `sdlttf`) at each use, so whoever rebinds it is obeyed. While what is bound there
// is the binding's own ctypes foreign function with the C signature the caller names,
// its C entry is called at its address, the arguments converted as ctypes converts them
// (natively for None, plain ints and the exact pointer/structure types the function
// declares). Anything else - a host's replacement, a test's fake, an argument ctypes
// would convert through Python code - is called from Python with the same arguments,
// so it runs, converts and fails exactly as the Python line would.
// The C entry runs with the GIL held (ctypes would drop it): for quick calls only.
//
//   static const qb::SdlFn<int(void*, uint8_t, uint8_t, uint8_t, uint8_t)> set_color("SDL_SetRenderDrawColor");
//   set_color(renderer, r, g, b, 255);            // the result as Python sees it
//   auto res = set_color.call(renderer, r, g, b, 255);
//   if (res.native) use(res.value); else use(res.object);
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "host/pyhost.h"

namespace qb {

// An argument of an SDL call: a Python object (borrowed) or a C integer, which becomes
// a Python int only when the call goes through Python.
class SdlArg {
 public:
  SdlArg(py::handle o) : obj_(o.ptr()) {}  // NOLINT: implicit on purpose
  template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
  SdlArg(I v) : bits_(static_cast<uint64_t>(v)), unsigned_(std::is_unsigned_v<I>) {}  // NOLINT
  // A C pointer, for a pointer parameter of a call_native (a Python call gets an int).
  static SdlArg pointer(const void* p) {
    SdlArg a(reinterpret_cast<uintptr_t>(p));
    a.pointer_ = true;
    return a;
  }
  PyObject* obj() const { return obj_; }
  uint64_t bits() const { return bits_; }
  bool is_unsigned() const { return unsigned_; }
  bool is_pointer() const { return pointer_; }

 private:
  PyObject* obj_ = nullptr;
  uint64_t bits_ = 0;
  bool unsigned_ = false;
  bool pointer_ = false;
};

namespace detail {
// A C parameter or result type as the native path needs it.
struct CType {
  enum Kind : unsigned char { kVoid, kInt, kPtr } kind;
  unsigned char size;
  bool is_signed;
};
template <class T>
constexpr CType ctype_of() {
  if constexpr (std::is_void_v<T>)
    return {CType::kVoid, 0, false};
  else if constexpr (std::is_pointer_v<T>)
    return {CType::kPtr, sizeof(void*), false};
  else {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "SDL entries take integers and pointers");
    return {CType::kInt, sizeof(T), std::is_signed_v<T>};
  }
}

// How one foreign function object converts; filled once for each object seen.
struct SdlEntry {
  static constexpr size_t kMax = 8;
  PyObject* fn = nullptr;        // the object looked at (held)
  bool usable = false;           // the binding's own function, of the named signature
  void* address = nullptr;       // its C entry
  PyObject* restype = nullptr;   // held
  bool ret_void_p = false;       // restype c_void_p (result int or None)
  struct Arg {
    unsigned char form;          // 0 integer, 1 typed pointer, 2 c_void_p, 3 c_char_p
    PyObject* type;              // the declared argtype (held)
    PyObject* pointee;           // for a typed pointer: its _type_ (held)
  } args[kMax];
};

// Looks <binding>.<name> up; refreshes *e when it is another object than last time. With
// `missing` given, an absent or None attribute sets it and gives null instead of raising.
PyObject* sdl_lookup(const Name& binding, const Name& name, SdlEntry* e, const CType* params, size_t n, CType ret,
                     bool* missing);
// The native form of argument i, or false when ctypes would go through Python for it.
bool sdl_native_arg(const SdlEntry& e, size_t i, const SdlArg& a, uint64_t* bits);
// f(*args) from Python, C integers made Python ints.
py::object sdl_python_call(PyObject* f, const SdlArg* args, size_t n);
// The C result as ctypes gives it to Python.
py::object sdl_result_object(const SdlEntry& e, uint64_t bits, CType ret);
}  // namespace detail

template <class Sig>
class SdlFn;

template <class R, class... A>
class SdlFn<R(A...)> {
  static_assert(sizeof...(A) <= detail::SdlEntry::kMax, "too many parameters");
  using Value = std::conditional_t<std::is_void_v<R>, char, R>;

 public:
  struct Result {
    bool native = false;  // the C entry ran, `value` holds its result
    Value value{};
    py::object object;    // else what the Python call returned
  };

  explicit SdlFn(const char* name, const char* binding = "sdl2") : binding_(binding), name_(name) {}

  template <class... T>
  Result call(const T&... args) const {
    return call_impl(nullptr, args...);
  }

  // The same, for a function the binding may lack: `missing` is set (and nothing
  // called) when sdl2.<name> is absent or None, as getattr(sdl2, name, None) finds it.
  template <class... T>
  Result call_if_bound(bool* missing, const T&... args) const {
    return call_impl(missing, args...);
  }

  // For a function of no arguments: whether a call made now would run its C entry
  // (nullptr for `missing` raises as call does when the name is absent). A caller that
  // only may need the result can then make that call later, when it needs it, as long
  // as no Python code runs in between: the binding then still holds the same function.
  bool native_if_bound(bool* missing) const {
    static_assert(sizeof...(A) == 0, "only a call with no arguments is known native before it is made");
    return bound_native(missing);
  }

  // Whether the binding holds its own function of this signature now; nothing is
  // called. `missing` as for call_if_bound (nullptr raises when the name is absent).
  bool bound_native(bool* missing) const {
    return detail::sdl_lookup(binding_, name_, &entry_, kParams, sizeof...(A), kRet, missing) && entry_.usable;
  }

  // For a call whose Python form takes other arguments than its C form (out-cells by
  // reference, say): runs the C entry when a call made now would, setting *out, and
  // gives null; else calls nothing and gives the function bound (borrowed, held by this
  // object only until its next lookup) for the caller to call from Python.
  template <class... T>
  PyObject* call_native(Value* out, const T&... args) const {
    static_assert(sizeof...(T) == sizeof...(A), "argument count differs from the C signature");
    const SdlArg list[] = {SdlArg(args)..., SdlArg(0)};
    PyObject* f = detail::sdl_lookup(binding_, name_, &entry_, kParams, sizeof...(A), kRet, nullptr);
    Result r;
    if (!run_native(list, &r)) return f;
    *out = r.value;
    return nullptr;
  }

  // The result as the Python call gives it, whichever way the call went.
  template <class... T>
  py::object operator()(const T&... args) const {
    Result r = call(args...);
    if (!r.native) return std::move(r.object);
    return result_object(r.value);
  }

  // What the C entry just run by call_native returned, as the Python call gives it.
  py::object result_object(Value value) const {
    uint64_t bits = 0;
    if constexpr (std::is_pointer_v<R>)
      bits = reinterpret_cast<uintptr_t>(value);
    else if constexpr (!std::is_void_v<R>)
      bits = static_cast<uint64_t>(value);
    else
      (void)value;
    return detail::sdl_result_object(entry_, bits, kRet);
  }

 private:
  static constexpr detail::CType kParams[sizeof...(A) + 1] = {detail::ctype_of<A>()..., detail::ctype_of<void>()};
  static constexpr detail::CType kRet = detail::ctype_of<R>();

  template <class... T>
  Result call_impl(bool* missing, const T&... args) const {
    static_assert(sizeof...(T) == sizeof...(A), "argument count differs from the C signature");
    const SdlArg list[] = {SdlArg(args)..., SdlArg(0)};
    PyObject* f = detail::sdl_lookup(binding_, name_, &entry_, kParams, sizeof...(A), kRet, missing);
    Result r;
    if (!f) return r;  // absent or None, and the caller asked to know
    if (!run_native(list, &r)) r.object = detail::sdl_python_call(f, list, sizeof...(A));
    return r;
  }

  // Runs the C entry of the function just looked up when every argument converts
  // natively; false, with nothing called, when the call must go through Python.
  bool run_native(const SdlArg* list, Result* r) const {
    uint64_t bits[sizeof...(A) + 1];
    if (!entry_.usable || !all_native(list, bits, std::index_sequence_for<A...>{})) return false;
    r->native = true;
    invoke(r, bits, std::index_sequence_for<A...>{});
    return true;
  }

  template <size_t... I>
  bool all_native(const SdlArg* list, uint64_t* bits, std::index_sequence<I...>) const {
    return (detail::sdl_native_arg(entry_, I, list[I], &bits[I]) && ... && true);
  }

  template <class T>
  static T from_bits(uint64_t b) {
    if constexpr (std::is_pointer_v<T>)
      return reinterpret_cast<T>(static_cast<uintptr_t>(b));
    else
      return static_cast<T>(b);  // wraps to the width, as ctypes masks
  }

  template <size_t... I>
  void invoke(Result* r, const uint64_t* bits, std::index_sequence<I...>) const {
    auto fn = reinterpret_cast<R (*)(A...)>(entry_.address);
    if constexpr (std::is_void_v<R>)
      fn(from_bits<A>(bits[I])...);
    else
      r->value = fn(from_bits<A>(bits[I])...);
  }

  Name binding_;
  Name name_;
  mutable detail::SdlEntry entry_;
};

}  // namespace qb
