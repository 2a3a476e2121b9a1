#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang-14 with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, ZYN_FUZZ_SECONDS (default 60),
# starting from its committed seed corpus in fuzz/corpus/. Fails on the first finding; the input
# that caused it is kept in build/fuzz/findings/. New inputs go to build/fuzz/corpus/, so the
# committed seeds stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${ZYN_FUZZ_SECONDS:-60}"
cmake --preset fuzz
cmake --build --preset fuzz
root="$PWD"
mkdir -p build/fuzz/findings
for target in npy_fuzz job_fuzz kernel_model_fuzz kernel_overlap_fuzz; do
  mkdir -p "build/fuzz/corpus/$target"
  echo "fuzzing $target for ${seconds} s"
  # The job target reads the .npy files that jobs name relative to the examples folder.
  (cd examples && "$root/build/fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$root/build/fuzz/findings/$target-" \
    "$root/build/fuzz/corpus/$target" "$root/fuzz/corpus/$target")
done
