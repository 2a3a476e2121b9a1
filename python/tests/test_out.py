"""axpy(..., out=out): out receives what a copy of target updated in place gives, bit for bit
(the fourth double of each Vec3 included), target is only read, and every out that cannot
receive it is refused before anything is written."""

import numpy as np
import pytest

import zynaxpy
from conftest import (ALL, CORES, PER_ELEMENT, PER_ELEMENT_OFFSET, REAL, REAL_OFFSET,
                      THREAD_COUNTS, VEC3, VEC3_OFFSET, WRAP, axpy_arguments, bindings_for,
                      numbers, offset_arrays, vec3s)

# Larger than many copy blocks and than two of the host's parts, so that runs are blocked and
# split; and sizes around nothing.
SIZES = [0, 1, 7, 100_003]


def exact(actual, expected):
    """Bit for bit, NaN payloads included."""
    return actual.shape == expected.shape and np.array_equal(actual.view(np.uint64),
                                                             expected.view(np.uint64))


def garbage_like(array):
    """An out that holds none of the target's values: a result that misses any copy shows."""
    return np.full_like(array, np.frombuffer(np.uint64(0x7FF4BAD0BAD0BAD0).tobytes(), np.float64))


def in_place_on_a_copy(factor, source, target, offsets, threads=0):
    copy = target.copy()
    zynaxpy.axpy(factor, source, copy, offsets=offsets, threads=threads)
    return copy


@pytest.mark.parametrize("threads", sorted({1, CORES}))
@pytest.mark.parametrize("n", SIZES)
@pytest.mark.parametrize("name", ALL)
def test_out_holds_what_a_copy_updated_in_place_holds(name, n, threads, rng):
    factor, source, target, offsets = axpy_arguments(name, rng, n)
    kept = target.copy()
    expected = in_place_on_a_copy(factor, source, target, offsets)
    out = garbage_like(target)
    result = zynaxpy.axpy(factor, source, target, offsets=offsets, out=out, threads=threads)
    assert result is out
    assert exact(out, expected)
    assert exact(target, kept)


# Offsets over arrays of their own lengths: (kernel, lengths of source, target and factor,
# offsets). Windows that clip, that start past the array, that leave a long untouched head of
# the target, and that pass 2^32 (those run as one range, never in blocks).
OFFSET_CASES = [
    (REAL_OFFSET, (90_000, 90_000, None), {"source": 1234, "target": 0}),
    (REAL_OFFSET, (90_000, 90_000, None), {"source": 0, "target": 43_210}),
    (REAL_OFFSET, (60_000, 90_000, None), {"source": 7, "target": 11}),
    (REAL_OFFSET, (90_000, 90_000, None), {"source": 0, "target": 90_000}),
    (REAL_OFFSET, (90_000, 90_000, None), {"source": WRAP - 1, "target": 0}),
    (REAL_OFFSET, (90_000, 90_000, None), {"source": 0, "target": WRAP - 50_000}),
    (VEC3_OFFSET, (40_000, 30_000, None), {"source": 999, "target": 1}),
    (VEC3_OFFSET, (30_000, 30_000, None), {"source": 3, "target": WRAP - 2}),
    (PER_ELEMENT_OFFSET, (30_000, 30_000, 30_000), {"source": 0, "target": 0, "factor": 1000}),
    (PER_ELEMENT_OFFSET, (30_000, 30_000, 15_000), {"source": 10, "target": 20, "factor": 0}),
    (PER_ELEMENT_OFFSET, (30_000, 30_000, 30_000), {"source": 0, "target": 0, "factor": WRAP - 1}),
]


@pytest.mark.parametrize("name, lengths, offsets", OFFSET_CASES)
def test_offset_windows_are_those_of_the_in_place_call(name, lengths, offsets, rng):
    factor, source, target = offset_arrays(name, rng, lengths)
    expected = in_place_on_a_copy(factor, source, target, offsets, threads=1)
    out = garbage_like(target)
    zynaxpy.axpy(factor, source, target, offsets=offsets, out=out, threads=CORES)
    assert exact(out, expected)


def test_a_wrapping_window_runs_as_one_range():
    # Over [0, n) the source window [2^32 - 1, n - 1) is cut to nothing; run in pieces from
    # some later begin on, the same offset would reach source elements and update the target.
    n = 100_000
    source, target = np.arange(n, dtype=np.float64), np.zeros(n)
    out = garbage_like(target)
    zynaxpy.axpy(1.0, source, target, offsets={"source": WRAP - 1, "target": 0}, out=out,
                 threads=CORES)
    assert exact(out, target)


@pytest.mark.parametrize("same", [lambda t: t, lambda t: t.view(), lambda t: t[...]],
                         ids=["target", "view", "ellipsis"])
def test_out_on_the_targets_own_memory_is_the_in_place_call(same, rng):
    factor, source, target, _ = axpy_arguments(VEC3, rng, 5000)
    expected = in_place_on_a_copy(factor, source, target, None)
    out = same(target)
    assert zynaxpy.axpy(factor, source, target, out=out) is out
    assert exact(target, expected)


def test_a_read_only_target_is_only_read(rng):
    factor, source, target, _ = axpy_arguments(PER_ELEMENT, rng, 5000)
    expected = in_place_on_a_copy(factor, source, target, None)
    target.flags.writeable = False
    out = zynaxpy.axpy(factor, source, target, out=np.empty_like(target))
    assert exact(out, expected)


def test_source_and_target_may_be_one_array(rng):
    values = numbers(rng, 50_000)
    expected = in_place_on_a_copy(2.0, values, values.copy(), None)
    assert exact(zynaxpy.axpy(2.0, values, values, out=np.empty_like(values)), expected)


