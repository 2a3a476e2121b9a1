#!/usr/bin/python3
"""Wall time of `zyn-run run` with and without syncing its outputs (--no-sync), for one large
output and for 1,500 small ones, in a folder of each file system given. The two ways run
interleaved, alternating which goes first; medians and spread over the repeats.

    benchmarks/output_sync_benchmark.py build/bin/zyn-run /dev/shm /tmp --repeat 9
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

import numpy as np

CASES = [("1 output of 8 MiB", 1, 1 << 20), ("1,500 outputs of 4 KiB", 1500, 512)]


def job_in(folder, outputs, elements):
    np.save(os.path.join(folder, "in.npy"), np.ones(elements))
    job = {"implementation": "REALn__REAL_REALn",
           "bind": {"factor": 1, "source": "@b0", "target": "@b0"}, "ranges": [],
           "data": {f"b{i}": {"format": "Real", "file": "in.npy"} for i in range(outputs)},
           "output": {f"b{i}": f"out{i}.npy" for i in range(outputs)}}
    path = os.path.join(folder, "job.json")
    with open(path, "w") as out:
        json.dump(job, out)
    return path


def seconds(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("zyn_run")
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--repeat", type=int, default=9)
    args = parser.parse_args()
    print("| file system | case | synced s | --no-sync s | cost of syncing |")
    print("|---|---|---|---|---|")
    for base in args.folders:
        for what, outputs, elements in CASES:
            with tempfile.TemporaryDirectory(dir=base) as folder:
                job = job_in(folder, outputs, elements)
                synced, unsynced = [], []
                for i in range(args.repeat):
                    runs = [(synced, []), (unsynced, ["--no-sync"])]
                    for times, flags in runs if i % 2 == 0 else reversed(runs):
                        times.append(seconds([args.zyn_run, "run", *flags, job]))
                s, u = statistics.median(synced), statistics.median(unsynced)
                print(f"| {base} | {what} | {s:.4f} ({min(synced):.4f}-{max(synced):.4f}) "
                      f"| {u:.4f} ({min(unsynced):.4f}-{max(unsynced):.4f}) | {s - u:+.4f} s |")


if __name__ == "__main__":
    main()
