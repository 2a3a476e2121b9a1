"""Every implementation against NumPy's expressions and the element rules, bit for bit: over
ranges, domains and threads, in place, with shared storage and with a factor inside the target."""

import numpy as np
import pytest

import zynaxpy
from conftest import (ALL, CORES, DOT, MATRIX, PER_ELEMENT, PER_ELEMENT_OFFSET, REAL, REAL_OFFSET,
                      THREAD_COUNTS, VEC3, VEC3_OFFSET, assert_same_bits, bindings_for, numbers,
                      numpy_axpy, reference, vec3s)

BIG = 100_003  # several parts of the host's split, and a remainder


@pytest.mark.parametrize("name", ALL)
@pytest.mark.parametrize("n", [0, 1, 7, 64, 1001])
def test_matches_numpy_over_the_default_domain(name, n, rng):
    bound = bindings_for(name, rng, n)
    expected = numpy_axpy(name, bound, 0, n)
    zynaxpy.Kernel(name, **bound).run()
    assert_same_bits(bound["target"], expected)


@pytest.mark.parametrize("name", ALL)
@pytest.mark.parametrize("threads", THREAD_COUNTS)
def test_matches_numpy_over_threads(name, threads, rng):
    bound = bindings_for(name, rng, BIG)
    expected = numpy_axpy(name, bound, 0, BIG)
    zynaxpy.run(name, threads=threads, **bound)
    assert_same_bits(bound["target"], expected)


@pytest.mark.parametrize("name", ALL)
def test_ranges_update_only_their_elements(name, rng):
    bound = bindings_for(name, rng, 50)
    expected = numpy_axpy(name, bound, 3, 9)
    bound["target"] = numpy_axpy(name, {**bound, "target": bound["target"]}, 0, 0)
    kernel = zynaxpy.Kernel(name, **bound)
    kernel.run_ranges([(3, 5), (5, 5), (5, 9)])
    assert_same_bits(bound["target"], expected)
    kernel.run((20, 20))
    assert_same_bits(bound["target"], expected)


@pytest.mark.parametrize("name", ALL)
def test_matches_the_element_rules_on_shared_storage(name, rng):
    bound = bindings_for(name, rng, 40)
    bound["source"] = bound["target"]
    expected = {**bound, "target": bound["target"].copy()}
    expected["source"] = expected["target"]
    reference(name, expected, [(0, 40)])
    zynaxpy.run(name, **bound)
    assert_same_bits(bound["target"], expected["target"])


def test_in_place_equals_numpy_in_place(rng):
    t = numbers(rng, BIG)
    expected = t.copy()
    expected += 0.75 * expected
    zynaxpy.axpy(0.75, t, t)
    assert_same_bits(t, expected)
    v = vec3s(rng, BIG)
    expected = v.copy()
    expected[:, :3] += -3.5 * expected[:, :3]
    zynaxpy.axpy(-3.5, v, v)
    assert_same_bits(v, expected)


# Shared storage shifted by an offset, a factor inside the target and a window that wraps: a
# domain split into parts would differ from one range, so every thread count must give the
# one range's bits.
def shifted_storage(rng, n):
    t = numbers(rng, n)
    return REAL_OFFSET, dict(factor=1.0 + 2.0**-30, source=t, target=t, sourceOffset=0,
                             targetOffset=1)


