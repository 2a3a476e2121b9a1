"""Turns the JSON output of axpy_benchmark (medians of interleaved repetitions) into the report:
a markdown table of ratios, ours / BLAS, ours / Eigen and ours / limit loop, per implementation,
size and thread count, and a gnuplot script that plots bytes per second against n.

Usage: report.py BENCHMARK_JSON MARKDOWN_OUT GNUPLOT_OUT PNG_NAME
"""

import json
import sys

GIGA = 1e9
PEER_TITLES = {"blas": "BLAS", "eigen": "Eigen", "limit": "limit"}


def load(path):
    with open(path) as f:
        return json.load(f)


def medians(document):
    """{(name, n, threads): median bytes per second} and {(name, n, threads): storage bytes}."""
    rates, storage = {}, {}
    for run in document["benchmarks"]:
        if run.get("aggregate_name", "median") != "median":
            continue
        name = run["run_name"].split("/n:")[0]
        fields = dict(part.split(":", 1) for part in run["run_name"].split("/")[1:] if ":" in part)
        if "n" not in fields:
            continue  # no data moved: the handoff cases
        key = (name, int(fields["n"]), int(fields["threads"]))
        rates[key] = run["bytes_per_second"]
        storage[key] = run["storage_bytes"]
    return rates, storage


