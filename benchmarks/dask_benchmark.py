#!/usr/bin/env python3
"""zynaxpy.dask.axpy against Dask's own expressions of the same arithmetic, on a LocalCluster of
worker processes and on the threaded scheduler, then out of core over files larger than the
workers' memory.

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/dask_benchmark.py \
        [--rounds 7] [--output benchmarks/results/dask.md]

Both sides run over the same persisted input arrays in the same chunks, and each run persists
its result (the time covers building the graph and computing every block). Rounds alternate
which side goes first, with a pause between sides; times are medians, spreads interquartile
ranges over the median in percent, and the speed-up is the median of the per-round ratios of
Dask's time to ours, with its lowest and highest. Every row checks that both sides' results
have the same bits. The out-of-core case stores the result into a file and reports each
worker's peak resident memory (VmHWM, file pages included, as Dask's memory limit counts them)
against its limit.
"""

import argparse
import contextlib
import importlib
import os
import statistics
import tempfile
import threading
import time

import dask
import dask.array as da
import distributed
import numpy as np

import zynaxpy
import zynaxpy.dask

F = 0.001
CORES = len(os.sched_getaffinity(0))


def real_arrays(n, rows):
    state = da.random.RandomState(1)
    return F, state.standard_normal(n, chunks=rows), state.standard_normal(n, chunks=rows)


def vec3_arrays(n, rows):
    state = da.random.RandomState(2)
    return (F, state.standard_normal((n, 4), chunks=(rows, 4)),
            state.standard_normal((n, 4), chunks=(rows, 4)))


def matrix_arrays(n, rows):
    state = da.random.RandomState(3)
    return (state.standard_normal((n, 3, 4), chunks=(rows, 3, 4)),
            state.standard_normal((n, 4), chunks=(rows, 4)),
            state.standard_normal((n, 4), chunks=(rows, 4)))


def real_peer(f, s, t):
    return t + f * s


def vec3_peer(f, s, t):
    return da.concatenate([t[:, :3] + f * s[:, :3], t[:, 3:]], axis=1)


def matrix_peer(m, s, t):
    rows = (m[:, :, 0] * s[:, 0:1] + m[:, :, 1] * s[:, 1:2]) + m[:, :, 2] * s[:, 2:3]
    return da.concatenate([t[:, :3] + rows, t[:, 3:]], axis=1)


# (label, elements, rows per chunk, arrays, Dask's expression, its text, speed-up goal)
CASES = [
    ("Real", 64 << 20, 1 << 20, real_arrays, real_peer, "t + f*s", 1.5),
    ("Vec3", 16 << 20, 256 << 10, vec3_arrays, vec3_peer,
     "concatenate([t[:, :3] + f*s[:, :3], t[:, 3:]], axis=1)", 3.0),
    ("Matrix3x3", 4 << 20, 64 << 10, matrix_arrays, matrix_peer,
     "concatenate([t[:, :3] + row sums of m and s, t[:, 3:]], axis=1)", 3.0),
]


class OnCluster:
    name = "cluster"

    def __init__(self, client):
        self.client = client

    def persist(self, *arrays):
        persisted = self.client.persist(list(arrays))
        with self.client.as_current():
            distributed.wait(persisted)
        return persisted

    def compute(self, array):
        return self.client.compute(array).result()


class OnThreads:
    name = "threads"

    def persist(self, *arrays):
        return list(dask.persist(*arrays, scheduler="threads", num_workers=CORES))

    def compute(self, array):
        return array.compute(scheduler="threads", num_workers=CORES)


def same_bits(a, b):
    """A Dask boolean: a and b hold the same doubles bit for bit, any NaN matching any NaN."""
    return da.all((a.view(np.uint64) == b.view(np.uint64)) | (da.isnan(a) & da.isnan(b)))


def seconds(scheduler, make):
    start = time.perf_counter()
    result = scheduler.persist(make())
    elapsed = time.perf_counter() - start
    del result
    return elapsed


def spread(values):
    """The interquartile range of values over their median, in percent."""
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return 100 * (high - low) / statistics.median(values)


