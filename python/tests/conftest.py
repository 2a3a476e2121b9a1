"""Shared helpers for the zynaxpy tests: test data, bit comparisons and models of the kernels."""

import os

import numpy as np
import pytest
from hypothesis import settings

# Reproducible on CI and leaves no example database in the source tree.
settings.register_profile("zyn", derandomize=True, deadline=None, database=None, max_examples=150)
settings.load_profile("zyn")
# The test data overflows and makes NaNs on purpose.
np.seterr(all="ignore")

WRAP = 2**32
# Thread counts the machine has (a host may refuse more threads than cores).
CORES = len(os.sched_getaffinity(0))
THREAD_COUNTS = sorted({0, 1, min(2, CORES), CORES})

REAL = "REALn__REAL_REALn"
VEC3 = "REAL3n_REAL_REAL3n"
DOT = "REAL3n_REAL3_REAL3n"
PER_ELEMENT = "REAL3n_REAL_REAL3"
MATRIX = "REAL3n_3x3n_REAL3n"
REAL_OFFSET = "REALn_REAL_REALn_offset"
VEC3_OFFSET = "REAL3n_REAL_REAL3n_offset"
PER_ELEMENT_OFFSET = "REAL3n_REALn_REAL3n_offset"
ALL = [REAL, VEC3, DOT, PER_ELEMENT, REAL_OFFSET, VEC3_OFFSET, PER_ELEMENT_OFFSET, MATRIX]
OFFSET_KERNELS = {REAL_OFFSET, VEC3_OFFSET, PER_ELEMENT_OFFSET}

SPECIAL = np.array([0.0, -0.0, np.inf, -np.inf, np.nan, 5e-324, -2.2250738585072014e-308,
                    1.7976931348623157e308, 1.0 + 2.0**-52, -1.0])


def numbers(rng, shape, special=0.05):
    """Random doubles of every magnitude, with a share of zeros, infinities, NaNs, subnormals."""
    values = rng.standard_normal(shape) * np.exp2(rng.integers(-40, 40, shape))
    mask = rng.random(shape) < special
    values[mask] = rng.choice(SPECIAL, int(mask.sum()))
    return values


def vec3s(rng, n, special=0.05):
    """(n, 4) Vec3 storage; the fourth doubles are NaNs with a payload, which kernels keep."""
    values = numbers(rng, (n, 4), special)
    values[:, 3] = np.frombuffer(np.uint64(0x7FF8DEADBEEF0000).tobytes() * n, np.float64)
    return values


def same_bits(actual, expected):
    """True when both hold the same doubles bit for bit, any NaN matching any NaN."""
    a = np.asarray(actual).view(np.uint64)
    e = np.asarray(expected).view(np.uint64)
    both_nan = np.isnan(actual) & np.isnan(expected)
    return actual.shape == expected.shape and bool(np.all((a == e) | both_nan))


def assert_same_bits(actual, expected):
    if not same_bits(actual, expected):
        differ = np.argwhere(~((actual.view(np.uint64) == expected.view(np.uint64))
                               | (np.isnan(actual) & np.isnan(expected))))
        first = tuple(differ[0])
        raise AssertionError(f"{len(differ)} doubles differ; first at {first}: "
                             f"{actual[first]!r} != {expected[first]!r}")


def bindings_for(name, rng, n, special=0.05):
    """Random bindings of separate arrays for a kernel of name over n elements."""
    target = vec3s(rng, n, special) if name not in (REAL, REAL_OFFSET) else numbers(rng, n, special)
    source = vec3s(rng, n, special) if target.ndim == 2 else numbers(rng, n, special)
    if name == DOT:
        factor = list(numbers(rng, 3, special))
    elif name in (PER_ELEMENT, PER_ELEMENT_OFFSET):
        factor = numbers(rng, n, special)
    elif name == MATRIX:
        factor = numbers(rng, (n, 3, 4), special)
        factor[:, :, 3] = np.nan  # the fourth double of each row takes no part
    else:
        factor = float(numbers(rng, 1, special)[0])
    bound = {"factor": factor, "source": source, "target": target}
    if name in OFFSET_KERNELS:
        bound.update(sourceOffset=0, targetOffset=0)
        if name == PER_ELEMENT_OFFSET:
            bound["factorOffset"] = 0
    return bound


