#!/usr/bin/env python3
"""zynaxpy.dask.axpy against Dask's own expressions of the same arithmetic, on the threaded
scheduler, on a LocalCluster of worker processes and on a cluster started from the command line
(--scheduler-file), then out of core over files larger than the workers' memory (--out-of-core).

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/dask_benchmark.py \
        [--rounds 5] [--scheduler-file scheduler.json] [--output benchmarks/results/dask.md]

Both sides run over the same persisted input arrays in the same chunks, in two forms: the
result summed (`.sum()` computed, which Dask fuses with the step before it) and the result
persisted. Each time covers building the graph and computing every block. Rounds rotate
which side goes first, each timed run right after an untimed one of the same side, with a pause
between sides; times are medians, spreads interquartile ranges over the median in percent, and the speed-up is the median of the
per-round ratios of Dask's time to ours, with its lowest and highest. Every row checks that
both sides' results have the same bits. Dask's `t + s` runs in the same rounds as a floor: one
pass that reads source and target and writes one result, the least memory the work can move
(a matrix factor's bytes aside), so Dask's time over the floor's bounds the speed-up any
blockwise form can reach. The out-of-core case stores the result into a file and
reports each worker's peak resident memory (VmHWM, file pages included, as Dask's memory limit
counts them) against its limit.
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


# (label, arrays, Dask's expression, its text, speed-up goal)
CASES = [
    ("Real", real_arrays, real_peer, "t + f*s", 1.2),
    ("Vec3", vec3_arrays, vec3_peer, "concatenate([t[:, :3] + f*s[:, :3], t[:, 3:]], axis=1)",
     3.0),
    ("Matrix3x3", matrix_arrays, matrix_peer,
     "concatenate([t[:, :3] + row sums of m and s, t[:, 3:]], axis=1)", 3.0),
]
# Elements per kind, and chunks, on the threaded scheduler and on a cluster.
THREADED_SIZES = {"Real": 32 << 20, "Vec3": 8 << 20, "Matrix3x3": 2 << 20}
CLUSTER_SIZES = {"Real": 16 << 20, "Vec3": 4 << 20, "Matrix3x3": 1 << 20}
CLUSTER_CHUNKS = 16


class OnCluster:
    def __init__(self, client, name):
        self.client, self.name = client, name

    def placed(self):
        """Inputs made in this context keep the blocks of one row chunk on one worker, as
        arrays read or made chunk by chunk in the same place do: otherwise every run would
        first move blocks between workers, on both sides alike."""
        workers = sorted(self.client.scheduler_info()["workers"])
        return dask.annotate(workers=lambda key: [workers[key[1] % len(workers)]],
                             allow_other_workers=False)

    def persist(self, *arrays):
        persisted = self.client.persist(list(arrays), optimize_graph=False)
        with self.client.as_current():
            distributed.wait(persisted)
        return persisted

    def compute(self, array):
        return self.client.compute(array).result()


class OnThreads:
    name = "threads"

    def placed(self):
        return contextlib.nullcontext()

    def persist(self, *arrays):
        return list(dask.persist(*arrays, scheduler="threads", num_workers=CORES))

    def compute(self, array):
        return array.compute(scheduler="threads", num_workers=CORES)


def same_bits(a, b):
    """A Dask boolean: a and b hold the same doubles bit for bit, any NaN matching any NaN."""
    return da.all((a.view(np.uint64) == b.view(np.uint64)) | (da.isnan(a) & da.isnan(b)))


def seconds(scheduler, form, make):
    start = time.perf_counter()
    if form == "sum":
        scheduler.compute(make().sum())
    else:
        result = scheduler.persist(make())
        del result
    return time.perf_counter() - start


def spread(values):
    """The interquartile range of values over their median, in percent."""
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return 100 * (high - low) / statistics.median(values)


def measure(scheduler, case, n, chunks, rounds):
    label, arrays, peer, text, goal = case
    with scheduler.placed():
        factor, source, target = arrays(n, -(-n // chunks))
    inputs = scheduler.persist(*(x for x in (factor, source, target) if isinstance(x, da.Array)))
    if isinstance(factor, da.Array):
        factor, source, target = inputs
    else:
        source, target = inputs
    sides = {"ours": lambda: zynaxpy.dask.axpy(factor, source, target),
             "dask": lambda: peer(factor, source, target),
             "floor": lambda: target + source}
    equal = bool(scheduler.compute(same_bits(sides["ours"](), sides["dask"]())))
    mib = sum(x.nbytes for x in (factor, source, target) if isinstance(x, da.Array)) / 2**20
    lines = []
    for form in ("sum", "persist"):
        times = {side: [] for side in sides}
        for round_ in range(rounds):
            shift = round_ % len(sides)
            for side in (list(sides)[shift:] + list(sides)[:shift]):
                # The first run after the other side's pays for the switch (tens of ms on a
                # cluster, on both sides alike): each timed run follows a warm-up of its own.
                seconds(scheduler, form, sides[side])
                times[side].append(seconds(scheduler, form, sides[side]))
                time.sleep(0.02)
        ratios = [d / o for o, d in zip(times["ours"], times["dask"])]
        speed_up = statistics.median(ratios)
        bound = statistics.median([d / f for f, d in zip(times["floor"], times["dask"])])
        lines.append(
            f"| {label} | {scheduler.name} | `.{form}()` | {n:,} | {mib:.0f} "
            f"| {len(target.chunks[0])} | `{text}` | {statistics.median(times['ours']) * 1e3:.0f} "
            f"({spread(times['ours']):.0f}) | {statistics.median(times['dask']) * 1e3:.0f} "
            f"({spread(times['dask']):.0f}) | {speed_up:.2f} ({min(ratios):.2f}–"
            f"{max(ratios):.2f}) | {statistics.median(times['floor']) * 1e3:.0f} | {bound:.2f} "
            f"| {goal} | {'yes' if speed_up >= goal else 'NO'} "
            f"| {'yes' if equal else 'NO'} |")
    del inputs, factor, source, target
    return lines, equal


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


def measure_all(scheduler, sizes, chunks, rounds, scale, lines):
    equal = True
    for case in CASES:
        rows, same = measure(scheduler, case, sizes[case[0]] // scale, chunks, rounds)
        equal &= same
        lines += rows
        print("\n".join(rows), flush=True)
    return equal


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5, help="alternating rounds per row")
    parser.add_argument("--workers", type=int, default=4,
                        help="worker processes of the LocalCluster, one thread each")
    parser.add_argument("--scheduler-file",
                        help="also measure on the cluster whose scheduler wrote this file")
    parser.add_argument("--output", help="also write the tables to this file")
    parser.add_argument("--skip", nargs="*", default=[], choices=["threads", "LocalCluster"],
                        help="schedulers not to measure")
    parser.add_argument("--out-of-core", action="store_true",
                        help="also the out-of-core case (6 GiB of files in --scratch)")
    parser.add_argument("--scratch", default=tempfile.gettempdir(),
                        help="folder for the out-of-core files")
    parser.add_argument("--quick", action="store_true",
                        help="sizes divided by 64 and two rounds, to check that it runs")
    options = parser.parse_args()
    scale, rounds = (64, 2) if options.quick else (1, options.rounds)

    lines = [f"{CORES} cores, load average {os.getloadavg()[0]:.1f} at the start; zynaxpy "
             f"{getattr(zynaxpy, '__version__', '')}, Dask {dask.__version__}, distributed "
             f"{distributed.__version__}; {rounds} rounds after a warm-up; threaded scheduler: "
             f"{CORES} threads, {2 * CORES} chunks; LocalCluster: {options.workers} worker "
             f"processes of one thread, {CLUSTER_CHUNKS} chunks; zynaxpy.dask.axpy with "
             f"threads=1 per task.", "",
             "| data | scheduler | form | n | MiB in | chunks | Dask's expression "
             "| ours ms (spread %) | Dask ms (spread %) | speed-up (lowest–highest) "
             "| `t + s` ms | Dask / `t + s` | goal | met | bits equal |",
             "|---|---|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---|---|"]
    print("\n".join(lines), flush=True)
    all_equal = True
    if "threads" not in options.skip:
        all_equal &= measure_all(OnThreads(), THREADED_SIZES, 2 * CORES, rounds, scale, lines)
    if "LocalCluster" not in options.skip:
        with distributed.LocalCluster(n_workers=options.workers, threads_per_worker=1,
                                      processes=True, host="127.0.0.1",
                                      dashboard_address=":0") as cluster, \
                distributed.Client(cluster, set_as_default=False) as client:
            client.run(importlib.import_module, "dask.array")
            all_equal &= measure_all(OnCluster(client, "LocalCluster"), CLUSTER_SIZES,
                                     CLUSTER_CHUNKS, rounds, scale, lines)
    if options.scheduler_file:
        with distributed.Client(scheduler_file=options.scheduler_file,
                                set_as_default=False) as client:
            client.run(importlib.import_module, "dask.array")
            workers = len(client.scheduler_info()["workers"])
            all_equal &= measure_all(OnCluster(client, f"CLI cluster ({workers} workers)"),
                                     CLUSTER_SIZES, CLUSTER_CHUNKS, rounds, scale, lines)
    if options.out_of_core:
        table = ["", "Out of core: a Vec3 source and target in files, t + 0.001 s stored into "
                 "a third file.", "",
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
