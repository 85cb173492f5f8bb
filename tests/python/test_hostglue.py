"""The shared glue must give exactly what the runtime gives for the same line of Python."""
import builtins
import gc
import math
import os
import subprocess
import sys
import types

import pytest

sys.path.insert(0, os.path.join(os.environ.get("QB_BUILD_DIR", "build"), "testmodules"))
import _hostglue as g  # noqa: E402

INTS = [(7, 2), (-7, 2), (7, -2), (-7, -2), (0, 3), (-1, 5), (6, -3)]
FLOATS = [(7.5, 2.0), (-7.5, 2.0), (7.5, -2.0), (-0.0, 3.0), (1e300, 1e-300), (-1.0, 3.0), (5.0, 0.5)]


@pytest.mark.parametrize("a,b", INTS)
def test_integer_floor_division_and_modulo(a, b):
    assert (g.floordiv_ll(a, b), g.mod_ll(a, b)) == (a // b, a % b)


@pytest.mark.parametrize("a,b", FLOATS)
def test_float_floor_division_and_modulo(a, b):
    q, r = g.floordiv_d(a, b), g.mod_d(a, b)
    assert (q, r) == (a // b, a % b)
    assert math.copysign(1, q) == math.copysign(1, a // b)
    assert math.copysign(1, r) == math.copysign(1, a % b)


@pytest.mark.parametrize("fn,args,op", [(g.floordiv_ll, (1, 0), "//"), (g.mod_ll, (1, 0), "%"),
                                        (g.floordiv_d, (1.0, 0.0), "//"), (g.mod_d, (1.0, 0.0), "%")])
def test_division_by_zero(fn, args, op):
    with pytest.raises(ZeroDivisionError) as got:
        fn(*args)
    with pytest.raises(ZeroDivisionError) as want:
        eval("a %s b" % op, {"a": args[0], "b": args[1]})
    assert str(got.value) == str(want.value)


@pytest.mark.parametrize("x", [0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 2.4999999, 2.5000001, 1e15 + 0.5, -7.0])
def test_round_half_even(x):
    assert g.round_int(x) == round(x)


@pytest.mark.parametrize("x,exc", [(math.nan, ValueError), (math.inf, OverflowError)])
def test_round_of_non_finite(x, exc):
    with pytest.raises(exc) as got:
        g.round_int(x)
    with pytest.raises(exc) as want:
        round(x)
    assert str(got.value) == str(want.value)


@pytest.mark.parametrize("args", [(2.675,), (2.675, 2)], ids=["round(x)", "round(x, ndigits)"])
def test_round_without_the_builtin_raises_name_error(monkeypatch, args):
    assert g.round_(*args) == round(*args)
    monkeypatch.delattr(builtins, "round")
    with pytest.raises(NameError) as got:
        g.round_(*args)
    with pytest.raises(NameError) as want:
        eval("round(*args)", {"args": args})
    assert (str(got.value), got.value.name) == (str(want.value), want.value.name)


def _py_unpack(o):
    a, b = o
    return a, b


@pytest.mark.parametrize("make", [lambda: (1,), lambda: (1, 2, 3), lambda: [1, 2, 3], lambda: iter([1]),
                                  lambda: (x for x in "abc"), lambda: "abc", lambda: 5, lambda: None,
                                  lambda: {1: 2}, lambda: (1, 2), lambda: [3, 4], lambda: "ab"])
def test_unpacking_matches_the_runtime(make):
    def outcome(fn, v):
        try:
            return ("ok", fn(v))
        except Exception as e:  # noqa: BLE001
            return (type(e), str(e))
    assert outcome(g.unpack2, make()) == outcome(_py_unpack, make())


def test_field_default_only_for_attribute_error():
    class C:
        @property
        def broken(self):
            raise KeyError("x")
    c = C()
    c.present = 3
    assert g.field(c, "present", 9) == 3
    assert g.field(c, "absent", 9) == 9
    with pytest.raises(KeyError):
        g.field(c, "broken", 9)


def test_guard_swallows_only_exception_subclasses():
    def raise_(e):
        def f():
            raise e
        return f
    assert g.guarded(lambda: None) is True
    assert g.guarded(raise_(ValueError("v"))) is False
    for e in (KeyboardInterrupt(), SystemExit(3)):
        with pytest.raises(type(e)):
            g.guarded(raise_(e))


def test_globals_are_read_at_each_call():
    assert g.global_("answer") == 42
    g.answer = 43
    assert g.global_("answer") == 43
    assert g.global_("len") is len
    with pytest.raises(NameError) as e:
        g.global_("nope_not_bound")
    assert str(e.value) == "name 'nope_not_bound' is not defined"
    assert e.value.name == "nope_not_bound"


class _BadBool:
    def __bool__(self):
        raise RuntimeError("no truth")


def test_truth_through_the_runtime():
    assert [g.truthy(v) for v in (0, 1, "", "x", [], [0], None, 0.0)] == [False, True, False, True, False, True, False, False]
    with pytest.raises(RuntimeError):
        g.truthy(_BadBool())


def test_load_error_reaches_the_importer_as_itself():
    env = dict(os.environ, QB_HOSTGLUE_FAIL="1")
    code = ("import _hostglue\n")
    r = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                       cwd=os.path.join(os.environ.get("QB_BUILD_DIR", "build"), "testmodules"))
    assert r.returncode != 0
    assert "ModuleNotFoundError: No module named 'no_such_host_module_xyz'" in r.stderr
    assert "initialization failed" not in r.stderr


@pytest.mark.parametrize("a,b", [
    (float("nan"), None),          # the same object: == still says False
    (1, 1.0), (2, 1.5), ("x", "y"), ((1, 2), (1, 2)),
])
def test_comparisons_are_the_runtimes_operators(a, b):
    b = a if b is None else b
    assert g.eq(a, b) is (a == b)
    assert g.lt(a, b) is (a < b)


def test_equality_calls_eq_even_on_the_same_object():
    calls = []

    class Odd:
        def __eq__(self, other):
            calls.append(other)
            return False
    o = Odd()
    assert g.eq(o, o) is False and calls == [o]


# --- names made for one call are released again ------------------------------------

def test_string_named_fields_leave_no_reference_behind():
    class C:
        pass
    c = C()
    name = "".join(["fresh_", "field_name"])  # not interned anywhere yet
    g.set_attr(c, name, 1)
    key = next(k for k in vars(c) if k == name)
    # Counted with nothing left for the collector on either side, and with the runtime's
    # type attribute cache emptied: an entry of it holds the name it was looked up by,
    # until another lookup takes its slot, which other tests' lookups make a matter of luck.
    gc.collect()
    sys._clear_type_cache()
    before = sys.getrefcount(key)
    for _ in range(100):
        g.set_attr(c, name, 2)
        g.attr(c, name)
        g.field(c, name, None)
        with pytest.raises(NameError):
            g.global_(name)
    gc.collect()
    sys._clear_type_cache()
    assert sys.getrefcount(key) == before


# --- fields of plain instances, read and written through their dict ---------------------

def _same_as_python(obj):
    """(getattr, getattr with a default, setattr's effect) through the glue and in Python."""
    def outcome(fn):
        try:
            return ("ok", fn())
        except Exception as e:  # noqa: BLE001
            return (type(e), str(e))
    return [outcome(lambda: g.get_x(obj)) == outcome(lambda: obj.x),
            outcome(lambda: g.field_x(obj, "d")) == outcome(lambda: getattr(obj, "x", "d"))]


def test_plain_instance_fields_follow_every_change_of_the_class():
    class C:
        pass
    c = C()
    assert _same_as_python(c) == [True, True]        # absent
    g.set_x(c, 1)
    assert c.x == 1 and g.get_x(c) == 1
    C.x = property(lambda self: "prop", lambda self, v: setattr(self, "seen", v))
    assert g.get_x(c) == "prop" and _same_as_python(c) == [True, True]
    g.set_x(c, 5)
    assert c.seen == 5 and vars(c)["x"] == 1       # the setter ran; the dict kept its value
    del C.x
    assert g.get_x(c) == 1
    C.x = "class value"                             # shadowed by the instance's own value
    assert g.get_x(c) == 1
    del c.x
    assert g.get_x(c) == "class value"
    C.__getattr__ = lambda self, name: "hooked"
    del C.x
    assert g.get_x(c) == "hooked" and g.field_x(c, "d") == "hooked"


@pytest.mark.parametrize("make", [
    lambda: type("S", (), {"__slots__": ("x",)})(),
    lambda: type("G", (), {"__getattribute__": lambda self, n: "always"})(),
    lambda: type("W", (), {"__setattr__": lambda self, n, v: object.__setattr__(self, n, v * 2)})(),
    lambda: type("D", (dict,), {})(),
    lambda: __import__("types").SimpleNamespace(),
])
def test_fields_of_other_objects_take_the_runtimes_steps(make):
    a, b = make(), make()
    assert _same_as_python(a) == [True, True]
    try:
        g.set_x(a, 3)
        setattr(b, "x", 3)
    except AttributeError:
        with pytest.raises(AttributeError):
            setattr(b, "x", 3)
        return
    assert g.get_x(a) == b.x and _same_as_python(a) == [True, True]


def test_fields_of_instances_laid_out_differently_are_their_own():
    class C:
        pass
    a, b = C(), C()
    a.x, a.y = "a", 1
    b.y, b.z, b.x = 2, 3, "b"           # another order: "x" stands elsewhere in b's dict
    for _ in range(3):
        assert (g.get_x(a), g.get_x(b)) == ("a", "b")
    del a.x
    a.w = 9
    a.x = "a again"                     # moved to the end of a's entries
    assert (g.get_x(a), g.get_x(b)) == ("a again", "b")
    for i in range(50):                 # a dict grown and rebuilt around it
        setattr(a, "f%d" % i, i)
    assert g.get_x(a) == "a again" and g.field_x(C(), "d") == "d"


@pytest.mark.parametrize("fields", [0, 60], ids=["few fields", "many fields"])
def test_a_remembered_field_entry_is_checked_at_each_read(fields):
    class C:
        pass
    c = C()
    for i in range(fields):
        setattr(c, "f%d" % i, i)
    g.set_x(c, "first")
    assert g.get_x(c) == "first" and g.get_x(c) == "first"   # the second read at the remembered entry
    del c.x                                                  # the entry left empty
    assert _same_as_python(c) == [True, True]
    g.set_x(c, "again")
    vars(c)[12345] = "a key that is not a string"            # the dict's table of another kind
    assert g.get_x(c) == "again" and g.field_x(c, "d") == "again"
    twin = int("1" * 30)
    g.set_x(c, twin)
    assert c.x is twin
    equal = int("1" * 30)                                    # equal, but another object: stored
    g.set_x(c, equal)
    assert c.x is equal and c.x is not twin


def test_a_replaced_instance_dict_is_the_one_used():
    class C:
        pass
    c = C()
    g.set_x(c, 1)
    c.__dict__ = {"x": 2}
    assert g.get_x(c) == 2
    g.set_x(c, 3)
    assert c.__dict__ == {"x": 3}


def test_a_kept_constant_that_cannot_be_made_raises_and_is_made_at_the_next_call():
    with pytest.raises(MemoryError):
        g.kept_constant(True)
    assert g.kept_constant(False) == "kept"
    assert g.kept_constant(True) == "kept"  # made once, then kept


@pytest.mark.parametrize("value,expected", [
    (None, 0), (0x1234, 0x1234), (2 ** 64 - 1, 2 ** 64 - 1), (-1, OverflowError), ("x", TypeError),
])
def test_address_of_raises_what_the_conversion_of_the_value_raises(monkeypatch, value, expected):
    import ctypes
    assert g.address_of(None) == 0 and g.address_of(ctypes.c_void_p(0x1234)) == 0x1234
    monkeypatch.setattr(ctypes, "cast", lambda obj, typ: types.SimpleNamespace(value=value))
    if isinstance(expected, int):
        assert g.address_of(object()) == expected
    else:
        with pytest.raises(expected):
            g.address_of(object())


# Run apart: the runtime's allocator is made to fail while the glue reads or writes a
# field held in an instance's inline values, where the glue would make the dict.
_SHORT_OF_MEMORY = r"""
import gc, sys, _testcapi
sys.path.insert(0, sys.argv[1])
import _hostglue as g

class C:
    pass

def has_dict(o):
    return any(type(r) is dict for r in gc.get_referents(o))

warm = C()
warm.x = 0
g.get_x(warm)                        # the name and the class known beforehand
c = C()
c.x = "value"                        # in the inline values: no dict yet
spare = [{} for _ in range(200)]     # the runtime's spare dicts used up: a dict needs memory
_testcapi.set_nomemory(0, 2)         # the next two allocations fail
try:
    got = g.set_x(c, "new") if sys.argv[2] == "write" else g.get_x(c)
finally:
    _testcapi.remove_mem_hooks()
print(has_dict(c), got, c.x)
"""


@pytest.mark.parametrize("op,outcome", [("read", "value value"), ("write", "None new")])
def test_a_field_short_of_memory_for_the_dict_takes_the_runtimes_steps(op, outcome):
    pytest.importorskip("_testcapi")
    where = os.path.join(os.environ.get("QB_BUILD_DIR", "build"), "testmodules")
    r = subprocess.run([sys.executable, "-c", _SHORT_OF_MEMORY, where, op], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["False"] + outcome.split()   # no dict made, no error raised or left set


# --- fast bindings ---------------------------------------------------------------------

BAD_CALLS = [
    ((), {}), ((1,), {}), ((1, 2, 3, 4), {}), ((1,), {"ctx": 2}), ((1, 2), {"ctx": 3}),
    ((1, 2), {"nope": 3}), ((), {"p_idx": 1, "flag": 2}), ((1, 2, 3), {"flag": 4}),
    (("a\u00e9", [1, "x"]), {"flag": None, "zz": {}}),
]


@pytest.mark.parametrize("args,kwargs", BAD_CALLS)
def test_fast_binding_rejects_bad_calls_with_the_dispatchers_text(args, kwargs):
    with pytest.raises(TypeError) as fast:
        g.three(*args, **kwargs)
    with pytest.raises(TypeError) as slow:
        g.pb.three(*args, **kwargs)
    assert str(fast.value) == str(slow.value)


@pytest.mark.parametrize("args,kwargs", [
    ((1, 2), {}), ((1, 2, 3), {}), ((1,), {"p_idx": 2}), ((), {"flag": 3, "ctx": 1, "p_idx": 2}),
    ((1, 2), {"flag": None}), ((None, None, None), {}),
])
def test_fast_binding_takes_what_the_dispatcher_takes(args, kwargs):
    assert g.three(*args, **kwargs) == g.pb.three(*args, **kwargs)


def test_fast_binding_looks_like_the_dispatchers_function():
    for name in ("three", "documented", "undocumented"):
        assert getattr(g, name).__doc__ == getattr(g.pb, name).__doc__
    with pytest.raises(TypeError) as fast:
        g.documented()
    with pytest.raises(TypeError) as slow:
        g.pb.documented()
    assert str(fast.value) == str(slow.value)
    assert g.three.__name__ == "three" and g.three.__module__ == "_hostglue"
    assert type(g.three) is type(g.pb.three)


class _BadRepr:
    def __repr__(self):
        raise ValueError("no repr")


def test_fast_binding_error_text_survives_a_failing_repr():
    with pytest.raises(TypeError) as fast:
        g.three(_BadRepr())
    with pytest.raises(TypeError) as slow:
        g.pb.three(_BadRepr())
    assert str(fast.value) == str(slow.value)
    assert "<repr raised Error>" in str(fast.value)


@pytest.mark.parametrize("kind", ["runtime", "value", "index", "python"])
def test_fast_binding_raises_what_the_dispatcher_raises(kind):
    with pytest.raises(Exception) as fast:
        g.raise_kind(kind)
    with pytest.raises(Exception) as slow:
        g.pb.raise_kind(kind)
    assert (type(fast.value), str(fast.value)) == (type(slow.value), str(slow.value))


# --- the module's own operation through its global --------------------------------------

def test_own_operation_runs_directly_until_the_global_is_rebound(monkeypatch):
    assert g.call_own(5) == ("direct", ("body", 5, True))
    seen = []
    monkeypatch.setattr(g, "own_target", lambda x, flag: seen.append((x, flag)) or "replaced")
    assert g.call_own(6) == ("python", "replaced")
    assert seen == [(6, True)]
    monkeypatch.setattr(g, "own_target", g.pb.three)  # another native function is not ours
    with pytest.raises(TypeError):
        g.call_own(7)  # called as Python: three() has no `flag`-only form for one positional
    monkeypatch.undo()
    assert g.call_own(8) == ("direct", ("body", 8, True))


def test_own_operation_unbound_raises_name_error(monkeypatch):
    monkeypatch.delattr(g, "own_target")
    with pytest.raises(NameError) as e:
        g.call_own(1)
    assert str(e.value) == "name 'own_target' is not defined"


def test_keyword_and_positional_calls():
    def f(first, second="d"):
        return (first, second)
    assert g.kw_call(f, 1, 2) == (1, 2)
    assert g.pos_call(f, 1, 2) == (1, 2)
    with pytest.raises(TypeError):
        g.kw_call(lambda first, other: None, 1, 2)  # no parameter `second`
    calls = []
    g.kw_call(lambda *a, **k: calls.append((a, k)), "x", "y")
    assert calls == [(("x",), {"second": "y"})]


# --- SDL calls at the binding's C entry ----------------------------------------------------

@pytest.fixture
def renderer():
    import sdl2
    sdl2.SDL_Init(sdl2.SDL_INIT_VIDEO)
    surf = sdl2.SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, sdl2.SDL_PIXELFORMAT_ABGR8888)
    ren = sdl2.SDL_CreateSoftwareRenderer(surf)
    yield ren
    sdl2.SDL_DestroyRenderer(ren)
    sdl2.SDL_FreeSurface(surf)


def _draw_color(ren):
    import ctypes
    import sdl2
    c = [ctypes.c_uint8() for _ in range(4)]
    sdl2.SDL_GetRenderDrawColor(ren, *[ctypes.byref(v) for v in c])
    return tuple(v.value for v in c)


def test_sdl_call_goes_to_the_c_entry_with_ctypes_conversions(renderer):
    assert g.sdl_set_color(renderer, 10, 20, 30) == ("native", 0)
    assert _draw_color(renderer) == (10, 20, 30, 255)
    assert g.sdl_set_color(renderer, 300, True, -1) == ("native", 0)  # masked to 8 bits, as ctypes does
    assert _draw_color(renderer) == (44, 1, 255, 255)
    assert g.sdl_set_color_c(renderer, 1, 2, 3) == ("native", 0)
    assert _draw_color(renderer) == (1, 2, 3, 255)
    assert g.sdl_ticks()[0] == "native"


def test_sdl_structure_arguments_by_value_pointer_and_none(renderer):
    import ctypes
    import sdl2
    rect = sdl2.SDL_Rect(0, 0, 4, 4)
    for arg in (rect, ctypes.pointer(rect), None, ctypes.byref(rect)):
        path, result = g.sdl_fill_rect(renderer, arg)
        assert result == sdl2.SDL_RenderFillRect(renderer, arg)
        assert path == ("python" if type(arg).__name__ == "CArgObject" else "native")


def test_sdl_pointer_result_is_the_ctypes_object(renderer):
    import sdl2
    path, target = g.sdl_render_target(renderer)
    want = sdl2.SDL_GetRenderTarget(renderer)
    assert path == "native"
    assert type(target) is type(want) and bool(target) is bool(want)


def test_sdl_bad_argument_fails_as_ctypes_fails(renderer):
    import sdl2
    with pytest.raises(Exception) as native:
        g.sdl_set_color("not a renderer", 1, 2, 3)
    with pytest.raises(Exception) as plain:
        sdl2.SDL_SetRenderDrawColor("not a renderer", 1, 2, 3, 255)
    assert (type(native.value), str(native.value)) == (type(plain.value), str(plain.value))
    with pytest.raises(Exception) as native:
        g.sdl_set_color(renderer, 1.5, 2, 3)
    with pytest.raises(Exception) as plain:
        sdl2.SDL_SetRenderDrawColor(renderer, 1.5, 2, 3, 255)
    assert (type(native.value), str(native.value)) == (type(plain.value), str(plain.value))


def test_a_replaced_sdl_function_is_the_one_called(renderer, monkeypatch):
    import sdl2
    calls = []
    start = _draw_color(renderer)
    monkeypatch.setattr(sdl2, "SDL_SetRenderDrawColor", lambda *a: calls.append(a) or 7)
    assert g.sdl_set_color(renderer, 1, 2, 3) == ("python", 7)
    assert g.sdl_set_color_c(renderer, 4, 5, 6) == ("python", 7)
    assert calls == [(renderer, 1, 2, 3, 255), (renderer, 4, 5, 6, 255)]
    assert _draw_color(renderer) == start  # the real one never ran
    monkeypatch.undo()
    assert g.sdl_set_color(renderer, 9, 9, 9)[0] == "native"


def test_a_replaced_sdl_binding_is_the_one_called(renderer, monkeypatch):
    import types
    calls = []
    fake = types.SimpleNamespace(SDL_GetTicks=lambda: calls.append("ticks") or 123)
    monkeypatch.setattr(g, "sdl2", fake)
    assert g.sdl_ticks() == ("python", 123) and calls == ["ticks"]


def test_a_foreign_function_of_another_signature_is_called_as_python(renderer, monkeypatch):
    import ctypes
    import sdl2
    proto = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int)
    seen = []
    fn = proto(lambda *a: seen.append(a[1:]) or 5)
    monkeypatch.setattr(sdl2, "SDL_SetRenderDrawColor", fn)
    path, result = g.sdl_set_color(renderer, 1, 2, 3)
    assert (path, result, seen) == ("python", 5, [(1, 2, 3, 255)])
