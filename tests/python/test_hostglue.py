"""The shared glue must give exactly what the runtime gives for the same line of Python."""
import math
import os
import subprocess
import sys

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


@pytest.mark.parametrize("fn,args", [(g.floordiv_ll, (1, 0)), (g.mod_ll, (1, 0)),
                                     (g.floordiv_d, (1.0, 0.0)), (g.mod_d, (1.0, 0.0))])
def test_division_by_zero(fn, args):
    with pytest.raises(ZeroDivisionError):
        fn(*args)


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
