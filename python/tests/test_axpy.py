"""axpy() and which(): the kernel chosen from the arguments' shapes, against NumPy bit for bit,
and the TypeError listing what each kernel takes when no kernel takes them."""

import re
import threading

import numpy as np
import pytest

import zynaxpy
from conftest import (ALL, DOT, MATRIX, OFFSET_KERNELS, PER_ELEMENT, PER_ELEMENT_OFFSET, REAL,
                      REAL_OFFSET, VEC3, VEC3_OFFSET, assert_same_bits, bindings_for, numpy_axpy,
                      reference)

OFFSET_KEYS = {"sourceOffset": "source", "targetOffset": "target", "factorOffset": "factor"}


def axpy_arguments(name, bound):
    """The axpy() arguments for the bindings of a kernel: the factor as axpy() takes it and the
    offsets as a dict."""
    factor = tuple(bound["factor"]) if name == DOT else bound["factor"]
    offsets = {key: bound[parameter] for parameter, key in OFFSET_KEYS.items()
               if parameter in bound}
    return factor, bound["source"], bound["target"], (offsets if name in OFFSET_KERNELS else None)


@pytest.mark.parametrize("name", ALL)
@pytest.mark.parametrize("n", [1, 3, 16, 1001])
def test_axpy_runs_the_kernel_its_shapes_name_with_numpys_bits(name, n, rng):
    bound = bindings_for(name, rng, n)
    expected = numpy_axpy(name, bound, 0, n)
    factor, source, target, offsets = axpy_arguments(name, bound)
    assert zynaxpy.which(factor, source, target, offsets=offsets) == name
    assert zynaxpy.axpy(factor, source, target, offsets=offsets) is target
    assert_same_bits(target, expected)


@pytest.mark.parametrize("name, offsets", [
    (REAL_OFFSET, {"source": 2, "target": 1}),
    (VEC3_OFFSET, {"target": 3}),
    (PER_ELEMENT_OFFSET, {"source": 1, "target": 0, "factor": 4}),
])
def test_offsets_shift_each_window_as_the_kernel_does(name, offsets, rng):
    bound = bindings_for(name, rng, 12)
    bound.update({parameter: offsets.get(key, 0) for parameter, key in OFFSET_KEYS.items()
                  if parameter in bound})
    expected = {**bound, "target": bound["target"].copy()}
    reference(name, expected, [(0, 12)])
    factor, source, target, _ = axpy_arguments(name, bound)
    zynaxpy.axpy(factor, source, target, offsets=offsets)
    assert_same_bits(target, expected["target"])


def test_a_three_element_ndarray_factor_is_per_element_and_a_tuple_a_vector():
    s = np.arange(12.0).reshape(3, 4)
    assert zynaxpy.which(np.ones(3), s, s.copy()) == PER_ELEMENT
    assert zynaxpy.which((1.0, 2.0, 3.0), s, s.copy()) == DOT
    assert zynaxpy.which([1.0, 2.0, 3.0], s, s.copy()) == DOT
    assert zynaxpy.which(np.float64(2.0), s, s.copy()) == VEC3
    assert zynaxpy.which(2, np.ones(3), np.ones(3)) == REAL
    assert zynaxpy.which(np.ones((3, 3, 4)), s, s.copy()) == MATRIX


