"""zynaxpy.dask.axpy against zynaxpy.axpy on the computed arrays, bit for bit: every kernel, in
uneven chunks and chunkings that cut elements, on the synchronous, threaded and process
schedulers and on a cluster of worker processes; offsets that clip and that wrap; refusals; a
worker that cannot import the module."""

import concurrent.futures
import faulthandler
import importlib
import multiprocessing
import os
import re
import subprocess
import sys

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import dask  # noqa: E402
import dask.blockwise  # noqa: E402

import zynaxpy  # noqa: E402
import zynaxpy.dask  # noqa: E402
from conftest import (ALL, MATRIX, PER_ELEMENT, PER_ELEMENT_OFFSET, REAL,  # noqa: E402
                      REAL_OFFSET, VEC3_OFFSET, assert_same_bits, axpy_arguments, numbers,
                      numpy_axpy, offset_arrays, vec3s)
from dask_cases import (CLUSTER_SECONDS, chunked, expected_from, lazy_factor_of,  # noqa: E402
                        size_for)

SCHEDULERS = ["synchronous", "threads", "processes", "distributed"]


@pytest.fixture(scope="module")
def client():
    # A cluster that does not come up within the bound ends the run with every thread's
    # traceback instead of hanging it.
    faulthandler.dump_traceback_later(CLUSTER_SECONDS, exit=True)
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                       host="127.0.0.1", dashboard_address=":0")
    connected = distributed.Client(cluster, timeout=CLUSTER_SECONDS, set_as_default=False)
    # Two of Dask's own tasks that import dask.array at once on a fresh worker can find its
    # NumPy backend not yet registered (Dask 2022.12): import it before any task arrives.
    connected.run(importlib.import_module, "dask.array")
    faulthandler.cancel_dump_traceback_later()
    yield connected
    faulthandler.dump_traceback_later(CLUSTER_SECONDS, exit=True)
    connected.close()
    cluster.close()
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def pool():
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as executor:
        yield executor


def compute(array, scheduler, request):
    if scheduler == "distributed":
        return request.getfixturevalue("client").compute(array).result(timeout=CLUSTER_SECONDS)
    if scheduler == "processes":
        return array.compute(scheduler="processes", pool=request.getfixturevalue("pool"))
    return array.compute(scheduler=scheduler)


@pytest.mark.parametrize("scheduler", SCHEDULERS)
@pytest.mark.parametrize("cut_elements", [False, True], ids=["whole", "cut"])
@pytest.mark.parametrize("name", ALL)
def test_every_kernel_gives_the_bits_of_axpy_on_the_computed_arrays(name, cut_elements,
                                                                     scheduler, rng, request):
    factor, source, target, offsets = axpy_arguments(name, rng, size_for(name))
    expected = expected_from(factor, source, target, offsets)
    assert zynaxpy.which(factor, source, target, offsets=offsets).endswith(name)
    if offsets is None:
        assert_same_bits(expected, numpy_axpy(name, {"factor": factor, "source": source,
                                                     "target": target}, 0, len(target)))
    lazy_factor = chunked(rng, factor, cut_elements) if isinstance(factor, np.ndarray) else factor
    lazy_target = chunked(rng, target, cut_elements)
    result = zynaxpy.dask.axpy(lazy_factor, chunked(rng, source, cut_elements), lazy_target,
                               offsets=offsets)
    if offsets is None:
        assert result.chunks[0] == lazy_target.chunks[0]
    assert_same_bits(compute(result, scheduler, request), expected)


@pytest.mark.parametrize("threads", [0, 2])
@pytest.mark.parametrize("name", [REAL, MATRIX, VEC3_OFFSET])
def test_threads_per_task_keep_the_bits(name, threads, rng):
    factor, source, target, offsets = axpy_arguments(name, rng, 200_003)
    result = zynaxpy.dask.axpy(lazy_factor_of(factor, 100_000),
                               da.from_array(source, chunks=70_000),
                               da.from_array(target, chunks=100_000), offsets=offsets,
                               threads=threads)
    assert_same_bits(result.compute(), expected_from(factor, source, target, offsets))


