"""What binding refuses, with what words, and how long bound objects live."""

import gc
import sys
import threading
import weakref

import numpy as np
import pytest

import zynaxpy
from conftest import CORES, DOT, MATRIX, REAL, REAL_OFFSET, VEC3


def read_only(array):
    array.flags.writeable = False
    return array


def misaligned(n):
    return np.frombuffer(bytearray(8 * n + 1), np.float64, n, offset=1)


# (implementation, parameter, value, exception, words the message must hold)
REFUSALS = [
    (REAL, "target", read_only(np.zeros(4)), ValueError, "read-only"),
    (REAL, "target", np.zeros(4, np.float32), TypeError, "float32"),
    (REAL, "target", np.zeros(4, ">f8"), TypeError, "native byte order"),
    (REAL, "target", np.zeros(8)[::2], ValueError, "not C-contiguous"),
    (REAL, "target", misaligned(4), ValueError, "not aligned"),
    (REAL, "target", np.zeros((4, 1)), ValueError, "shape (4, 1)"),
    (REAL, "source", [1.0, 2.0], TypeError, "got a list"),
    (REAL, "source", np.zeros(4, np.int64), TypeError, "int64"),
    (VEC3, "target", np.zeros((4, 3)), ValueError, "shape (n, 4)"),
    (VEC3, "source", np.zeros((4, 4), order="F"), ValueError, "not C-contiguous"),
    (MATRIX, "factor", np.zeros((4, 4, 3)), ValueError, "shape (n, 3, 4)"),
    (REAL, "factor", "2", TypeError, "a number"),
    (REAL, "factor", np.array([2.0]), TypeError, "at(array, index)"),
    (REAL, "factor", 10**400, ValueError, "a double holds"),
    (DOT, "factor", [1.0, 2.0], ValueError, "3 or 4 numbers"),
    (DOT, "factor", 1.0, TypeError, "3 or 4 numbers"),
    (DOT, "factor", ["x", 1, 2], TypeError, "numbers"),
    (REAL_OFFSET, "sourceOffset", -1, ValueError, "from 0 to 4294967295"),
    (REAL_OFFSET, "sourceOffset", 2**32, ValueError, "from 0 to 4294967295"),
    (REAL_OFFSET, "targetOffset", 1.0, TypeError, "an integer"),
    (REAL, "nonsense", 1.0, TypeError, "has no parameter \"nonsense\""),
    (REAL, "factor", zynaxpy.at(np.zeros(3, np.uint32), 0), TypeError, "float64"),
    (DOT, "factor", zynaxpy.at(np.zeros((2, 4)), (1, 1)), ValueError, "reach past the end"),
]


@pytest.mark.parametrize("name, parameter, value, error, words", REFUSALS)
def test_refusals_name_the_parameter_and_what_it_takes(name, parameter, value, error, words):
    kernel = zynaxpy.Kernel(name)
    with pytest.raises(error) as refused:
        kernel.bind(**{parameter: value})
    assert words in str(refused.value)
    if parameter != "nonsense":
        assert f'"{parameter}"' in str(refused.value)


def test_a_read_only_source_is_bound_in_place():
    s = read_only(np.arange(4.0))
    t = np.zeros(4)
    zynaxpy.axpy(2.0, s, t)
    assert t.tolist() == [0, 2, 4, 6]


def test_a_refused_bind_changes_nothing():
    t, s = np.zeros(3), np.ones(3)
    kernel = zynaxpy.Kernel(REAL, factor=1.0, source=s, target=t)
    with pytest.raises(TypeError):
        kernel.bind(target=np.zeros(3), factor="x")
    kernel.run()
    assert kernel.bound["target"] is t
    assert t.tolist() == [1, 1, 1]


@pytest.mark.parametrize("run", [
    lambda k: k.run(),
    lambda k: k.run_ranges([(0, 1)]),
])
def test_running_with_a_parameter_unbound_is_refused(run):
    kernel = zynaxpy.Kernel(REAL, factor=1.0, target=np.zeros(3))
    with pytest.raises(TypeError, match='"source" is not bound'):
        run(kernel)


