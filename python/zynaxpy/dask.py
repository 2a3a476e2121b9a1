"""zynaxpy.axpy on Dask arrays: target + factor × source as a new Dask array, computed block by
block by the plugin's kernels on any Dask scheduler, with the bits zynaxpy.axpy gives on the
computed NumPy arrays.

    import dask.array as da
    import zynaxpy.dask
    s = da.random.random((1_000_000, 4), chunks=(100_000, 4))
    t = zynaxpy.dask.axpy(0.5, s, da.zeros_like(s))   # lazy; t.compute(), da.store(t, ...)

The result is one Blockwise layer, so that dask.optimize fuses it with the elementwise steps
after it. Importing this module imports Dask; `import zynaxpy` alone never does.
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
from dask.blockwise import Blockwise, blockwise_token
from dask.highlevelgraph import HighLevelGraph
from toolz import apply

import zynaxpy
from zynaxpy._zynaxpy import _window_of

_Block = npt.NDArray[Any]
# Tasks look their function up when they run, so that a worker that cannot import zynaxpy fails
# the task with the ImportError. A task that named the function itself could not even be read
# there, and distributed 2022.12 then drops the task: the computation would hang.
_RUN_BLOCK = (getattr, (importlib.import_module, __name__), "_run_block")
# The block indices of each kind of input, by number of dimensions: rows, then one chunk of
# whole elements. A matrix factor is taken as (n, 12), so that every index is one of the
# output's and the layer fuses with elementwise steps after it.
_INDICES = {0: "", 1: "i", 2: "ij"}


def axpy(factor: object, source: object, target: Array, *,
         offsets: Mapping[str, int] | None = None, threads: int = 1) -> Array:
    """target + factor × source, as a new Dask array with the chunks of target.

    target is a dask.array.Array; source and an array factor are Dask or NumPy arrays (NumPy
    ones are taken in the target's chunks); factor is otherwise what zynaxpy.axpy takes (a
    number, three numbers), or a lazy 0-d Dask array such as x.sum(), a number once computed.
    The implementation is the one zynaxpy.axpy chooses for the same arguments, and every call
    it refuses is refused here, at once, with the same exception; masked arrays are refused
    with TypeError.

    Blocks follow the target's chunks along axis 0. Source and an array factor are rechunked
    to them, and a chunking that cuts a Vec3 or a matrix is rechunked to whole elements. Each
    task writes its block of the result with zynaxpy.axpy(..., out=), reading the target block
    in place, with threads threads (default 1, as Dask's workers already run blocks in
    parallel; 0 is the host's default). Arrays are values: the same Dask array as source and
    target gives target + factor × target, not the in-order result of overlapping NumPy views.

    offsets={"source": i, "target": j[, "factor": k]} shifts the arrays as the offset kernel
    does over the whole target, as one range: each array's window [offset, len(target) +
    offset), both ends modulo 2**32, is cut to its length by the host's window rule, and the
    windows' first pairs, as many as the shortest holds, are updated. The result has the target's chunks, cut where the
    updated stretch begins and ends.
    """
    if not isinstance(target, da.Array):
        raise TypeError(f"zynaxpy.dask.axpy: target must be a dask.array.Array, not "
                        f"{type(target).__qualname__} (zynaxpy.axpy runs on NumPy arrays)")
    arguments = {"factor": factor, "source": source, "target": target}
    for name, value in arguments.items():
        _refuse_masked(name, value)
        if isinstance(value, da.Array) and any(math.isnan(size) for size in value.shape):
            raise ValueError(f"zynaxpy.dask.axpy: {name} has unknown chunk sizes; call "
                             f"{name}.compute_chunk_sizes() first")
    if not isinstance(source, (da.Array, np.ndarray)):
        raise TypeError(f"zynaxpy.dask.axpy: source must be a Dask or NumPy array, not "
                        f"{type(source).__qualname__}")
    shapes = [_shape_of(value) for value in arguments.values()]
    implementation = zynaxpy.which(*shapes, offsets=offsets)
    # What the trial refuses every task would refuse; refusing here keeps errors out of tasks.
    zynaxpy.axpy(*(_one_row_of(value) for value in arguments.values()), offsets=offsets,
                 threads=threads)
    arrays = {"source": _as_dask(source, target), "target": target}
    if _factor_is_array(implementation):
        arrays["factor"] = _as_dask(factor, target)
    elif isinstance(factor, da.Array):
        arrays["factor"] = factor
    if offsets is None:
        return _run_blocks(factor, arrays, None, threads)
    return _run_window(factor, arrays, offsets, threads)


def _refuse_masked(name: str, value: object) -> None:
    meta = value._meta if isinstance(value, da.Array) else value
    if isinstance(meta, np.ma.MaskedArray):
        raise TypeError(f"zynaxpy.dask.axpy: {name} is a masked array; its mask would be "
                        f"ignored (pass {name}.filled(...) or the data alone)")


def _as_dask(value: object, target: Array) -> Array:
    """value as a Dask array; a NumPy array in the target's row chunks (in chunks of the
    target's largest where the lengths differ, as offsets allow)."""
    if isinstance(value, da.Array):
        return value
    array = np.asarray(value)
    rows = target.chunks[0] if len(array) == target.shape[0] else max(max(target.chunks[0]), 1)
    return da.from_array(array, chunks=(rows,) + array.shape[1:])


