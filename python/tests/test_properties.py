"""Property tests: random shapes, ranges, offsets (near 2^32 too), shared storage and special
values against the element rules and NumPy."""

import numpy as np
from hypothesis import given, strategies as st
from hypothesis.extra.numpy import arrays

import zynaxpy
from conftest import (DOT, MATRIX, PER_ELEMENT, PER_ELEMENT_OFFSET, REAL, REAL_OFFSET, VEC3,
                      VEC3_OFFSET, WRAP, assert_same_bits, numpy_axpy, reference)

doubles = st.floats(allow_nan=True, allow_infinity=True, allow_subnormal=True, width=64)
indices = st.one_of(st.integers(0, 40), st.integers(WRAP - 40, WRAP - 1))
offsets = st.one_of(st.integers(0, 12), st.integers(WRAP - 12, WRAP - 1))


def storage(name, role, n):
    vectors = role != "factor" and name not in (REAL, REAL_OFFSET) or (
        role == "factor" and name == DOT)
    if role == "factor" and name == MATRIX:
        return arrays(np.float64, (n, 3, 4), elements=doubles)
    if role == "factor" and name in (PER_ELEMENT, PER_ELEMENT_OFFSET):
        return arrays(np.float64, n, elements=doubles)
    return arrays(np.float64, (n, 4) if vectors else n, elements=doubles)


@st.composite
def offset_cases(draw):
    name = draw(st.sampled_from([REAL_OFFSET, VEC3_OFFSET, PER_ELEMENT_OFFSET]))
    target = draw(storage(name, "target", draw(st.integers(0, 20))))
    shared = draw(st.booleans())
    source = target if shared else draw(storage(name, "source", draw(st.integers(0, 20))))
    bound = dict(source=source, target=target, sourceOffset=draw(offsets),
                 targetOffset=draw(offsets))
    if name == PER_ELEMENT_OFFSET:
        bound.update(factor=draw(storage(name, "factor", draw(st.integers(0, 20)))),
                     factorOffset=draw(offsets))
    else:
        bound["factor"] = draw(doubles)
    ranges = draw(st.lists(st.tuples(indices, indices), min_size=1, max_size=3))
    return name, bound, ranges


@given(offset_cases())
def test_offset_kernels_follow_the_window_rules(case):
    name, bound, ranges = case
    model = dict(bound, target=bound["target"].copy())
    if bound["source"] is bound["target"]:
        model["source"] = model["target"]
    reference(name, model, ranges)
    zynaxpy.Kernel(name, **bound).run_ranges(ranges)
    assert_same_bits(bound["target"], model["target"])


@st.composite
def whole_array_cases(draw):
    name = draw(st.sampled_from([REAL, VEC3, DOT, PER_ELEMENT, MATRIX]))
    n = draw(st.integers(0, 24))
    bound = dict(source=draw(storage(name, "source", n)), target=draw(storage(name, "target", n)))
    if name == DOT:
        bound["factor"] = draw(st.lists(doubles, min_size=3, max_size=4))
    elif name in (PER_ELEMENT, MATRIX):
        bound["factor"] = draw(storage(name, "factor", n))
    else:
        bound["factor"] = draw(doubles)
    bounds = st.integers(0, n)
    ranges = draw(st.lists(st.tuples(bounds, bounds).map(sorted), min_size=1, max_size=4))
    return name, bound, ranges


@given(whole_array_cases())
def test_whole_array_kernels_match_numpy_range_by_range(case):
    name, bound, ranges = case
    expected = bound["target"]
    for begin, end in ranges:
        expected = numpy_axpy(name, dict(bound, target=expected), begin, end)
    zynaxpy.Kernel(name, **bound).run_ranges(ranges)
    assert_same_bits(bound["target"], expected)
