#!/usr/bin/env bash
# Runs every test program of the release build (build it first: cmake --preset release &&
# cmake --build --preset release) under Valgrind's memcheck. Fails on any memory error or
# definite leak. The test programs are the GoogleTest programs that ctest knows, each run once
# in full (the benchmarks' smoke runs are not among them).
set -euo pipefail
cd "$(dirname "$0")/.."
programs=$(ctest --preset release --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command", [])
    if len(command) > 1 and command[1].startswith("--gtest_filter="):
        print(command[0])' | sort -u)
for program in $programs; do
  echo "memcheck $(basename "$program")"
  (cd build/tests && valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite "$program" --gtest_brief=1)
done
