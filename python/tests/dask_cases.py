"""Cases shared by the Dask tests: Dask arrays in uneven chunks, and what zynaxpy.axpy gives
for them."""

import dask.array as da
import numpy as np

import zynaxpy
from conftest import REAL, REAL_OFFSET

# Bounds on a cluster: starting or stopping it, and each computation on it.
CLUSTER_SECONDS = 60


def uneven(rng, n, parts=5):
    """Row chunks of n in parts of random sizes, one of them a single row."""
    cuts = np.sort(rng.choice(np.arange(2, n), parts - 2, replace=False))
    return tuple(int(size) for size in np.diff(np.concatenate([[0, 1], cuts, [n]])))


def chunked(rng, array, cut_elements):
    """array as a Dask array in uneven row chunks; with cut_elements, every axis past the first
    is cut too, so that blocks hold parts of Vec3s and matrices."""
    chunks = (uneven(rng, len(array)),)
    chunks += tuple((size - 1, 1) if cut_elements else (size,) for size in array.shape[1:])
    return da.from_array(array, chunks=chunks)


def lazy_factor_of(factor, chunks):
    """An array factor as a Dask array in chunks of rows; other factors as they are."""
    return da.from_array(factor, chunks=chunks) if isinstance(factor, np.ndarray) else factor


def expected_from(factor, source, target, offsets):
    """zynaxpy.axpy on copies of the arrays the Dask arrays compute to."""
    factor = factor.copy() if isinstance(factor, np.ndarray) else factor
    return zynaxpy.axpy(factor, source.copy(), target.copy(), offsets=offsets)


def size_for(name):
    return 120_011 if name in (REAL, REAL_OFFSET) else 30_011  # a few MB each
