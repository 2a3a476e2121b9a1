#!/usr/bin/env python3
"""zynaxpy against NumPy's own expressions on the same arrays: every implementation at sizes
in and out of cache, on one thread and on all threads, plus the cost of one call at 16, 1,000
and 100,000 elements through each way of calling (--calls-only for that table alone).

    PYTHONPATH=build/python /usr/bin/python3 benchmarks/python_benchmark.py [--rounds 9]

Times are medians of interleaved rounds (NumPy, one thread, all threads, then again), so that
noise from other work on the machine falls on all three alike; the spread column gives each
one's interquartile range over its median, in percent, to show how noisy the machine was. Each
row also checks that the kernel's result has the bits of NumPy's (any NaN matching any NaN).
"""

import argparse
import os
import statistics
import time
import timeit

import numpy as np

import zynaxpy

F, S, T = 0.001, "source", "target"


def reals(rng, n):
    return rng.standard_normal(n)


def vec3s(rng, n):
    return rng.standard_normal((n, 4))


# Per implementation: its arrays, and NumPy's expression of the same arithmetic.
def real_case(rng, n):
    return dict(factor=F, source=reals(rng, n), target=reals(rng, n))


def vec3_case(rng, n):
    return dict(factor=F, source=vec3s(rng, n), target=vec3s(rng, n))


def dot_case(rng, n):
    return dict(factor=[F, -F, 2 * F], source=vec3s(rng, n), target=vec3s(rng, n))


def per_element_case(rng, n):
    return dict(factor=rng.standard_normal(n) * F, source=vec3s(rng, n), target=vec3s(rng, n))


def matrix_case(rng, n):
    return dict(factor=rng.standard_normal((n, 3, 4)) * F, source=vec3s(rng, n),
                target=vec3s(rng, n))


def with_offsets(make, *names):
    def case(rng, n):
        bound = make(rng, n)
        bound.update({name: 0 for name in names})
        return bound
    return case


def numpy_real(b):
    b[T] += b["factor"] * b[S]


def numpy_vec3(b):
    b[T][:, :3] += b["factor"] * b[S][:, :3]


def numpy_dot(b):
    f, s = b["factor"], b[S]
    b[T][:, :3] += ((s[:, 0] * f[0] + s[:, 1] * f[1]) + s[:, 2] * f[2])[:, None]


def numpy_per_element(b):
    b[T][:, :3] += b["factor"][:, None] * b[S][:, :3]


def numpy_matrix(b):
    m, s = b["factor"], b[S]
    rows = (m[:, :, 0] * s[:, 0, None] + m[:, :, 1] * s[:, 1, None]) + m[:, :, 2] * s[:, 2, None]
    b[T][:, :3] += rows


CASES = [
    ("REALn__REAL_REALn", real_case, numpy_real, "t += f * s"),
    ("REAL3n_REAL_REAL3n", vec3_case, numpy_vec3, "t[:, :3] += f * s[:, :3]"),
    ("REAL3n_REAL3_REAL3n", dot_case, numpy_dot, "t[:, :3] += (s[:, :3] . f)[:, None]"),
    ("REAL3n_REAL_REAL3", per_element_case, numpy_per_element, "t[:, :3] += f[:, None] * s[:, :3]"),
    ("REALn_REAL_REALn_offset", with_offsets(real_case, "sourceOffset", "targetOffset"),
     numpy_real, "t += f * s"),
    ("REAL3n_REAL_REAL3n_offset", with_offsets(vec3_case, "sourceOffset", "targetOffset"),
     numpy_vec3, "t[:, :3] += f * s[:, :3]"),
    ("REAL3n_REALn_REAL3n_offset",
     with_offsets(per_element_case, "factorOffset", "sourceOffset", "targetOffset"),
     numpy_per_element, "t[:, :3] += f[:, None] * s[:, :3]"),
    ("REAL3n_3x3n_REAL3n", matrix_case, numpy_matrix, "t[:, :3] += M @ s[:, :3] (row sums)"),
]


def nbytes(bound):
    return sum(v.nbytes for v in bound.values() if isinstance(v, np.ndarray))


def same_bits(a, b):
    return bool(np.all((a.view(np.uint64) == b.view(np.uint64)) | (np.isnan(a) & np.isnan(b))))


def bits_equal(name, make, numpy_expression, rng, n):
    bound = make(rng, n)
    expected = dict(bound, target=bound[T].copy())
    numpy_expression(expected)
    zynaxpy.run(name, threads=0, **bound)
    return same_bits(bound[T], expected[T])


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def measure(name, make, numpy_expression, rng, n, rounds):
    bound = make(rng, n)
    kernel = zynaxpy.Kernel(name, **bound)
    variants = {
        "numpy": lambda: numpy_expression(bound),
        "one": lambda: kernel.run(threads=1),
        "all": lambda: kernel.run(threads=0),
    }
    times = {key: [] for key in variants}
    for call in variants.values():
        call()  # first touch and warm-up
    for _ in range(rounds):
        for key, call in variants.items():
            times[key].append(seconds(call))
    medians = {key: statistics.median(values) for key, values in times.items()}
    return nbytes(bound), medians, {key: spread(values) for key, values in times.items()}