def measure(scheduler, case, rounds, scale):
    label, n, rows, arrays, peer, text, goal = case
    n, rows = n // scale, rows // scale
    factor, source, target = arrays(n, rows)
    inputs = scheduler.persist(*(x for x in (factor, source, target) if isinstance(x, da.Array)))
    if isinstance(factor, da.Array):
        factor, source, target = inputs
    else:
        source, target = inputs
    sides = {"ours": lambda: zynaxpy.dask.axpy(factor, source, target),
             "dask": lambda: peer(factor, source, target)}
    equal = bool(scheduler.compute(same_bits(sides["ours"](), sides["dask"]())))
    times = {side: [] for side in sides}
    for side in sides:
        seconds(scheduler, sides[side])  # warm-up
    for round_ in range(rounds):
        for side in (("ours", "dask") if round_ % 2 == 0 else ("dask", "ours")):
            times[side].append(seconds(scheduler, sides[side]))
            time.sleep(0.02)
    ratios = [d / o for o, d in zip(times["ours"], times["dask"])]
    mib = sum(x.nbytes for x in (factor, source, target) if isinstance(x, da.Array)) / 2**20
    speed_up = statistics.median(ratios)
    return (f"| {label} | {scheduler.name} | {n:,} | {mib:.0f} | {len(target.chunks[0])} "
            f"| `{text}` | {statistics.median(times['ours']) * 1e3:.0f} "
            f"({spread(times['ours']):.0f}) | {statistics.median(times['dask']) * 1e3:.0f} "
            f"({spread(times['dask']):.0f}) | {speed_up:.2f} ({min(ratios):.2f}–"
            f"{max(ratios):.2f}) | {goal} | {'yes' if speed_up >= goal else 'NO'} "
            f"| {'yes' if equal else 'NO'} |"), equal


class FileArray:
    """A float64 array in a file, opened by whichever process reads or writes a block: a worker
    is sent the file's name, where a pickled np.memmap would carry all of its data along (and
    writes into it would land in the worker's copy)."""

    def __init__(self, path, shape):
        self.path, self.shape = path, shape
        self.dtype, self.ndim = np.dtype(np.float64), len(shape)

    def _open(self, mode):
        return np.memmap(self.path, self.dtype, mode, shape=self.shape)

    def __getitem__(self, index):
        return np.array(self._open("r")[index])

    def __setitem__(self, index, value):
        stored = self._open("r+")
        stored[index] = value
        stored.flush()


def write_files(folder, rows, slab):
    rng = np.random.default_rng(4)
    paths = {name: os.path.join(folder, name) for name in ("source", "target", "out")}
    for name, path in paths.items():
        stored = np.memmap(path, np.float64, "w+", shape=(rows, 4))
        if name != "out":
            for begin in range(0, rows, slab):
                stored[begin:begin + slab] = rng.standard_normal((min(slab, rows - begin), 4))
        stored.flush()
        del stored
    return paths


def stored_bits_equal(paths, rows, slab):
    """The output file against zynaxpy.axpy on the input files, slab by slab."""
    source, target, out = (np.memmap(paths[name], np.float64, "r", shape=(rows, 4))
                           for name in ("source", "target", "out"))
    for begin in range(0, rows, slab):
        part = slice(begin, begin + slab)
        expected = zynaxpy.axpy(F, np.array(source[part]), np.array(target[part]))
        if not np.array_equal(expected.view(np.uint64), out[part].view(np.uint64)):
            return False
    return True


def reset_peak_memory():
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")


def peak_memory():
    with open("/proc/self/status") as status:
        line = next(line for line in status if line.startswith("VmHWM:"))
    return int(line.split()[1]) * 1024


def anonymous_memory():
    with open("/proc/self/status") as status:
        line = next(line for line in status if line.startswith("RssAnon:"))
    return int(line.split()[1]) * 1024


@contextlib.contextmanager
def sampled_peak(into):
    """Samples this process's anonymous resident memory every 2 ms; the peak goes into into[0]."""
    done = threading.Event()

    def sample():
        while not done.wait(0.002):
            into[0] = max(into[0], anonymous_memory())

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        yield
    finally:
        done.set()
        sampler.join()


