"""zynaxpy.axpy on Dask arrays: target + factor × source as a new Dask array, computed block by
block by the plugin's kernels on any Dask scheduler, with the bits zynaxpy.axpy gives on the
computed NumPy arrays.

    import dask.array as da
    import zynaxpy.dask
    s = da.random.random((1_000_000, 4), chunks=(100_000, 4))
    t = zynaxpy.dask.axpy(0.5, s, da.zeros_like(s))   # lazy; t.compute(), da.store(t, ...)

Importing this module imports Dask; `import zynaxpy` alone never does.
"""

from __future__ import annotations

import importlib
import math
from collections.abc import Mapping
from typing import Any

import dask.array as da
import numpy as np
import numpy.typing as npt
from dask.array.core import Array
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph
from toolz import apply

import zynaxpy

_Block = npt.NDArray[Any]
_WRAP = 2**32
# Tasks look their function up when they run, so that a worker that cannot import zynaxpy fails
# the task with the ImportError. A task that named the function itself could not even be read
# there, and distributed 2022.12 then drops the task: the computation would hang.
_RUN_BLOCK = (getattr, (importlib.import_module, __name__), "_run_block")


def axpy(factor: object, source: Array, target: Array, *,
         offsets: Mapping[str, int] | None = None, threads: int = 1) -> Array:
    """target + factor × source, as a new Dask array with the chunks of target.

    source and target are dask.array.Array; factor is what zynaxpy.axpy takes (a number, three
    numbers, or an array of one factor or matrix per element, here a Dask or NumPy array). The
    implementation is the one zynaxpy.axpy chooses for the same arguments, and every call it
    refuses is refused here, at once, with the same exception.

    Blocks follow the target's chunks along axis 0. Source and an array factor are rechunked
    to them, and a chunking that cuts a Vec3 or a matrix is rechunked to whole elements. Each
    task copies its target block once and runs the kernel on the copy in place, with threads
    threads (default 1, as Dask's workers already run blocks in parallel; 0 is the host's
    default). Arrays are values: the same Dask array as source and target gives target +
    factor × target, not the in-order result of overlapping NumPy views.

    offsets={"source": i, "target": j[, "factor": k]} shifts the arrays as the offset kernel
    does over the whole target: each array's window [offset, len(target) + offset) is cut to
    its length, and the windows' first pairs, as many as the shortest holds, are updated.
    A window that passes 2**32 is refused with ValueError naming the offset. The result has
    the target's chunks, cut where the updated stretch begins and ends.
    """
    arguments = {"factor": factor, "source": source, "target": target}
    for name in ("source", "target"):
        if not isinstance(arguments[name], da.Array):
            raise TypeError(f"zynaxpy.dask.axpy: {name} must be a dask.array.Array, not "
                            f"{type(arguments[name]).__qualname__} (zynaxpy.axpy runs on "
                            f"NumPy arrays)")
    for name, value in arguments.items():
        if isinstance(value, da.Array) and any(math.isnan(size) for size in value.shape):
            raise ValueError(f"zynaxpy.dask.axpy: {name} has unknown chunk sizes; call "
                             f"{name}.compute_chunk_sizes() first")
    shapes = [_shape_of(value) for value in arguments.values()]
    implementation = zynaxpy.which(*shapes, offsets=offsets)
    # What the trial refuses every task would refuse; refusing here keeps errors out of tasks.
    zynaxpy.axpy(*(_one_row_of(value) for value in arguments.values()), offsets=offsets,
                 threads=threads)
    arrays = {"source": source, "target": target}
    if _factor_is_array(implementation):
        arrays["factor"] = da.asarray(factor)
    if offsets is None:
        return _run_blocks(factor, arrays, None, threads)
    return _run_window(factor, arrays, offsets, threads)


def _shape_of(value: object) -> object:
    """An array as zeros of its shape and dtype that take no memory (for zynaxpy.which, which
    looks at kinds and lengths); anything else as it is."""
    if isinstance(value, (da.Array, np.ndarray)):
        return np.broadcast_to(np.zeros((), dtype=value.dtype), value.shape)
    return value