def test_a_numpy_factor_per_element_is_chunked_with_the_target(rng):
    factor, source, target, _ = axpy_arguments(PER_ELEMENT, rng, 1001)
    result = zynaxpy.dask.axpy(factor, da.from_array(source, chunks=300),
                               da.from_array(target, chunks=(400, 2)))
    assert_same_bits(result.compute(), expected_from(factor, source, target, None))


def test_the_arrays_behind_the_dask_arrays_keep_their_values(rng):
    source, target = vec3s(rng, 1000), vec3s(rng, 1000)
    kept = target.copy()
    lazy = da.from_array(target, chunks=300)
    zynaxpy.dask.axpy(0.5, da.from_array(source, chunks=300), lazy).compute()
    assert_same_bits(target, kept)
    assert_same_bits(lazy.compute(), kept)


def test_one_array_as_source_and_target_is_taken_by_value(rng):
    values = numbers(rng, 1000)
    lazy = da.from_array(values, chunks=128)
    expected = zynaxpy.axpy(2.0, values.copy(), values.copy())
    assert_same_bits(zynaxpy.dask.axpy(2.0, lazy, lazy).compute(), expected)
    shifted = zynaxpy.dask.axpy(2.0, lazy, lazy, offsets={"source": 0, "target": 1}).compute()
    assert_same_bits(shifted, zynaxpy.axpy(2.0, values.copy(), values.copy(),
                                           offsets={"source": 0, "target": 1}))


# Offsets over arrays of their own lengths: (kernel, lengths of source, target and factor,
# offsets). The windows clip at the arrays' ends or come out empty.
OFFSET_CASES = [
    (REAL_OFFSET, (5000, 5000, None), {"source": 1234, "target": 0}),
    (REAL_OFFSET, (5000, 5000, None), {"source": 0, "target": 4321}),
    (REAL_OFFSET, (3000, 5000, None), {"source": 7, "target": 11}),
    (REAL_OFFSET, (9000, 5000, None), {"source": 3999, "target": 0}),
    (REAL_OFFSET, (5000, 5000, None), {"source": 5000, "target": 0}),
    (REAL_OFFSET, (5000, 5000, None), {"source": 0, "target": 2**32 - 5001}),
    (VEC3_OFFSET, (4000, 3000, None), {"source": 999, "target": 1}),
    (VEC3_OFFSET, (3000, 3000, None), {"source": 0, "target": 2999}),
    (VEC3_OFFSET, (3000, 3000, None), {"source": 0, "target": 3000}),
    (VEC3_OFFSET, (3000, 3000, None), {"target": 5}),
    (PER_ELEMENT_OFFSET, (3000, 3000, 3000), {"source": 0, "target": 0, "factor": 1000}),
    (PER_ELEMENT_OFFSET, (3000, 3000, 1500), {"source": 10, "target": 20, "factor": 0}),
    (PER_ELEMENT_OFFSET, (2000, 3000, 4000), {"source": 1, "target": 2, "factor": 3}),
]


@pytest.mark.parametrize("name, lengths, offsets", OFFSET_CASES)
def test_offsets_cut_the_windows_as_the_offset_kernel_does(name, lengths, offsets, rng):
    factor, source, target = offset_arrays(name, rng, lengths)
    lazy_factor = chunked(rng, factor, False) if isinstance(factor, np.ndarray) else factor
    result = zynaxpy.dask.axpy(lazy_factor, chunked(rng, source, True), chunked(rng, target, True),
                               offsets=offsets)
    assert_same_bits(result.compute(), expected_from(factor, source, target, offsets))