def out_of_core(folder, rounds, scale):
    """Vec3 files of 2 GiB each through four workers of 384 MiB, and through the threaded
    scheduler on np.memmap arrays themselves."""
    rows, chunk, workers, limit = (64 << 20) // scale, (512 << 10) // scale, 4, 384 << 20
    paths = write_files(folder, rows, chunk)
    array_mib = rows * 32 / 2**20
    lines, equal = [], True
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  memory_limit=limit, host="127.0.0.1",
                                  dashboard_address=":0") as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        client.run(importlib.import_module, "dask.array")
        times, peaks = [], []
        for _ in range(rounds):
            client.run(reset_peak_memory)
            result = zynaxpy.dask.axpy(
                F, da.from_array(FileArray(paths["source"], (rows, 4)), chunks=(chunk, 4)),
                da.from_array(FileArray(paths["target"], (rows, 4)), chunks=(chunk, 4)))
            start = time.perf_counter()
            client.compute(da.store(result, FileArray(paths["out"], (rows, 4)), lock=False,
                                    compute=False)).result()
            times.append(time.perf_counter() - start)
            peaks.append(max(client.run(peak_memory).values()))
        equal &= stored_bits_equal(paths, rows, chunk)
        lines.append(f"| cluster, {workers} workers, FileArray | {rows:,} | {array_mib:.0f} "
                     f"| {statistics.median(times):.2f} ({spread(times):.0f}) "
                     f"| {max(peaks) / 2**20:.0f} | {limit / 2**20:.0f} per worker "
                     f"({workers * limit / 2**20:.0f} in all) | {'yes' if equal else 'NO'} |")
    times, peak, before = [], [0], anonymous_memory()
    for _ in range(rounds):
        source, target = (np.memmap(paths[name], np.float64, "r", shape=(rows, 4))
                          for name in ("source", "target"))
        out = np.memmap(paths["out"], np.float64, "r+", shape=(rows, 4))
        out[:] = 0
        result = zynaxpy.dask.axpy(F, da.from_array(source, chunks=(chunk, 4)),
                                   da.from_array(target, chunks=(chunk, 4)))
        start = time.perf_counter()
        with sampled_peak(peak):
            da.store(result, out, lock=False, scheduler="threads", num_workers=workers)
            out.flush()
        times.append(time.perf_counter() - start)
        del source, target, out
    equal &= stored_bits_equal(paths, rows, chunk)
    lines.append(f"| threads, {workers} threads, np.memmap | {rows:,} | {array_mib:.0f} "
                 f"| {statistics.median(times):.2f} ({spread(times):.0f}) "
                 f"| {(peak[0] - before) / 2**20:.0f} (anonymous, added) | none "
                 f"| {'yes' if equal else 'NO'} |")
    return lines, equal


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7, help="alternating rounds per row")
    parser.add_argument("--workers", type=int, default=CORES,
                        help="worker processes of the cluster, one thread each (default: cores)")
    parser.add_argument("--output", help="also write the tables to this file")
    parser.add_argument("--scratch", default=tempfile.gettempdir(),
                        help="folder for the out-of-core files (6 GiB)")
    parser.add_argument("--quick", action="store_true",
                        help="sizes divided by 64 and two rounds, to check that it runs")
    options = parser.parse_args()
    scale, rounds = (64, 2) if options.quick else (1, options.rounds)

    lines = [f"{CORES} cores, load average {os.getloadavg()[0]:.1f} at the start; zynaxpy {getattr(zynaxpy, '__version__', '')}, Dask "
             f"{dask.__version__}, distributed {distributed.__version__}; {rounds} rounds; "
             f"cluster: {options.workers} worker processes of one thread; threaded scheduler: "
             f"{CORES} threads; zynaxpy.dask.axpy with threads=1 per task.", "",
             "| data | scheduler | n | MiB in | chunks | Dask's expression | ours ms (spread %) "
             "| Dask ms (spread %) | speed-up (lowest–highest) | goal | met | bits equal |",
             "|---|---|---:|---:|---:|---|---:|---:|---:|---:|---|---|"]
    print("\n".join(lines), flush=True)
    all_equal = True
    with distributed.LocalCluster(n_workers=options.workers, threads_per_worker=1,
                                  processes=True, host="127.0.0.1",
                                  dashboard_address=":0") as cluster, \
            distributed.Client(cluster, set_as_default=False) as client:
        client.run(importlib.import_module, "dask.array")
        for scheduler in (OnCluster(client), OnThreads()):
            for case in CASES:
                line, equal = measure(scheduler, case, rounds, scale)
                all_equal &= equal
                lines.append(line)
                print(line, flush=True)
    table = ["", "Out of core: a Vec3 source and target in files, t + 0.001 s stored into a "
             "third file.", "",
             "| run | n | MiB per file | seconds (spread %) | peak MiB per worker | limit "
             "| bits equal |", "|---|---:|---:|---:|---:|---|---|"]
    with tempfile.TemporaryDirectory(dir=options.scratch) as folder:
        rows, equal = out_of_core(folder, max(3, rounds // 2) if not options.quick else 2,
                                  scale)
    all_equal &= equal
    lines += table + rows
    print("\n".join(table + rows), flush=True)
    if options.output:
        with open(options.output, "w") as output:
            output.write("# zynaxpy.dask benchmark\n\n" + "\n".join(lines) + "\n")
    if not all_equal:
        raise SystemExit("some result's bits differ")


if __name__ == "__main__":
    main()