def _one_row_of(value: object) -> object:
    """An array as writeable zeros of its dtype and element shape, with one row or none (for the
    trial run); anything else as it is."""
    if isinstance(value, (da.Array, np.ndarray)):
        rows = (min(value.shape[0], 1),) if value.ndim else ()
        return np.zeros(rows + value.shape[1:], dtype=value.dtype)
    return value


def _factor_is_array(implementation: str) -> bool:
    factor = next(p for p in zynaxpy.parameters(implementation) if p["name"] == "factor")
    return bool(factor["kind"] == "array")


def _run_window(factor: object, arrays: dict[str, Array], offsets: Mapping[str, int],
                threads: int) -> Array:
    """The offset kernel's result over the whole target: the windows taken as slices of equal
    length, run with offsets 0, between the target's untouched ends."""
    target = arrays["target"]
    rows = target.shape[0]
    begins, pairs = {}, rows
    for name, array in arrays.items():
        offset = int(offsets.get(name, 0))
        if rows > 0 and rows + offset >= _WRAP:
            raise ValueError(f"zynaxpy.dask.axpy: offsets[{name!r}] = {offset} makes the {name} "
                             f"window [{offset}, {rows + offset}) pass 2**32")
        begins[name] = min(offset, array.shape[0])
        pairs = min(pairs, min(rows + offset, array.shape[0]) - begins[name])
    if pairs == 0:
        return target
    window = {name: array[begins[name]:begins[name] + pairs] for name, array in arrays.items()}
    updated = _run_blocks(factor, window, {name: 0 for name in offsets}, threads)
    start = begins["target"]
    pieces = [target[:start], updated, target[start + pairs:]]
    return da.concatenate([piece for piece in pieces if piece.shape[0] > 0], axis=0)


def _run_blocks(factor: object, arrays: dict[str, Array],
                offsets: Mapping[str, int] | None, threads: int) -> Array:
    """One task per row chunk of the target; arrays hold source, target and an array factor,
    all of the target's length."""
    target = _whole_elements(arrays["target"])
    chunks = target.chunks[0]
    inputs = [target] + [_whole_elements(arrays[name]).rechunk({0: chunks})
                         for name in ("source", "factor") if name in arrays]
    keywords: dict[str, Any] = {"offsets": offsets, "threads": threads}
    if "factor" not in arrays:
        keywords["factor"] = factor
    name = "zynaxpy-axpy-" + tokenize(keywords, *(array.name for array in inputs))
    tail = (0,) * (target.ndim - 1)
    graph = {(name, i) + tail: (apply, _RUN_BLOCK, keywords)
             + tuple((array.name, i) + (0,) * (array.ndim - 1) for array in inputs)
             for i in range(len(chunks))}
    layers = HighLevelGraph.from_collections(name, graph, dependencies=inputs)
    return da.Array(layers, name, chunks=target.chunks, dtype=target.dtype)


def _whole_elements(array: Array) -> Array:
    """array with one chunk along every axis but the first, so that each block holds whole
    Vec3s or matrices."""
    return array.rechunk({axis: -1 for axis in range(1, array.ndim)})


def _run_block(keywords: dict[str, Any], target: _Block, source: _Block,
               factor: _Block | None = None) -> _Block:
    """One task: a copy of the target block, updated in place by zynaxpy.axpy."""
    updated = np.array(target, order="C")
    factor = _as_kernel_array(factor) if factor is not None else keywords["factor"]
    zynaxpy.axpy(factor, _as_kernel_array(source), updated, offsets=keywords["offsets"],
                 threads=keywords["threads"])
    return updated


def _as_kernel_array(block: _Block) -> _Block:
    """block itself, or a copy where Dask hands it over strided or unaligned (a slice of a wider
    array; bytes received from another worker): the values are the same either way."""
    return np.require(block, requirements=["C", "A"])
