#!/usr/bin/env bash
# Runs every test program of the release build (build it first: cmake --preset release &&
# cmake --build --preset release) under Valgrind's memcheck. Fails on any memory error or
# definite leak. The test programs are the GoogleTest programs that ctest knows, each run once
# in full.
set -euo pipefail
cd "$(dirname "$0")/.."
programs=$(ctest --preset release --show-only=json-v1 |
  sed -n '/"command" :/{n;n;s/^ *"\([^"]*\)",*$/\1/p}' | grep "^$PWD/build/bin/" | sort -u)
for program in $programs; do
  echo "memcheck $(basename "$program")"
  (cd build/tests && valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite "$program" --gtest_brief=1)
done
