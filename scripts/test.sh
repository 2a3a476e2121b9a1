#!/usr/bin/env bash
# Builds and runs every test: the optimised build and the documentation, then the debug build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the concurrency tests, which run kernels
# and the host's workers from std::threads, in an optimised build under ThreadSanitizer, then
# the optimised test programs under Valgrind's memcheck, then each fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release asan tsan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  if [[ $preset == release ]]; then bash scripts/docs.sh; fi
done
bash scripts/memcheck.sh
bash scripts/fuzz.sh
