#!/usr/bin/env bash
# Builds the benchmark, runs the whole suite (medians of interleaved repetitions, a few minutes)
# and writes benchmarks/results/: README.md (ratios to the BLAS, Eigen and the limit loops per
# implementation, size and thread count, and the processor), throughput.png (bytes per second
# against n) and benchmark.json (the raw output). Extra arguments go to the benchmark program,
# for instance --benchmark_filter=REALn. Then interleaved.md: REALn__REAL_REALn against
# cblas_daxpy batch by batch in one process, with OpenBLAS's kernels for this environment's
# core and for the core it picks itself (OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE unset).
set -euo pipefail
cd "$(dirname "$0")/.."
results=benchmarks/results
cmake --preset release
cmake --build --preset release --target axpy_benchmark interleaved_blas_benchmark
mkdir -p "$results"
# The BLAS's idle threads spin 2^28 cycles (about 0.1 s) after each call by default, slowing
# whatever case runs next; 2^22 keeps them busy between the calls of one case only.
OPENBLAS_THREAD_TIMEOUT=22 build/bin/axpy_benchmark \
  --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
  --benchmark_out="$results/benchmark.json" --benchmark_out_format=json "$@"
plot_script=$(mktemp)
trap 'rm -f "$plot_script"' EXIT
/usr/bin/python3 benchmarks/report.py "$results/benchmark.json" "$results/README.md" \
  "$plot_script" throughput.png
(cd "$results" && gnuplot "$plot_script")
{
  echo "# REALn__REAL_REALn against cblas_daxpy, interleaved"
  echo
  echo "Made by scripts/benchmark-report.sh: build/bin/interleaved_blas_benchmark, once with the"
  echo "environment's OpenBLAS core and once with the core OpenBLAS picks itself."
  echo
  OPENBLAS_THREAD_TIMEOUT=22 build/bin/interleaved_blas_benchmark
  echo
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_THREAD_TIMEOUT=22 \
    build/bin/interleaved_blas_benchmark
} >"$results/interleaved.md"
echo "Report written to $results/README.md and $results/interleaved.md"