def factor_inside_target(rng, n):
    t = numbers(rng, n, special=0)
    return REAL, dict(factor=zynaxpy.at(t, n // 2), source=numbers(rng, n, special=0), target=t)


def vec3_factor_inside_target(rng, n):
    t = vec3s(rng, n, special=0)
    return VEC3, dict(factor=zynaxpy.at(t, (n // 3, 1)), source=vec3s(rng, n, special=0), target=t)


def wrapping_window(rng, n):
    return VEC3_OFFSET, dict(factor=2.0, source=vec3s(rng, n), target=vec3s(rng, n),
                             sourceOffset=2**32 - 5, targetOffset=0)


def overlapping_windows(rng, n):
    storage = vec3s(rng, n + 8)
    return PER_ELEMENT_OFFSET, dict(factor=numbers(rng, n), source=storage[:n], target=storage[8:],
                                    factorOffset=0, sourceOffset=0, targetOffset=0)


@pytest.mark.parametrize("layout, reason", [
    (shifted_storage, "written storage overlaps"),
    (factor_inside_target, "scalar lies inside written storage"),
    (vec3_factor_inside_target, "scalar lies inside written storage"),
    (wrapping_window, "wraps"),
    (overlapping_windows, "written storage overlaps"),
])
def test_hazardous_layouts_give_the_one_range_bits_on_any_threads(layout, reason, rng):
    name, bound = layout(rng, BIG)
    target = bound["target"]
    before = target.copy()
    kernel = zynaxpy.Kernel(name, **bound)
    kernel.run_ranges([(0, len(target))])
    one_range = target.copy()
    for threads in THREAD_COUNTS:
        target[...] = before
        kernel.run(threads=threads)
        assert_same_bits(target, one_range)
    if CORES > 1:
        plan = kernel.plan(threads=0)
        assert (plan["parts"], plan["threads"]) == (1, 1)
        assert reason in plan["not_split_because"]


@pytest.mark.parametrize("make", [factor_inside_target, vec3_factor_inside_target, shifted_storage])
def test_a_factor_or_source_in_the_target_follows_the_element_rules(make, rng):
    name, bound = make(rng, 300)
    model = dict(bound)
    model["target"] = bound["target"].copy()
    if bound["source"] is bound["target"]:
        model["source"] = model["target"]
    factor = bound["factor"]
    if isinstance(factor, zynaxpy.Element):
        index = np.unravel_index(factor.byte_offset // 8, factor.array.shape)
        model["factor"] = ("at", model["target"], index)
    reference(name, model, [(0, 300)])
    zynaxpy.run(name, **bound)
    assert_same_bits(bound["target"], model["target"])


def test_fourth_doubles_keep_their_bits(rng):
    for name in (VEC3, DOT, PER_ELEMENT, MATRIX, VEC3_OFFSET, PER_ELEMENT_OFFSET):
        bound = bindings_for(name, rng, 33)
        fourth = bound["target"][:, 3].copy()
        zynaxpy.run(name, threads=0, **bound)
        assert np.array_equal(bound["target"][:, 3].view(np.uint64), fourth.view(np.uint64)), name


def test_offset_windows_follow_the_offsets():
    s = np.arange(1.0, 7.0)
    t = np.zeros(6)
    kernel = zynaxpy.Kernel(REAL_OFFSET, factor=1.0, source=s, target=t, sourceOffset=2**32 - 1,
                            targetOffset=0)
    kernel.run_ranges([(3, 6)])
    assert t.tolist() == [0, 0, 0, 3, 4, 5]
    kernel.bind(sourceOffset=2, targetOffset=1)
    kernel.run((0, 100))
    assert t.tolist() == [0, 3, 4, 8, 10, 5]


def test_the_plan_says_how_a_domain_runs(rng):
    bound = bindings_for(REAL, rng, BIG)
    kernel = zynaxpy.Kernel(REAL, **bound)
    assert kernel.plan((0, 16), threads=0) == dict(
        domain=(0, 16), parts=1, threads=1, not_split_because="too few elements to split")
    assert kernel.plan(threads=1)["not_split_because"] == "only one thread to run on"
    whole = kernel.plan(threads=CORES)
    assert whole["domain"] == (0, BIG)
    if CORES > 1:
        assert whole["parts"] == whole["threads"] == min(CORES, BIG // zynaxpy.minimum_part)
        assert whole["not_split_because"] is None
        assert kernel.plan(threads=2)["threads"] == 2
        smallest_split = 2 * zynaxpy.minimum_part
        assert kernel.plan((0, smallest_split - 1), threads=2)["not_split_because"] == (
            "too few elements to split")
        assert kernel.plan((0, smallest_split), threads=2)["parts"] == 2
    with pytest.raises(ValueError, match="reaches past"):
        kernel.plan((0, BIG + 1))