def _is_lazy_number(value: object) -> bool:
    return isinstance(value, da.Array) and value.ndim == 0


def _shape_of(value: object) -> object:
    """An array as zeros of its shape and dtype that take no memory (for zynaxpy.which, which
    looks at kinds and lengths), a 0-d Dask array as a number of its dtype; anything else as it
    is."""
    if _is_lazy_number(value):
        return np.zeros((), dtype=value.dtype)[()]
    if isinstance(value, (da.Array, np.ndarray)):
        return np.broadcast_to(np.zeros((), dtype=value.dtype), value.shape)
    return value


def _one_row_of(value: object) -> object:
    """An array as writeable zeros of its dtype and element shape, with one row or none (for the
    trial run), a 0-d Dask array as a number of its dtype; anything else as it is."""
    if _is_lazy_number(value):
        return np.zeros((), dtype=value.dtype)[()]
    if isinstance(value, (da.Array, np.ndarray)):
        rows = (min(value.shape[0], 1),) if value.ndim else ()
        return np.zeros(rows + value.shape[1:], dtype=value.dtype)
    return value


def _factor_is_array(implementation: str) -> bool:
    factor = next(p for p in zynaxpy.parameters(implementation) if p["name"] == "factor")
    return bool(factor["kind"] == "array")


def _run_window(factor: object, arrays: dict[str, Array], offsets: Mapping[str, int],
                threads: int) -> Array:
    """The offset kernel's result over the whole target as one range: the windows taken as
    slices of equal length, run with offsets 0, between the target's untouched ends."""
    target = arrays["target"]
    rows = target.shape[0]
    windowed = {name: array for name, array in arrays.items() if array.ndim > 0}
    begins, pairs = {}, rows
    for name, array in windowed.items():
        begin, end = _window_of(0, rows, int(offsets.get(name, 0)), array.shape[0])
        begins[name] = begin
        pairs = min(pairs, max(end - begin, 0))
    if pairs == 0:
        return target
    window = dict(arrays)
    window.update({name: array[begins[name]:begins[name] + pairs]
                   for name, array in windowed.items()})
    updated = _run_blocks(factor, window, {name: 0 for name in offsets}, threads)
    start = begins["target"]
    pieces = [target[:start], updated, target[start + pairs:]]
    return da.concatenate([piece for piece in pieces if piece.shape[0] > 0], axis=0)


def _run_blocks(factor: object, arrays: dict[str, Array],
                offsets: Mapping[str, int] | None, threads: int) -> Array:
    """One Blockwise task per row chunk of the target; arrays hold source, target and a factor
    array of the target's length, or a 0-d factor."""
    target = _whole_elements(arrays["target"])
    rows = target.chunks[0]
    inputs = [target, _whole_elements(arrays["source"]).rechunk({0: rows})]
    settings: dict[str, Any] = {"offsets": offsets, "threads": threads}
    if "factor" not in arrays:
        settings["factor"] = factor
    elif arrays["factor"].ndim == 0:
        inputs.append(arrays["factor"])
    else:
        matrix = arrays["factor"].ndim == 3
        settings["matrix"] = matrix
        elements = arrays["factor"]
        if matrix:
            elements = _whole_elements(elements).reshape(elements.shape[0], 12)
        inputs.append(_whole_elements(elements).rechunk({0: rows}))
    name = "zynaxpy-axpy-" + tokenize(settings, *(array.name for array in inputs))
    task = (apply, _RUN_BLOCK, settings) + tuple(blockwise_token(i) for i in range(len(inputs)))
    layer = Blockwise(name, _INDICES[target.ndim], {name: task},
                      [(array.name, _INDICES[array.ndim]) for array in inputs],
                      {array.name: array.numblocks for array in inputs})
    graph = HighLevelGraph.from_collections(name, layer, dependencies=inputs)
    return da.Array(graph, name, chunks=target.chunks, dtype=target.dtype,
                    meta=np.empty((0,) * target.ndim, dtype=target.dtype))


def _whole_elements(array: Array) -> Array:
    """array with one chunk along every axis but the first, so that each block holds whole
    Vec3s or matrices."""
    return array.rechunk({axis: -1 for axis in range(1, array.ndim)})


def _run_block(settings: dict[str, Any], target: _Block, source: _Block,
               factor: _Block | None = None) -> _Block:
    """One task: the target block updated into a new block by zynaxpy.axpy(..., out=)."""
    if factor is None:
        factor = settings["factor"]
    elif factor.ndim == 0:
        factor = factor[()]
    else:
        factor = _as_kernel_array(factor.reshape(-1, 3, 4) if settings["matrix"] else factor)
    target = _as_kernel_array(target)
    return zynaxpy.axpy(factor, _as_kernel_array(source), target, offsets=settings["offsets"],
                        out=np.empty_like(target, order="C"), threads=settings["threads"])


def _as_kernel_array(block: _Block) -> _Block:
    """block itself, or a copy where Dask hands it over strided or unaligned (a slice of a wider
    array; bytes received from another worker): the values are the same either way."""
    return np.require(block, requirements=["C", "A"])