# Windows that pass 2^32 over the whole target: taken as the offset kernel takes them in one
# range, which zynaxpy.axpy runs unsplit.
@pytest.mark.parametrize("name, offsets", [
    (REAL_OFFSET, {"source": 2**32 - 1, "target": 0}),
    (REAL_OFFSET, {"source": 0, "target": 2**32 - 1000}),
    (VEC3_OFFSET, {"source": 3, "target": 2**32 - 999}),
    (PER_ELEMENT_OFFSET, {"source": 0, "target": 0, "factor": 2**32 - 1}),
])
def test_windows_that_pass_two_to_the_32_give_the_bits_of_axpy(name, offsets, rng):
    factor, source, target, _ = axpy_arguments(name, rng, 1000)
    result = zynaxpy.dask.axpy(lazy_factor_of(factor, 300), da.from_array(source, chunks=300),
                               da.from_array(target, chunks=300), offsets=offsets)
    assert_same_bits(result.compute(), expected_from(factor, source, target, offsets))


# Calls zynaxpy.axpy refuses, as (factor, source, target, keywords) on NumPy arrays: the Dask
# form of each is refused with the same exception before anything runs.
def refused_calls(rng):
    r, v = numbers(rng, 100), vec3s(rng, 100)
    return [
        ("complex factor", 1 + 2j, r, r.copy(), {}),
        ("boolean factor", True, r, r.copy(), {}),
        ("two numbers as a Vec3 factor", [1.0, 2.0], v, v.copy(), {}),
        ("float32 target", 2.0, r, r.astype(np.float32), {}),
        ("integer source", 2.0, r.astype(np.int64), r.copy(), {}),
        ("Vec3 source, Real target", 2.0, v, r.copy(), {}),
        ("per-element factor of another length", numbers(rng, 99), v, v.copy(), {}),
        ("source of another length", 2.0, r[:99].copy(), r.copy(), {}),
        ("negative threads", 2.0, r, r.copy(), {"threads": -1}),
        ("unknown offset", 2.0, r, r.copy(), {"offsets": {"source": 0, "tagret": 0}}),
        ("negative offset", 2.0, r, r.copy(), {"offsets": {"source": -1, "target": 0}}),
    ]


REFUSED = [call[0] for call in refused_calls(np.random.default_rng(0))]


@pytest.mark.parametrize("case", range(len(REFUSED)), ids=REFUSED)
def test_what_axpy_refuses_is_refused_with_its_exception(case, rng):
    _, factor, source, target, keywords = refused_calls(rng)[case]
    with pytest.raises(Exception) as numpy_refusal:
        zynaxpy.axpy(factor, source, target, **keywords)
    with pytest.raises(numpy_refusal.type):
        zynaxpy.dask.axpy(lazy_factor_of(factor, 40), da.from_array(source, chunks=40),
                          da.from_array(target, chunks=30), **keywords)


def test_arguments_that_are_no_dask_arrays_or_have_unknown_chunks_are_refused(rng):
    values = da.from_array(numbers(rng, 100), chunks=30)
    with pytest.raises(TypeError, match="target must be a dask.array.Array"):
        zynaxpy.dask.axpy(2.0, values, numbers(rng, 100))
    with pytest.raises(TypeError, match="source must be a Dask or NumPy array"):
        zynaxpy.dask.axpy(2.0, [1.0] * 100, values)
    unknown = values[values > 0]
    with pytest.raises(ValueError, match=r"source has unknown chunk sizes"):
        zynaxpy.dask.axpy(2.0, unknown, unknown)


def test_memmaps_are_read_and_stored_block_by_block(tmp_path, rng):
    n = 50_000
    source = np.memmap(tmp_path / "source", np.float64, "w+", shape=(n, 4))
    target = np.memmap(tmp_path / "target", np.float64, "w+", shape=(n, 4))
    source[:], target[:] = vec3s(rng, n), vec3s(rng, n)
    expected = expected_from(0.25, np.asarray(source), np.asarray(target), None)
    out = np.memmap(tmp_path / "out", np.float64, "w+", shape=(n, 4))
    da.store(zynaxpy.dask.axpy(0.25, da.from_array(source, chunks=7000),
                               da.from_array(target, chunks=(6000, 4))), out, lock=False,
             scheduler="threads")
    assert_same_bits(np.asarray(out), expected)


