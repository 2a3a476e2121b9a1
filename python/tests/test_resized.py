"""A run refuses arrays that changed since they were bound: resized in place (NumPy's
resize(refcheck=False) moves or frees the memory the kernel was given) or made read-only. It
names the parameter and runs nothing. axpy() and run() bind afresh at every call and keep no
array between calls."""

import warnings

import numpy as np
import pytest

import zynaxpy
from conftest import REAL, VEC3

N = 1 << 20


def resize(array, shape):
    array.resize(shape, refcheck=False)


def read_only(array, _):
    array.flags.writeable = False


def set_dtype(array, dtype):
    array.dtype = dtype


def replace_data(array, _):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        array.data = bytearray(array.nbytes)


RUNS = {
    "run": lambda kernel: kernel.run(),
    "run_ranges": lambda kernel: kernel.run_ranges([(0, 16)]),
    "plan": lambda kernel: kernel.plan(),
}

# (case, implementation, parameter changed, how, new shape, words)
CHANGES = [
    ("target shrunk", REAL, "target", resize, 16, "was resized"),
    ("target grown", REAL, "target", resize, 2 * N, "was resized"),
    ("source shrunk", REAL, "source", resize, 16, "was resized"),
    ("Vec3 target reshaped", VEC3, "target", resize, (N // 2, 8), "was resized"),
    ("target made read-only", REAL, "target", read_only, None, "was made read-only"),
    ("target's dtype set to int64", REAL, "target", set_dtype, np.int64, "changed its dtype"),
    ("target's dtype set to big-endian", REAL, "target", set_dtype, ">f8", "changed its dtype"),
    ("source's dtype set to int64", REAL, "source", set_dtype, np.int64, "changed its dtype"),
    ("Vec3 target's dtype set to big-endian", VEC3, "target", set_dtype, ">f8",
     "changed its dtype"),
    ("target's memory replaced through .data", REAL, "target", replace_data, None,
     "was resized"),
]


def bindings(name):
    shape = N if name == REAL else (N // 4, 4)
    return {"factor": 2.0, "source": np.ones(shape), "target": np.zeros(shape)}


@pytest.mark.parametrize("run", RUNS.values(), ids=RUNS.keys())
@pytest.mark.parametrize("case, name, parameter, change, shape, words", CHANGES,
                         ids=[row[0] for row in CHANGES])
def test_a_changed_array_is_refused_and_nothing_runs(case, name, parameter, change, shape, words,
                                                     run):
    bound = bindings(name)
    kernel = zynaxpy.Kernel(name, **bound)
    change(bound[parameter], shape)
    with pytest.raises(ValueError) as refused:
        run(kernel)
    assert f'"{parameter}" {words} after it was bound: bind it again' in str(refused.value)
    assert not bound["target"].any()


def test_binding_again_after_a_change_runs_on_the_new_memory():
    bound = bindings(REAL)
    kernel = zynaxpy.Kernel(REAL, **bound)
    resize(bound["target"], 16)
    resize(bound["source"], 16)
    kernel.bind(target=bound["target"], source=bound["source"]).run()
    assert bound["target"].tolist() == [2.0] * 16


def test_a_source_made_read_only_still_runs():
    bound = bindings(REAL)
    kernel = zynaxpy.Kernel(REAL, **bound)
    bound["source"].flags.writeable = False
    kernel.run()
    assert bound["target"][:3].tolist() == [2.0] * 3


@pytest.mark.parametrize("change, value, words", [
    (resize, 1, "was resized"), (resize, 2 * N, "was resized"),
    (set_dtype, np.int64, "changed its dtype"), (set_dtype, ">f8", "changed its dtype"),
], ids=["shrunk", "grown", "int64", "big-endian"])
def test_the_array_of_an_at_factor_is_checked_too(change, value, words):
    f, s, t = np.array([0.0, 3.0]), np.ones(16), np.zeros(16)
    kernel = zynaxpy.Kernel(REAL, factor=zynaxpy.at(f, 1), source=s, target=t)
    change(f, value)
    with pytest.raises(ValueError, match=f'the array of parameter "factor" {words}'):
        kernel.run()
    assert not t.any()
    element = zynaxpy.at(np.array([1.0, 2.0]), 1)
    resize(element.array, 1)
    with pytest.raises(ValueError, match="after at\\(\\) was made"):
        kernel.bind(factor=element)


@pytest.mark.parametrize("call", [
    lambda s, t: zynaxpy.axpy(1.0, s, t),
    lambda s, t: zynaxpy.run(REAL, factor=1.0, source=s, target=t),
], ids=["axpy", "run"])
def test_one_off_calls_keep_nothing_so_a_resized_array_is_used_as_it_is_now(call):
    t = np.zeros(N)
    call(np.ones(N), t)
    t.resize(16)  # refcheck on: no kernel may still hold t
    call(np.ones(16), t)
    assert t.tolist() == [2.0] * 16
    t.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        call(np.ones(16), t)