RANGE_REFUSALS = [
    ("run", (0, 5), ValueError, 'reaches past array "source" (4 elements)'),
    ("run", (3, 2), ValueError, "begin past its end"),
    ("run", (0, 2**32), ValueError, "from 0 to 4294967295"),
    ("run", (-1, 2), ValueError, "from 0 to 4294967295"),
    ("run", 3, TypeError, "a pair (begin, end)"),
    ("run", (0.0, 2), TypeError, "integers"),
    ("run_ranges", [(0, 2), (2, 5)], ValueError, "[2, 5) reaches past"),
    ("run_ranges", [(0, 2), "ab"], TypeError, "a pair"),
]


@pytest.mark.parametrize("method, ranges, error, words", RANGE_REFUSALS)
def test_ranges_outside_a_whole_array_kernel_are_refused_before_any_runs(method, ranges, error,
                                                                         words):
    t = np.zeros(6)
    kernel = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(4), target=t)
    with pytest.raises(error) as refused:
        getattr(kernel, method)(ranges)
    assert words in str(refused.value)
    assert not t.any()


def test_offset_kernels_take_any_range():
    t = np.zeros(4)
    kernel = zynaxpy.Kernel(REAL_OFFSET, factor=1.0, source=np.arange(1.0, 7.0), target=t,
                            sourceOffset=0, targetOffset=0)
    kernel.run_ranges([(2, 5), (9, 3)])
    kernel.run((2**32 - 1, 0))
    assert t.tolist() == [0, 0, 3, 4]


def test_unknown_implementations_and_modules_are_refused():
    with pytest.raises(ValueError, match="unknown implementation"):
        zynaxpy.Kernel("REALn")
    with pytest.raises(ValueError, match="cannot find plugin module"):
        zynaxpy.load("/nonexistent/libnothing.so")
    with pytest.raises(OSError, match="cannot load plugin module"):
        zynaxpy.load(__file__)


def test_axpy_refuses_arrays_of_different_lengths():
    with pytest.raises(ValueError, match="source has 3 elements and target 4"):
        zynaxpy.axpy(1.0, np.ones(3), np.zeros(4))


def test_bound_arrays_live_as_long_as_the_kernel_holds_them():
    kernel = zynaxpy.Kernel(VEC3, factor=2.0, source=np.ones((1000, 4)), target=np.zeros((1000, 4)))
    gc.collect()
    kernel.run(threads=0)
    target = kernel.bound["target"]
    assert np.all(target[:, :3] == 2.0) and np.all(target[:, 3] == 0.0)

    watched = weakref.ref(target)
    del target
    kernel.bind(target=np.zeros((1000, 4)))
    gc.collect()
    assert watched() is None, "a rebound array is let go"


def test_an_array_bound_through_at_stays_alive():
    t = np.ones(4)
    kernel = zynaxpy.Kernel(REAL, factor=zynaxpy.at(np.array([3.0, 5.0]), -1), source=np.ones(4),
                            target=t)
    gc.collect()
    kernel.run()
    assert t.tolist() == [6, 6, 6, 6]


def test_a_released_kernel_lets_its_arrays_go():
    t = np.zeros(10)
    before = sys.getrefcount(t)
    kernel = zynaxpy.Kernel(REAL, factor=1.0, source=t, target=t)
    assert sys.getrefcount(t) == before + 2
    del kernel
    assert sys.getrefcount(t) == before


def test_the_gil_is_released_while_a_kernel_runs():
    n = 2_000_000
    kernel = zynaxpy.Kernel(VEC3, factor=0.0, source=np.zeros((n, 4)), target=np.zeros((n, 4)))
    runner = threading.Thread(target=kernel.run_ranges, args=([(0, n)] * 50,))
    refused = False
    runner.start()
    while runner.is_alive() and not refused:
        try:
            kernel.bind(factor=0.0)
        except RuntimeError as error:
            refused = "while it runs on another thread" in str(error)
    runner.join()
    assert refused, "this thread never ran while the kernel ran"


def test_kernels_on_separate_threads_run_at_once(rng):
    n = 200_000
    arrays = [(rng.standard_normal(n), rng.standard_normal(n)) for _ in range(4)]
    expected = [t + 1.5 * s for s, t in arrays]
    threads = [threading.Thread(target=zynaxpy.axpy, args=(1.5, s, t),
                                kwargs={"threads": min(2, CORES)}) for s, t in arrays]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for (s, t), e in zip(arrays, expected):
        assert np.array_equal(t, e)