def test_importing_zynaxpy_leaves_dask_unimported():
    imported = subprocess.run([sys.executable, "-c", "import sys, zynaxpy; "
                               "print(sorted(m for m in sys.modules if m.split('.')[0] in "
                               "('dask', 'distributed')))"],
                              capture_output=True, text=True, check=True)
    assert imported.stdout.strip() == "[]"


def test_a_worker_that_cannot_import_the_module_fails_the_task_with_the_import_error(tmp_path):
    hidden = subprocess.run([sys.executable, "-I", "-c", "import zynaxpy"], cwd=tmp_path,
                            capture_output=True, text=True)
    if hidden.returncode == 0:
        pytest.skip("zynaxpy is installed for every interpreter: no environment hides it")
    with distributed.LocalCluster(n_workers=0, processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as cluster, \
            distributed.Client(cluster, timeout=CLUSTER_SECONDS,
                               set_as_default=False) as connected:
        worker = subprocess.Popen(
            [sys.executable, "-I", "-m", "distributed.cli.dask_worker", cluster.scheduler_address,
             "--nthreads", "1", "--no-nanny", "--no-dashboard", "--death-timeout",
             str(CLUSTER_SECONDS)],
            cwd=tmp_path, env={"PATH": os.environ.get("PATH", "")},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            connected.wait_for_workers(1, timeout=CLUSTER_SECONDS)
            values = da.ones(1000, chunks=300)
            future = connected.compute(zynaxpy.dask.axpy(2.0, values, values))
            message = hidden.stderr.strip().splitlines()[-1].split(": ", 1)[1]
            with pytest.raises(ImportError, match=re.escape(message)):
                future.result(timeout=CLUSTER_SECONDS)
        finally:
            worker.kill()
            worker.wait()


def persisted(array, chunks):
    return da.from_array(array, chunks=chunks).persist(scheduler="synchronous")


# (case, our expression, Dask's own for the same work) over persisted arrays s and t of 10
# chunks of 1,000 elements (Real) or 250 elements (Vec3), f a number.
FUSED = [
    ("number factor", lambda f, s, t: zynaxpy.dask.axpy(f, s, t), lambda f, s, t: t + f * s),
    ("lazy 0-d factor", lambda f, s, t: zynaxpy.dask.axpy(s.sum(), s, t),
     lambda f, s, t: t + s.sum() * s),
    ("Vec3", lambda f, s, t: zynaxpy.dask.axpy(f, s, t),
     lambda f, s, t: da.concatenate([t[:, :3] + f * s[:, :3], t[:, 3:]], axis=1)),
]


@pytest.mark.parametrize("case, ours, theirs", FUSED, ids=[case[0] for case in FUSED])
def test_elementwise_steps_after_axpy_fuse_with_it(case, ours, theirs, rng):
    f = 0.75
    if case == "Vec3":
        s, t = persisted(vec3s(rng, 2500), (250, 4)), persisted(vec3s(rng, 2500), (250, 4))
    else:
        s, t = persisted(numbers(rng, 10_000), 1000), persisted(numbers(rng, 10_000), 1000)
    result = ours(f, s, t)
    assert isinstance(result.dask.layers[result.name], dask.blockwise.Blockwise)
    ours_total, theirs_total = (result + 1).sum(), (theirs(f, s, t) + 1).sum()
    (optimised_ours,) = dask.optimize(ours_total)
    (optimised_theirs,) = dask.optimize(theirs_total)
    assert len(optimised_ours.__dask_graph__()) <= len(optimised_theirs.__dask_graph__())
    assert_same_bits(np.asarray(optimised_ours.compute()),
                     np.asarray((result.compute() + 1).sum()))


def test_each_task_writes_its_block_with_out_reading_the_target_block_in_place(monkeypatch,
                                                                               rng):
    blocks = [numbers(rng, 1000) for _ in range(4)]
    target = da.concatenate([da.from_array(block, chunks=1000) for block in blocks])
    calls = []

    def recording_axpy(factor, source, target, **keywords):
        calls.append((target, keywords.get("out")))
        return axpy(factor, source, target, **keywords)

    axpy = zynaxpy.axpy
    result = zynaxpy.dask.axpy(2.0, da.ones(4000, chunks=1000), target)
    monkeypatch.setattr(zynaxpy, "axpy", recording_axpy)
    computed = result.compute(scheduler="synchronous")
    monkeypatch.undo()
    assert len(calls) == 4
    for read, out in calls:
        assert out is not None and not np.shares_memory(out, read)
        assert any(read is block or np.shares_memory(read, block) for block in blocks)
    assert_same_bits(computed, np.concatenate(blocks) + 2.0)


@pytest.mark.parametrize("name", [REAL, PER_ELEMENT, MATRIX, PER_ELEMENT_OFFSET])
def test_numpy_sources_and_factors_are_taken_in_the_targets_chunks(name, rng):
    factor, source, target, offsets = axpy_arguments(name, rng, 3001)
    if offsets is not None:
        offsets = {"source": 7, "target": 3, "factor": 11}
    lazy_target = chunked(rng, target, False)
    result = zynaxpy.dask.axpy(factor, source, lazy_target, offsets=offsets)
    if offsets is None:
        assert result.chunks == lazy_target.chunks
    assert_same_bits(result.compute(), expected_from(factor, source, target, offsets))


def test_a_lazy_number_is_a_factor(rng):
    values, source, target = numbers(rng, 5000), vec3s(rng, 5000), vec3s(rng, 5000)
    lazy = da.from_array(values, chunks=700)
    result = zynaxpy.dask.axpy(lazy.sum(), da.from_array(source, chunks=900),
                               da.from_array(target, chunks=1100))
    assert_same_bits(result.compute(), expected_from(float(lazy.sum().compute()), source,
                                                     target, None))


@pytest.mark.parametrize("dtype", [np.complex128, np.bool_])
def test_a_lazy_number_of_a_type_axpy_refuses_is_refused_at_the_call(dtype, rng):
    values = da.from_array(numbers(rng, 100).astype(dtype), chunks=30)
    with pytest.raises(TypeError):
        zynaxpy.dask.axpy(values.sum() if dtype is np.complex128 else values.any(),
                          da.ones(100, chunks=30), da.ones(100, chunks=30))


def masked(array):
    return np.ma.masked_array(array, mask=np.arange(array.size).reshape(array.shape) % 7 == 0)


# Each way a masked array can come in: (argument, how the call is made from plain arrays).
MASKED = [
    ("target", lambda f, s, t: zynaxpy.dask.axpy(f, da.from_array(s, 30),
                                                 da.from_array(masked(t), 30))),
    ("source", lambda f, s, t: zynaxpy.dask.axpy(f, da.from_array(masked(s), 30),
                                                 da.from_array(t, 30))),
    ("source", lambda f, s, t: zynaxpy.dask.axpy(f, masked(s), da.from_array(t, 30))),
    ("factor", lambda f, s, t: zynaxpy.dask.axpy(da.from_array(masked(f), 30),
                                                 da.from_array(s, 30), da.from_array(t, 30))),
]


@pytest.mark.parametrize("argument, call", MASKED, ids=["dask target", "dask source",
                                                         "numpy source", "dask factor"])
def test_masked_arrays_are_refused_at_the_call(argument, call, rng):
    factor, source, target = numbers(rng, 100), vec3s(rng, 100), vec3s(rng, 100)
    with pytest.raises(TypeError, match=f"{argument} is a masked array"):
        call(factor, source, target)