def spread(values):
    """The interquartile range of values over their median, in percent."""
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return 100 * (high - low) / statistics.median(values)


# Elements per call in the per-call table, and calls per timed batch at each size.
CALL_SIZES = {16: 20000, 1000: 4000, 100_000: 100}
# Per-call goals at 16 elements, in microseconds.
CALL_GOALS = {"zynaxpy.axpy(f, s, t)": 1.0, "k.run()": 0.3,
              "zynaxpy.run(name, factor=f, source=s, target=t)": 1.2}
# Per-call goals at 16 elements as ratios: (form, the form it is compared with, bound).
RATIO_GOALS = [
    ("zynaxpy.axpy(f, s, t, threads=1)", "zynaxpy.axpy(f, s, t)", 1.15),
    ("k.run(threads=1)", "k.run()", 1.25),
    ("zynaxpy.axpy(f, s, t)", "NumPy", 0.4),
]


def call_forms(rng, n):
    """(form, kind, statement, setup, names) for every way of calling at n elements, Real and
    Vec3 alike. Each statement is timed as written (timeit compiles it into its loop), so that
    a call with keywords pays for nothing a call without them does not."""
    forms = []
    for kind, name, make, numpy_statement in (
            ("Real", "REALn__REAL_REALn", real_case, "t += f * s"),
            ("Vec3", "REAL3n_REAL_REAL3n", vec3_case, "t[:, :3] += f * s[:, :3]")):
        bound = make(rng, n)
        names = {"zynaxpy": zynaxpy, "name": name, "f": F, "s": bound[S], "target": bound[T],
                 "t": bound[T], "k": zynaxpy.Kernel(name, **bound)}
        forms.append(("NumPy", kind, numpy_statement, "t = target", names))
        for statement in ("zynaxpy.axpy(f, s, t)", "zynaxpy.axpy(f, s, t, threads=1)",
                          "k.run()", "k.run(threads=1)",
                          "zynaxpy.run(name, factor=f, source=s, target=t)",
                          "zynaxpy.run(name, factor=f, source=s, target=t, threads=1)"):
            forms.append((statement, kind, statement, "pass", names))
    return forms


