#!/usr/bin/env python3
"""zynaxpy.axpy(f, s, t, out=o) against NumPy's out-of-place expressions on the same arrays:
Real against `t + f*s`, Vec3 against `o = t.copy(); o[:, :3] += f*s[:, :3]`, at 1K, 1M and 16M
elements, on one thread and on all, with a fresh `out=np.empty_like(t)` in every call (NumPy
allocates its result too) and with one out reused. NumPy's `t + s` is timed alongside: one pass
that reads the same two arrays and writes one fresh result, the least memory any form of the
work moves, so "x NumPy" of `t + s` bounds what the blocked copy and kernel can reach.

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/out_benchmark.py [--rounds 15]
        [--threads 1 0] [--output benchmarks/results/out.md]

Every form is timed in batches lasting milliseconds, the forms interleaved round by round in a
rotating order so that noise from other work on the machine falls on all alike; speed-ups are
the medians of each round's NumPy time over the form's time, with the lowest and highest. Each
row checks that out has the bits of NumPy's result (any NaN matching any NaN).
"""

import argparse
import os
import statistics
import time

import numpy as np

import zynaxpy

F = 0.001
# Calls per timed batch, by elements: each batch lasts a few milliseconds at least.
SIZES = {1000: 2000, 1_000_000: 10, 16_000_000: 1}
# Speed-up goals on one thread with a fresh out, by (kind, elements).
GOALS = {("Real", 1_000_000): 1.25, ("Real", 16_000_000): 1.3, ("Vec3", 1_000_000): 3.0}


def numpy_real(f, s, t):
    return t + f * s


def numpy_vec3(f, s, t):
    o = t.copy()
    o[:, :3] += f * s[:, :3]
    return o


KINDS = {
    "Real": (lambda rng, n: rng.standard_normal(n), numpy_real, "`t + f*s`"),
    "Vec3": (lambda rng, n: rng.standard_normal((n, 4)), numpy_vec3,
             "`o = t.copy(); o[:, :3] += f*s[:, :3]`"),
}


def same_bits(a, b):
    return bool(np.all((a.view(np.uint64) == b.view(np.uint64)) | (np.isnan(a) & np.isnan(b))))


def forms(expression, s, t, threads):
    reused = np.empty_like(t)
    return {
        "numpy": lambda: expression(F, s, t),
        "sum": lambda: t + s,
        "fresh": lambda: zynaxpy.axpy(F, s, t, out=np.empty_like(t), threads=threads),
        "reused": lambda: zynaxpy.axpy(F, s, t, out=reused, threads=threads),
    }


def batch_seconds(call, calls):
    start = time.perf_counter()
    for _ in range(calls):
        call()
    return (time.perf_counter() - start) / calls


def measure(expression, s, t, threads, calls, rounds):
    """Per form: median seconds per call, spread %, and the per-round speed-ups over NumPy."""
    calls_of = forms(expression, s, t, threads)
    for call in calls_of.values():
        call()  # first touch and warm-up
    keys = list(calls_of)
    samples = {key: [] for key in keys}
    for round_number in range(rounds):
        shift = round_number % len(keys)
        for key in keys[shift:] + keys[:shift]:
            # Idle workers of a threaded run spin for a while after it: let them settle.
            time.sleep(0.005 if threads != 1 else 0)
            samples[key].append(batch_seconds(calls_of[key], calls))
    result = {}
    for key, values in samples.items():
        ratios = [n / v for n, v in zip(samples["numpy"], values)]
        result[key] = (statistics.median(values), spread(values), statistics.median(ratios),
                       min(ratios), max(ratios))
    return result


def spread(values):
    """The interquartile range of values over their median, in percent."""
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return 100 * (high - low) / statistics.median(values)


def bits_equal(expression, s, t):
    return same_bits(zynaxpy.axpy(F, s, t, out=np.empty_like(t)), expression(F, s, t))


def time_text(seconds):
    return f"{seconds * 1e6:.1f} us" if seconds < 1e-3 else f"{seconds * 1e3:.2f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=15, help="interleaved rounds per row")
    parser.add_argument("--quick", action="store_true",
                        help="small sizes and few rounds, to check that the benchmark runs")
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 0],
                        help="thread counts to run, 0 for all (default: 1 0)")
    parser.add_argument("--output", metavar="PATH", help="also write the table to PATH")
    options = parser.parse_args()
    sizes, rounds = SIZES, options.rounds
    if options.quick:
        sizes, rounds = {1000: 20, 100_000: 2}, 3
    load = os.getloadavg()[0]
    rng = np.random.default_rng(20261231)
    cores = len(os.sched_getaffinity(0))
    lines = ["| kind | n | threads | NumPy | fresh out | x NumPy (low–high) | reused out "
             "| x NumPy (low–high) | NumPy `t + s` x NumPy | spread % NumPy/fresh/reused "
             "| goal (fresh, 1 thread) | bits equal |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|"]
    all_equal = True
    for kind, (make, expression, _) in KINDS.items():
        for n, calls in sizes.items():
            s, t = make(rng, n), make(rng, n)
            equal = bits_equal(expression, s, t)
            all_equal &= equal
            for threads in options.threads:
                r = measure(expression, s, t, threads, calls, rounds)
                goal = GOALS.get((kind, n)) if threads == 1 else None
                goal_text = "" if goal is None else (
                    f"{goal} {'met' if r['fresh'][2] >= goal else 'NOT met'}")
                lines.append(
                    f"| {kind} | {n:,} | {threads or f'all ({cores})'} "
                    f"| {time_text(r['numpy'][0])} "
                    f"| {time_text(r['fresh'][0])} "
                    f"| {r['fresh'][2]:.2f} ({r['fresh'][3]:.2f}–{r['fresh'][4]:.2f}) "
                    f"| {time_text(r['reused'][0])} "
                    f"| {r['reused'][2]:.2f} ({r['reused'][3]:.2f}–{r['reused'][4]:.2f}) "
                    f"| {r['sum'][2]:.2f} "
                    f"| {r['numpy'][1]:.0f}/{r['fresh'][1]:.0f}/{r['reused'][1]:.0f} "
                    f"| {goal_text} | {'yes' if equal else 'NO'} |")
                print(lines[-1], flush=True)
    header = (f"{cores} cores, load average {load:.1f} at the start; {rounds} "
              "interleaved rounds; NumPy: "
              + "; ".join(f"{kind} {text}" for kind, (_, _, text) in KINDS.items())
              + "; ours: `zynaxpy.axpy(f, s, t, out=o, threads=...)`\n")
    if options.output:
        with open(options.output, "w", encoding="utf-8") as output:
            output.write(header + "\n" + "\n".join(lines) + "\n")
    if not all_equal:
        raise SystemExit("out's bits differ from NumPy's")


if __name__ == "__main__":
    main()
