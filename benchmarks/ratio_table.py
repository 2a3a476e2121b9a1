#!/usr/bin/env python3
"""Ratio-to-limit table of every kernel under each instruction-set cap of the test build.

Runs `zyn-run-isa-cap bench --json` (zyn-run's test twin, whose streaming limit takes the same
cap) against the test build of the plugin module --runs times per cap (ZYN_TEST_ISA_CAP) and
thread count, the caps taking turns, and prints one Markdown table per thread count: a row per
kernel and instruction set, a column per size, each cell the median over the runs of the
bench's ratio_to_limit (itself the median of --repeat timed batches over the streaming limit of
the same traffic in the capped vectors), with the lowest and highest run when there are
several. With --widest-limit, a second table gives each narrower set's rate over the limit
that the avx512 cap measured in the same round (the processor's widest vectors).
"""

import argparse
import json
import statistics
import os
import subprocess
import sys

CAPS = ["avx512", "avx2", "sse2", "plain"]
SIZES = [1024, 4096, 32768, 1 << 20, 1 << 24]


def size_name(n):
    for unit, scale in (("M", 1 << 20), ("K", 1 << 10)):
        if n % scale == 0:
            return f"{n // scale}{unit}"
    return str(n)


def cell_text(values):
    text = f"{statistics.median(values):.2f}"
    if len(values) > 1:
        text += f" ({min(values):.2f}-{max(values):.2f})"
    return text


def run_bench(args, cap, threads):
    command = [args.zyn_run, "--plugin", args.module, "bench", "--json",
               "--threads", str(threads), "--repeat", str(args.repeat),
               "--align", str(args.align)]
    for n in args.sizes:
        command += ["--n", str(n)]
    environment = dict(os.environ, ZYN_TEST_ISA_CAP=cap)
    result = subprocess.run(command, env=environment, check=True, capture_output=True, text=True)
    return [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]


def print_table(title, ratios, caps, sizes):
    kernels = list(dict.fromkeys(kernel for kernel, _, _ in ratios))
    print(f"\n{title}\n")
    print("| kernel | set | " + " | ".join(size_name(n) for n in sizes) + " |")
    print("|---|---|" + "---:|" * len(sizes))
    for kernel in kernels:
        for cap in caps:
            cells = [ratios.get((kernel, cap, n)) for n in sizes]
            text = ["-" if cell is None else cell_text(cell) for cell in cells]
            print(f"| {kernel} | {cap} | " + " | ".join(text) + " |")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zyn-run", required=True,
                        help="the zyn-run-isa-cap executable (zyn-run: an uncapped limit)")
    parser.add_argument("--module", required=True, help="the test build of the plugin module")
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--runs", type=int, default=1, help="zyn-run bench runs per cell")
    parser.add_argument("--align", type=int, default=64, choices=[16, 64])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 0],
                        help="thread counts (0: all cores)")
    parser.add_argument("--sizes", type=int, nargs="+", default=SIZES)
    parser.add_argument("--caps", nargs="+", default=CAPS, choices=CAPS)
    parser.add_argument("--widest-limit", action="store_true",
                        help="also the narrower sets over the avx512 cap's limit")
    args = parser.parse_args()
    if args.widest_limit and "avx512" not in args.caps:
        parser.error("--widest-limit needs the avx512 cap")

    for threads in args.threads:
        ratios = {}
        widest = {}
        for _ in range(args.runs):
            rows = {cap: run_bench(args, cap, threads) for cap in args.caps}
            for cap, cap_rows in rows.items():
                for row in cap_rows:
                    kernel = row["implementation"].split("/")[-1]
                    ratios.setdefault((kernel, cap, row["n"]), []).append(row["ratio_to_limit"])
            if args.widest_limit:
                limits = {(row["implementation"], row["n"]): row["limit_bytes_per_s"]
                          for row in rows["avx512"]}
                for cap in args.caps:
                    for row in rows[cap] if cap != "avx512" else []:
                        kernel = row["implementation"].split("/")[-1]
                        ratio = row["bytes_per_s"] / limits[(row["implementation"], row["n"])]
                        widest.setdefault((kernel, cap, row["n"]), []).append(ratio)
        label = "all threads" if threads == 0 else f"{threads} thread" + "s" * (threads > 1)
        runs = f", median of {args.runs} runs (lowest-highest)" if args.runs > 1 else ""
        title = f"{label}, --align {args.align}, --repeat {args.repeat}{runs}"
        print_table(title, ratios, args.caps, args.sizes)
        if args.widest_limit:
            narrower = [cap for cap in args.caps if cap != "avx512"]
            print_table(title + ", against the avx512 limit", widest, narrower, args.sizes)


if __name__ == "__main__":
    main()