def call_cost(scale, rounds):
    """Median microseconds per call and spread, by (n, form, kind): batches of calls, the forms
    interleaved round by round so that noise falls on all alike."""
    rng = np.random.default_rng(1)
    results = {}
    for n, calls in CALL_SIZES.items():
        calls = max(1, calls // scale)
        forms = [(form, kind, timeit.Timer(statement, setup, globals=names))
                 for form, kind, statement, setup, names in call_forms(rng, n)]
        samples = {(form, kind): [] for form, kind, _ in forms}
        for form, kind, timer in forms:
            timer.timeit(1)
        for _ in range(rounds):
            for form, kind, timer in forms:
                samples[(form, kind)].append(timer.timeit(calls) / calls * 1e6)
        for key, values in samples.items():
            results[(n,) + key] = (statistics.median(values), spread(values))
    return results


def call_table(results):
    """The per-call table in Markdown, each time beside NumPy's for the same kind and size."""
    lines = ["| n | call | Real us | Real / NumPy | Vec3 us | Vec3 / NumPy | spread % Real/Vec3 |",
             "|---:|---|---:|---:|---:|---:|---:|"]
    forms = dict.fromkeys(form for _, form, _ in results)
    for n in CALL_SIZES:
        for form in forms:
            real, vec3 = results[(n, form, "Real")], results[(n, form, "Vec3")]
            numpy_real_time = results[(n, "NumPy", "Real")][0]
            numpy_vec3_time = results[(n, "NumPy", "Vec3")][0]
            label = {"NumPy": "NumPy `t += f * s` / `t[:, :3] += f * s[:, :3]`"}.get(form,
                                                                                    f"`{form}`")
            lines.append(f"| {n} | {label} | {real[0]:.2f} | {real[0] / numpy_real_time:.2f} "
                         f"| {vec3[0]:.2f} | {vec3[0] / numpy_vec3_time:.2f} "
                         f"| {real[1]:.0f}/{vec3[1]:.0f} |")
    lines += ["", "| goal at 16 elements | bound us | Real us | Vec3 us | |",
              "|---|---:|---:|---:|---|"]
    for form, bound in CALL_GOALS.items():
        real, vec3 = results[(16, form, "Real")][0], results[(16, form, "Vec3")][0]
        met = "met" if max(real, vec3) <= bound else "missed"
        lines.append(f"| `{form}` | {bound:.1f} | {real:.2f} | {vec3:.2f} | {met} |")
    lines += ["", "| ratio goal at 16 elements | bound | Real | Vec3 | |", "|---|---:|---:|---:|---|"]
    for form, base, bound in RATIO_GOALS:
        ratios = [results[(16, form, kind)][0] / results[(16, base, kind)][0]
                  for kind in ("Real", "Vec3")]
        met = "met" if max(ratios) <= bound else "missed"
        base_text = "NumPy's" if base == "NumPy" else f"`{base}`"
        lines.append(f"| `{form}` / {base_text} | {bound:.2f} | {ratios[0]:.2f} "
                     f"| {ratios[1]:.2f} | {met} |")
    return "\n".join(lines)


CALLS_HEADER = """# zynaxpy per call

Made by `benchmarks/python_benchmark.py --calls-only --calls-output benchmarks/results/python.md`
on {processor} (cpu family {family}), {load}.
Median microseconds per call over {rounds} interleaved batches, on {cores} cores; each call is
timed as written (timeit compiles the statement into its loop), without threads= it runs with
the default ({threads} threads at most: 100,000 Reals split into parts of {minimum_part:,} or
more; NumPy runs on one). `Real` is 1-D float64, `Vec3` (n, 4) float64; a ratio below 1 means
zynaxpy's call costs less than NumPy's expression on the same arrays.

"""


def cpu_fact(name):
    """A field of /proc/cpuinfo for the first processor, or "?"."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    except OSError:
        pass
    return "?"


def load_text():
    """How busy the machine was when the table was made."""
    one, five, _ = os.getloadavg()
    return f"load average {one:.1f} (5 min {five:.1f}) on a machine that others share"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=9, help="interleaved rounds per row")
    parser.add_argument("--quick", action="store_true",
                        help="small sizes and few rounds, to check that the benchmark runs")
    parser.add_argument("--calls-only", action="store_true",
                        help="only the per-call table (16, 1000 and 100000 elements)")
    parser.add_argument("--calls-output", metavar="PATH",
                        help="also write the per-call table, in Markdown, to PATH")
    options = parser.parse_args()
    rng = np.random.default_rng(20261224)
    # Elements per array: in L1/L2, in L3 (32 MiB here), and out of cache (64 MiB per Real
    # array, 64 MiB per Vec3 array).
    sizes = {"real": [4096, 131072, 8 << 20], "vec3": [1024, 32768, 2 << 20]}
    rounds, scale = options.rounds, 1
    if options.quick:
        sizes, rounds, scale = {"real": [1000, 50000], "vec3": [300, 40000]}, 2, 100
    if options.calls_only:
        sizes = {"real": [], "vec3": []}

    print(f"cores {os.cpu_count()}, rounds {rounds}, medians; speed-up = NumPy time / kernel time")
    print()
    print("| implementation | NumPy expression | n | MiB | NumPy ms | 1 thread ms (x) "
          "| all threads ms (x) | spread % NumPy/1/all | bits equal |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---|")
    all_equal = True
    out_of_cache = {"one": [], "all": []}
    for name, make, numpy_expression, text in CASES:
        kind = "real" if name.startswith("REALn") else "vec3"
        for n in sizes[kind]:
            equal = bits_equal(name, make, numpy_expression, rng, min(n, 100_000))
            all_equal &= equal
            size, t, noise = measure(name, make, numpy_expression, rng, n, rounds)
            if n == sizes[kind][-1]:
                for key, speed_ups in out_of_cache.items():
                    speed_ups.append((t["numpy"] / t[key], name))
            print(f"| {name} | `{text}` | {n} | {size / 2**20:.1f} | {t['numpy'] * 1e3:.3f} "
                  f"| {t['one'] * 1e3:.3f} ({t['numpy'] / t['one']:.1f}) "
                  f"| {t['all'] * 1e3:.3f} ({t['numpy'] / t['all']:.1f}) "
                  f"| {noise['numpy']:.0f}/{noise['one']:.0f}/{noise['all']:.0f} "
                  f"| {'yes' if equal else 'NO'} |",
                  flush=True)
    print()
    for key, label in (("one", "1 thread"), ("all", "all threads")):
        if out_of_cache[key]:
            lowest, name = min(out_of_cache[key])
            print(f"Largest size, {label}: lowest speed-up {lowest:.1f}x ({name})")
    print()
    table = call_table(call_cost(scale, max(rounds, 3)))
    print(table)
    if options.calls_output:
        with open(options.calls_output, "w", encoding="utf-8") as output:
            header = CALLS_HEADER.format(processor=cpu_fact("model name"),
                                         family=cpu_fact("cpu family"),
                                         load=load_text(), cores=os.cpu_count(),
                                         rounds=max(rounds, 3),
                                         threads=zynaxpy.get_num_threads(),
                                         minimum_part=zynaxpy.minimum_part)
            output.write(header + table + "\n")
    if not all_equal:
        raise SystemExit("some kernel's bits differ from NumPy's")


if __name__ == "__main__":
    main()