# (case, factor, source, target, offsets, exception, words the message holds). As in NumPy,
# shapes no kernel takes are a ValueError, values of a type no kernel takes a TypeError; each
# names the argument, and those that list nothing to choose from say how to fix it.
NO_KERNEL = [
    ("three numbers for 1-D arrays", (1.0, 2.0, 3.0), np.ones(4), np.ones(4), None, ValueError,
     "no kernel takes factor (fx, fy, fz) with 1-D arrays"),
    ("a per-element factor for 1-D arrays", np.ones(4), np.ones(4), np.ones(4), None, ValueError,
     "no kernel takes factor an (n,) array with 1-D arrays"),
    ("two numbers as a vector", (1.0, 2.0), np.ones((4, 4)), np.ones((4, 4)), None, ValueError,
     "factor is a tuple of 2; a Vec3 factor is 3 numbers"),
    ("(n, 3) arrays", 1.0, np.ones((4, 3)), np.ones((4, 3)), None, ValueError,
     "target has shape (4, 3); a Vec3 array is (n, 4)"),
    ("an (n, 3) source", 1.0, np.ones((4, 3)), np.ones((4, 4)), None, ValueError,
     "source = np.pad(source, ((0, 0), (0, 1)))"),
    ("(n, 3, 3) matrices", np.ones((4, 3, 3)), np.ones((4, 4)), np.ones((4, 4)), None,
     ValueError, "factor = np.pad(factor, ((0, 0), (0, 0), (0, 1)))"),
    ("1-D source with (n, 4) target", 1.0, np.ones(4), np.ones((4, 4)), None, ValueError,
     "source has shape (4,) and target (4, 4)"),
    ("a 3-D target", 1.0, np.ones((4, 4, 4)), np.ones((4, 4, 4)), None, ValueError,
     "target has shape (4, 4, 4)"),
    ("a 2-D factor", np.ones((4, 4)), np.ones((4, 4)), np.ones((4, 4)), None, ValueError,
     "factor has shape (4, 4)"),
    ("a vector factor with offsets", (1.0, 2.0, 3.0), np.ones((4, 4)), np.ones((4, 4)), {},
     ValueError, "with (n, 4) Vec3 arrays and offsets"),
    ("a matrix with offsets", np.ones((4, 3, 4)), np.ones((4, 4)), np.ones((4, 4)), {},
     ValueError, "no kernel takes factor an (n, 3, 4) array"),
    ("a list as the target", 1.0, np.ones(2), [0.0, 0.0], None, TypeError,
     "target = np.array(target, dtype=np.float64)"),
    ("a list as the source", 1.0, [1.0, 2.0], np.zeros(2), None, TypeError,
     "np.asarray(source, dtype=np.float64)"),
]


@pytest.mark.parametrize("case, factor, source, target, offsets, error, words", NO_KERNEL,
                         ids=[row[0] for row in NO_KERNEL])
def test_arguments_no_kernel_takes_are_refused_as_numpy_refuses_them(case, factor, source,
                                                                     target, offsets, error,
                                                                     words):
    before = np.copy(target)
    for call in (lambda: zynaxpy.which(factor, source, target, offsets=offsets),
                 lambda: zynaxpy.axpy(factor, source, target, offsets=offsets)):
        with pytest.raises(error) as refused:
            call()
        assert words in str(refused.value)
        if words.startswith("no kernel"):
            assert all(name in str(refused.value) for name in ALL)
    assert np.array_equal(np.asarray(target), before)


def test_a_0d_array_factor_is_the_number_it_holds(rng):
    s, t = rng.standard_normal(8), rng.standard_normal(8)
    expected = t + np.float64(0.5) * s
    assert zynaxpy.which(np.array(0.5), s, t) == REAL
    zynaxpy.axpy(np.array(0.5), s, t)
    assert_same_bits(t, expected)
    v = rng.standard_normal((4, 4))
    expected = v.copy()
    expected[:, :3] += ((v[:, 0] * 2.0 + v[:, 1] * 3.0) + v[:, 2] * 4.0)[:, None]
    zynaxpy.axpy((np.array(2.0), np.float64(3.0), 4.0), v.copy(), v)
    assert_same_bits(v, expected)


def test_which_takes_exactly_the_arguments_of_axpy():
    s, t = np.ones((4, 4)), np.zeros((4, 4))
    arguments = dict(offsets={"source": 1}, threads=1)
    assert zynaxpy.which(2.0, s, t, **arguments) == VEC3_OFFSET
    assert zynaxpy.axpy(2.0, s, t, **arguments) is t
    for call in (zynaxpy.which, zynaxpy.axpy):
        with pytest.raises(ValueError, match="threads is a count"):
            call(2.0, s, t, threads=2**64)
        with pytest.raises(TypeError, match="unexpected keyword argument 'stride'"):
            call(2.0, s, t, stride=1)
        with pytest.raises(TypeError, match="at most 3 positional"):
            call(2.0, s, t, None)
        with pytest.raises(ValueError, match="out has shape"):
            call(2.0, s, t, out=np.empty((3, 4)))
    assert zynaxpy.which(2.0, s, t, out=np.empty_like(t)) == VEC3
    assert t[:3, :3].tolist() == [[2.0] * 3] * 3 and not t[3].any()