def axpy_arguments(name, rng, n):
    """(factor, source, target, offsets) of an axpy() call that runs the kernel of name over n
    elements of separate arrays, offsets 0 for an offset kernel."""
    bound = bindings_for(name, rng, n)
    offsets = None
    if name in OFFSET_KERNELS:
        offsets = {"source": 0, "target": 0}
        if name == PER_ELEMENT_OFFSET:
            offsets["factor"] = 0
    return bound["factor"], bound["source"], bound["target"], offsets


def offset_arrays(name, rng, lengths):
    """(factor, source, target) for an offset kernel, of lengths (source rows, target rows,
    factor rows, the last None for a number factor)."""
    source_rows, target_rows, factor_rows = lengths
    source = numbers(rng, source_rows) if name == REAL_OFFSET else vec3s(rng, source_rows)
    target = vec3s(rng, target_rows) if source.ndim == 2 else numbers(rng, target_rows)
    factor = numbers(rng, factor_rows) if factor_rows else -1.5
    return factor, source, target


def numpy_axpy(name, bound, begin, end):
    """What NumPy's own expressions give for the kernel over [begin, end), all offsets 0 and
    separate arrays: the expected target."""
    f, s, t = bound["factor"], bound["source"], bound["target"].copy()
    r = slice(begin, end)
    if name in (REAL, REAL_OFFSET):
        t[r] += f * s[r]
    elif name in (VEC3, VEC3_OFFSET):
        t[r, :3] += f * s[r, :3]
    elif name == DOT:
        d = (s[r, 0] * f[0] + s[r, 1] * f[1]) + s[r, 2] * f[2]
        t[r, :3] += d[:, None]
    elif name in (PER_ELEMENT, PER_ELEMENT_OFFSET):
        t[r, :3] += f[r, None] * s[r, :3]
    elif name == MATRIX:
        m = f[r]
        x, y, z = s[r, 0, None], s[r, 1, None], s[r, 2, None]
        t[r, :3] += (m[:, :, 0] * x + m[:, :, 1] * y) + m[:, :, 2] * z
    return t


def _window(begin, end, offset, count):
    b = min((begin + offset) % WRAP, count)
    return b, min((end + offset) % WRAP, count)


def reference(name, bound, ranges):
    """The kernel's rules element by element, in order, on the bound arrays themselves (so that
    shared storage and a factor read from the target behave as in the kernel). Modifies the
    target in place. A factor bound with at() is given as ("at", array, index)."""
    s, t = bound["source"], bound["target"]

    def factor():
        f = bound["factor"]
        return f[1][f[2]] if isinstance(f, tuple) and f[0] == "at" else f

    for begin, end in ranges:
        if name in OFFSET_KERNELS:
            sb, se = _window(begin, end, bound["sourceOffset"], len(s))
            tb, te = _window(begin, end, bound["targetOffset"], len(t))
            pairs = min(max(se - sb, 0), max(te - tb, 0))
            if name == PER_ELEMENT_OFFSET:
                fb, fe = _window(begin, end, bound["factorOffset"], len(bound["factor"]))
                pairs = min(pairs, max(fe - fb, 0))
            for m in range(pairs):
                i, j = sb + m, tb + m
                if name == REAL_OFFSET:
                    t[j] = s[i] * factor() + t[j]
                else:
                    f = bound["factor"][fb + m] if name == PER_ELEMENT_OFFSET else factor()
                    t[j, :3] = s[i, :3] * f + t[j, :3]
            continue
        for i in range(begin, end):
            if name == REAL:
                t[i] = s[i] * factor() + t[i]
            elif name == VEC3:
                t[i, :3] = s[i, :3] * factor() + t[i, :3]
            elif name == DOT:
                f = factor()
                t[i, :3] = t[i, :3] + ((s[i, 0] * f[0] + s[i, 1] * f[1]) + s[i, 2] * f[2])
            elif name == PER_ELEMENT:
                t[i, :3] = s[i, :3] * bound["factor"][i] + t[i, :3]
            elif name == MATRIX:
                m, v = bound["factor"][i], s[i, :3].copy()
                t[i, :3] = t[i, :3] + ((m[:, 0] * v[0] + m[:, 1] * v[1]) + m[:, 2] * v[2])


@pytest.fixture
def rng():
    return np.random.default_rng(20261224)