def variation_text(document):
    """The median and the largest coefficient of variation of the time over the repetitions of
    a case, and the case with the largest, as text."""
    cvs = sorted((run["real_time"], run["run_name"].replace("/real_time", ""))
                 for run in document["benchmarks"] if run.get("aggregate_name") == "cv")
    if not cvs:
        return "not recorded"
    return "%.0f%% for the median case and %.0f%% at most (`%s`)" % (
        100 * cvs[len(cvs) // 2][0], 100 * cvs[-1][0], cvs[-1][1])


def cache_levels(context):
    """[(label, bytes)] for the data and unified caches, smallest first."""
    caches = [c for c in context.get("caches", []) if c["type"] != "Instruction"]
    return [("L%d" % c["level"], c["size"]) for c in sorted(caches, key=lambda c: c["level"])]


def level_of(storage, levels):
    for label, size in levels:
        if storage <= size:
            return label
    return "memory"


def size_text(count):
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if count >= scale:
            return "%.3g %s" % (count / scale, unit)
    return "%d B" % count


def ratio_text(ours, peer):
    return "%.2f" % (ours / peer) if ours and peer else "—"


def rate_text(rate):
    return "%.1f" % (rate / GIGA) if rate else "—"


def implementation_rows(name, peers, rates, storage, levels):
    rows = []
    for (run, n, threads) in sorted(k for k in rates if k[0] == name):
        ours = rates[(run, n, threads)]
        blas = rates.get((peers["blas"], n, threads)) if peers["blas"] else None
        eigen = rates.get((peers["eigen"], n, threads))
        limit = rates.get((peers["limit"], n, threads))
        bytes_ = storage[(run, n, threads)]
        rows.append((n, "%s (%s)" % (size_text(bytes_), level_of(bytes_, levels)), threads,
                     rate_text(ours), ratio_text(ours, blas), ratio_text(ours, eigen),
                     ratio_text(ours, limit), rate_text(blas), rate_text(eigen), rate_text(limit)))
    return rows


def worst(name, peer, rates, threads):
    """The smallest ratio of name to peer over the sizes run with threads, as text."""
    ratios = [rates[k] / rates[(peer, k[1], k[2])] for k in rates
              if k[0] == name and k[2] == threads and (peer, k[1], k[2]) in rates]
    return ("%.2f" % min(ratios)) if ratios else "—"


def summary_columns(threads):
    """(peer key, threads) for each column of the summary: Eigen with one thread only."""
    return ([("blas", t) for t in threads] + [("eigen", 1)] + [("limit", t) for t in threads])


# Offset implementations and their whole-array twins.
OFFSET_TWINS = {
    "REALn_REAL_REALn_offset": "REALn__REAL_REALn",
    "REAL3n_REAL_REAL3n_offset": "REAL3n_REAL_REAL3n",
    "REAL3n_REALn_REAL3n_offset": "REAL3n_REAL_REAL3",
}
GOAL_SIZES = (1 << 10, 64 << 20)
SMALL_SIZES = (1 << 10, 4 << 10)


def lowest(pairs):
    """(ratio, where) of the smallest ratio among pairs of (ours, peer, where), or None."""
    found = [(ours / peer, where) for ours, peer, where in pairs if ours and peer]
    return min(found) if found else None


def where_text(name, n, threads):
    return "`%s` n=%d, %d thread%s" % (name, n, threads, "" if threads == 1 else "s")


def goals(document, rates, storage, levels):
    """Rows (goal, bound, worst ratio, where, met) of the speed goals, each judged on its worst
    cell."""
    context = document["context"]
    peers = json.loads(context["peers"])
    threads = sorted({k[2] for k in rates})
    all_threads = threads[-1]
    l1 = levels[0][1] if levels else 0
    rows = []

    def add(goal, bound, found, above=True):
        if found is None:
            rows.append((goal, "%.2f" % bound, "—", "not measured", "—"))
            return
        ratio, where = found
        met = ratio >= bound if above else ratio <= bound
        rows.append((goal, ("≥ %.2f" if above else "≤ %.2f") % bound, "%.2f" % ratio, where,
                     "met" if met else "missed"))

    real = "REALn__REAL_REALn"
    for t in threads:
        add("`%s` / BLAS, 1K–64M, %d thread%s" % (real, t, "" if t == 1 else "s"), 1.0,
            lowest((rate, rates.get(("cblas_daxpy", n, tt)), where_text(real, n, tt))
                   for (name, n, tt), rate in rates.items()
                   if name == real and tt == t and GOAL_SIZES[0] <= n <= GOAL_SIZES[1]))
    if "avx512f" in context.get("vector_extensions", ""):
        add("`%s` / BLAS, 1K–4K, AVX-512, any threads" % real, 1.3,
            lowest((rate, rates.get(("cblas_daxpy", n, tt)), where_text(real, n, tt))
                   for (name, n, tt), rate in rates.items()
                   if name == real and SMALL_SIZES[0] <= n <= SMALL_SIZES[1]))
    for t in sorted({1, all_threads}):
        add("every implementation / limit, past L1, %d thread%s" % (t, "" if t == 1 else "s"),
            0.9, lowest((rate, rates.get((peers[name]["limit"], n, tt)), where_text(name, n, tt))
                        for (name, n, tt), rate in rates.items()
                        if name in peers and tt == t and storage[(name, n, tt)] > l1))
    add("Vec3 and matrix implementations / Eigen, 1 thread", 1.0,
        lowest((rate, rates.get((peers[name]["eigen"], n, tt)), where_text(name, n, tt))
               for (name, n, tt), rate in rates.items()
               if name in peers and name.startswith("REAL3n") and tt == 1))
    add("every implementation, %d threads / 1 thread" % all_threads, 1.0,
        lowest((rate, rates.get((name, n, 1)), where_text(name, n, tt))
               for (name, n, tt), rate in rates.items() if name in peers and tt == all_threads))
    runs = [(rates.get(("range_call/callback", n, 1)), rate, "n=%d" % n)
            for (name, n, _), rate in rates.items() if name == "range_call/runRange"]
    add("16-element `runRange` time / its callback's work done directly", 2.0,
        max(((cb / rr, where) for cb, rr, where in runs if cb and rr), default=None),
        above=False)
    add("offset implementations with zero offsets / whole-array twin", 0.95,
        lowest((rate, rates.get((OFFSET_TWINS[name], n, tt)), where_text(name, n, tt))
               for (name, n, tt), rate in rates.items() if name in OFFSET_TWINS))
    return rows


def markdown(document, png_name):
    context = document["context"]
    peers = json.loads(context["peers"])
    rates, storage = medians(document)
    levels = cache_levels(context)
    threads = sorted({k[2] for k in rates})
    lines = [
        "# Benchmark report",
        "",
        "Made by `bash scripts/benchmark-report.sh` on %s." % context["date"],
        "",
        "- Processor: %s, %d logical CPUs, vector extensions: %s." %
        (context["processor"], context["num_cpus"], context["vector_extensions"]),
        "- Caches: %s." % ", ".join("%s %s" % (label, size_text(size)) for label, size in levels),
        "- BLAS: %s." % context["blas"],
        "- Eigen: %s." % context["eigen"],
        "- Each figure is the median of %d repetitions of one case, run in random order among "
        "all cases; the spread between repetitions (coefficient of variation of the time) was "
        "%s." % (document["benchmarks"][0].get("repetitions", 1), variation_text(document)),
        "",
        "Our kernels run over [0, n) through the host's `runDomain` with the thread count shown, "
        "as users run them; so does the limit loop, a plain loop over the same bytes in the "
        "widest vectors the processor has. `cblas_daxpy` runs with the BLAS set to the same "
        "number of threads. Eigen runs these operations on the calling thread only, so it is "
        "measured with one thread. Offset kernels run with every offset 0. Bytes count every "
        "array read once and the target written once, whole padded elements.",
        "",
        "Peers must not slow each other: after a case on several threads the program waits "
        "10 ms, untimed, so that our idle workers (which poll for 5 ms) and the BLAS's are "
        "asleep before the next case; the BLAS ran with OPENBLAS_THREAD_TIMEOUT=%s (its "
        "threads spin 2^N cycles after a call; the default, 28, is about 0.1 s)." %
        context.get("blas_thread_timeout", "default"),
        "",
        "![bytes per second against n](%s)" % png_name,
        "",
        "## Goals",
        "",
        "Each goal judged on its worst cell of the tables below.",
        "",
        "| goal | bound | worst | where | |",
        "|---|---:|---:|---|---|",
    ]
    lines += ["| %s |" % " | ".join(row) for row in goals(document, rates, storage, levels)]
    lines += [
        "",
        "## Worst ratio per implementation",
        "",
        "The smallest ratio over all sizes, per thread count.",
        "",
        "| implementation | " + " | ".join(
            "ours/%s, %d thread%s" % (PEER_TITLES[key], t, "" if t == 1 else "s")
            for key, t in summary_columns(threads)) + " |",
        "|---|" + "---:|" * len(summary_columns(threads)),
    ]
    for name, name_peers in peers.items():
        cells = [worst(name, name_peers[key], rates, t) for key, t in summary_columns(threads)]
        lines.append("| `%s` | %s |" % (name, " | ".join(cells)))
    header = ("| n | storage | threads | ours GB/s | ours/BLAS | ours/Eigen | ours/limit | "
              "BLAS GB/s | Eigen GB/s | limit GB/s |")
    for name, name_peers in peers.items():
        lines += ["", "## `%s`" % name, "", header, "|" + "---:|" * 10]
        for row in implementation_rows(name, name_peers, rates, storage, levels):
            lines.append("| " + " | ".join(str(cell) for cell in row) + " |")
    return "\n".join(lines) + "\n"


def line_style(member):
    """Peers dashed in one colour each, so they read the same in every panel."""
    for prefix, colour in (("cblas", "black"), ("eigen/", "dark-green"), ("limit/", "gray40")):
        if member.startswith(prefix):
            return "dt 2 lw 1.5 lc rgb '%s'" % colour
    return "lw 2"


def gnuplot(document, png_name):
    """A gnuplot script with the data inline: one panel per layout (the bytes a limit loop
    stands for) and thread count, one line per implementation and peer."""
    peers = json.loads(document["context"]["peers"])
    rates, _ = medians(document)
    threads = sorted({k[2] for k in rates})
    layouts = []
    for name_peers in peers.values():
        if name_peers["limit"] not in layouts:
            layouts.append(name_peers["limit"])
    lines_of = {}
    for name, name_peers in peers.items():
        members = lines_of.setdefault(name_peers["limit"], [])
        for member in (name, name_peers["blas"], name_peers["eigen"]):
            if member and member not in members:
                members.append(member)
    for layout in layouts:
        lines_of[layout].append(layout)
    script = []
    blocks = {}
    for layout in layouts:
        for t in threads:
            for member in lines_of[layout]:
                points = sorted((n, rate) for (run, n, tt), rate in rates.items()
                                if run == member and tt == t)
                if points:
                    block = "$D%d" % len(blocks)
                    blocks[(layout, t, member)] = block
                    script.append("%s << EOD" % block)
                    script += ["%d %g" % (n, rate / GIGA) for n, rate in points]
                    script.append("EOD")
    script += [
        "set terminal pngcairo size %d,%d font ',9'" % (520 * len(layouts), 380 * len(threads)),
        "set output '%s'" % png_name,
        "set logscale xy",
        "set grid",
        "set key top right font ',7'",
        "set xlabel 'n (elements)'",
        "set ylabel 'GB/s (read + written)'",
        "set multiplot layout %d,%d" % (len(threads), len(layouts)),
    ]
    for t in threads:
        for layout in layouts:
            script.append("set title '%s, %d thread%s'" %
                          (layout.replace("limit/", "").replace("_", " "), t,
                           "" if t == 1 else "s"))
            plots = ["%s using 1:2 with linespoints %s title '%s'" %
                     (blocks[(layout, t, m)], line_style(m), m.replace("_", "\\_"))
                     for m in lines_of[layout] if (layout, t, m) in blocks]
            script.append("plot " + ", \\\n     ".join(plots) if plots else "plot NaN notitle")
    script.append("unset multiplot")
    return "\n".join(script) + "\n"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    document = load(sys.argv[1])
    png_name = sys.argv[4]
    with open(sys.argv[2], "w") as f:
        f.write(markdown(document, png_name))
    with open(sys.argv[3], "w") as f:
        f.write(gnuplot(document, png_name))


if __name__ == "__main__":
    main()