# Outs that cannot receive the result: (case, exception, message, how the out is made from the
# call's arrays). Each is refused naming out, with nothing written anywhere.
def refused_outs():
    return [
        ("another shape", ValueError, "out has shape",
         lambda f, s, t, big: np.empty((len(t) - 1, 4))),
        ("another dtype", ValueError, "out has dtype",
         lambda f, s, t, big: np.empty(t.shape, np.float32)),
        ("byte-swapped", ValueError, "out has dtype",
         lambda f, s, t, big: np.empty(t.shape, ">f8")),
        ("read-only", ValueError, "out is read-only",
         lambda f, s, t, big: read_only(np.empty_like(t))),
        ("not C-contiguous", ValueError, "out is not C-contiguous",
         lambda f, s, t, big: np.asfortranarray(np.empty_like(t))),
        ("strided", ValueError, "out is not C-contiguous",
         lambda f, s, t, big: np.empty((2 * len(t), 4))[::2]),
        ("the source", ValueError, "out shares memory with source", lambda f, s, t, big: s),
        ("overlapping the target", ValueError, "out shares memory with target",
         lambda f, s, t, big: big[1:len(t) + 1]),
        ("overlapping the factor", ValueError, "out shares memory with factor",
         lambda f, s, t, big: f.reshape(-1, 4)),
        ("a list", TypeError, "out is a list", lambda f, s, t, big: t.tolist()),
        ("masked", TypeError, "out is a masked array",
         lambda f, s, t, big: np.ma.masked_array(np.empty_like(t))),
    ]


def read_only(array):
    array.flags.writeable = False
    return array


REFUSED = refused_outs()


@pytest.mark.parametrize("case, error, message, make", REFUSED, ids=[c[0] for c in REFUSED])
def test_an_out_that_cannot_take_the_result_is_refused_with_nothing_written(case, error,
                                                                             message, make, rng):
    n = 1000
    big = vec3s(rng, n + 1)
    target = big[:n]
    source = vec3s(rng, n)
    factor = numbers(rng, 4 * n)
    per_element = factor[:n]
    out = make(factor, source, target, big)
    before = [np.array(a, copy=True) for a in (big, source, factor)]
    out_before = np.array(out, copy=True) if isinstance(out, np.ndarray) else None
    with pytest.raises(error, match=message):
        zynaxpy.axpy(per_element, source, target, out=out)
    for array, kept in zip((big, source, factor), before):
        assert exact(array, kept)
    if out_before is not None:
        assert exact(np.asarray(out), out_before)


def test_a_factor_read_from_inside_out_is_refused(rng):
    source, target = numbers(rng, 100), numbers(rng, 100)
    out = np.zeros_like(target)
    with pytest.raises(ValueError, match="out shares memory with factor"):
        zynaxpy.axpy(zynaxpy.at(out, 3), source, target, out=out)
    assert not out.any()


@pytest.mark.parametrize("threads", THREAD_COUNTS)
def test_every_thread_count_gives_the_same_bits(threads, rng):
    factor, source, target, _ = axpy_arguments(REAL, rng, 400_001)
    expected = in_place_on_a_copy(factor, source, target, None, threads=1)
    assert exact(zynaxpy.axpy(factor, source, target, out=garbage_like(target), threads=threads),
                 expected)


def kernel_for(name, rng, n, **offsets):
    bound = dict(bindings_for(name, rng, n), **offsets)
    return zynaxpy.Kernel(name, **bound), bound


# (kernel, domain, offsets) for Kernel.run(domain, out=): whole, inner stretches, empty, and
# an offset kernel's domain whose source window passes 2^32 inside it.
KERNEL_DOMAINS = [
    (REAL, None, {}), (REAL, (1000, 90_000), {}), (VEC3, (0, 0), {}),
    (PER_ELEMENT, (17, 30_000), {}), (REAL_OFFSET, (5, 80_000), {"targetOffset": 9}),
    (REAL_OFFSET, (1, 80_000), {"sourceOffset": WRAP - 3}), (VEC3_OFFSET, None, {}),
    (PER_ELEMENT_OFFSET, (100, 200), {"factorOffset": 7}),
]


@pytest.mark.parametrize("name, domain, offsets", KERNEL_DOMAINS)
def test_a_kernel_run_into_out_leaves_its_target_bound_and_unchanged(name, domain, offsets,
                                                                     rng):
    n = 100_000 if name in (REAL, REAL_OFFSET) else 30_000
    kernel, bound = kernel_for(name, rng, n, **offsets)
    target = bound["target"]
    kept = target.copy()
    expected_kernel = zynaxpy.Kernel(name, **dict(bound, target=target.copy()))
    expected_kernel.run(domain, threads=1)
    out = garbage_like(target)
    assert kernel.run(domain, threads=CORES, out=out) is out
    assert exact(out, expected_kernel.bound["target"])
    assert exact(target, kept)
    assert kernel.bound["target"] is target
    kernel.run(domain)
    assert exact(target, expected_kernel.bound["target"])


def test_a_kernel_run_into_its_own_target_runs_in_place(rng):
    kernel, bound = kernel_for(VEC3, rng, 1000)
    expected = in_place_on_a_copy(bound["factor"], bound["source"], bound["target"], None)
    assert kernel.run(out=bound["target"]) is bound["target"]
    assert exact(bound["target"], expected)


def test_a_kernel_refuses_an_out_that_shares_memory_with_a_bound_array(rng):
    kernel, bound = kernel_for(PER_ELEMENT, rng, 1000)
    kept = [bound[name].copy() for name in ("factor", "source", "target")]
    with pytest.raises(ValueError, match="out shares memory with source"):
        kernel.run(out=bound["source"])
    for name, value in zip(("factor", "source", "target"), kept):
        assert exact(bound[name], value)
    assert kernel.bound["target"] is bound["target"]