@pytest.mark.parametrize("offsets, words", [
    ({"factor": 1}, "\"factor\" only for an (n,) factor"),
    ({"source": 1, "stride": 2}, "takes the keys"),
    ([("source", 1)], "is a dict"),
])
def test_offsets_take_a_dict_of_the_kernel_arrays(offsets, words):
    with pytest.raises(TypeError, match=re.escape(words)):
        zynaxpy.axpy(1.0, np.ones(4), np.zeros(4), offsets=offsets)


@pytest.mark.parametrize("factor, source, target, words", [
    (1.0, np.ones((3, 4)), np.zeros((4, 4)), "source has 3 elements and target 4"),
    (np.ones(3), np.ones((4, 4)), np.zeros((4, 4)), "factor has 3 elements and target 4"),
    (np.ones((5, 3, 4)), np.ones((4, 4)), np.zeros((4, 4)), "factor has 5 elements"),
])
def test_whole_array_kernels_take_arrays_of_one_length(factor, source, target, words):
    with pytest.raises(ValueError, match=words):
        zynaxpy.axpy(factor, source, target)
    assert not target.any()


def test_overlapping_views_give_the_in_order_result_not_numpys_buffered_one():
    t = np.array([1.0, 2.0, 3.0, 4.0])
    zynaxpy.axpy(1.0, t[:-1], t[1:])
    assert t.tolist() == [1.0, 3.0, 6.0, 10.0]
    t = np.array([1.0, 2.0, 3.0, 4.0])
    t[1:] += 1.0 * t[:-1]
    assert t.tolist() == [1.0, 3.0, 5.0, 7.0]


def test_the_fourth_double_of_a_vec3_is_neither_read_nor_written():
    s = np.full((5, 4), 2.0)
    s[:, 3] = np.nan
    t = np.zeros((5, 4))
    t[:, 3] = -7.0
    zynaxpy.axpy((1.0, 1.0, 1.0), s, t)
    assert t[:, :3].tolist() == [[6.0] * 3] * 5
    assert t[:, 3].tolist() == [-7.0] * 5


def test_a_run_after_a_refused_call_uses_nothing_of_it():
    """The kernels kept for one-off calls hold nothing between calls: a call that names too
    few parameters is refused and never runs on what an earlier call bound."""
    s, t = np.ones(4), np.zeros(4)
    zynaxpy.run(REAL, factor=1.0, source=s, target=t)
    with pytest.raises(TypeError, match="\"target\" is not bound"):
        zynaxpy.run(REAL, factor=1.0, source=s)
    assert t.tolist() == [1.0] * 4


def test_old_calls_keep_working():
    t = np.zeros((2, 4))
    zynaxpy.run(VEC3, factor=2.0, source=np.ones((2, 4)), target=t, threads=1)
    zynaxpy.run(VEC3, factor=2.0, source=np.ones((2, 4)), target=t, domain=(1, 2))
    assert t[:, :3].tolist() == [[2.0] * 3, [4.0] * 3]
    t = np.zeros(3)
    zynaxpy.axpy(2.0, np.ones(3), t, threads=2)
    assert t.tolist() == [2.0] * 3


def test_axpy_from_several_threads_at_once_updates_each_target(rng):
    """While one call runs on the kernel kept for its implementation (the GIL released),
    another thread's call takes a kernel of its own."""
    n = 1 << 18
    sources = [rng.standard_normal(n) for _ in range(4)]
    targets = [rng.standard_normal(n) for _ in range(4)]
    expected = [t + 0.5 * s for s, t in zip(sources, targets)]

    def work(i):
        for _ in range(20):
            zynaxpy.axpy(0.5, sources[i], targets[i], threads=1)
            zynaxpy.axpy(-0.5, sources[i], targets[i], threads=1)
        zynaxpy.axpy(0.5, sources[i], targets[i], threads=1)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for t, e in zip(targets, expected):
        assert np.allclose(t, e, rtol=1e-12, atol=1e-12)
