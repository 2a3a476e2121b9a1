#!/usr/bin/env bash
# Builds the plugin and zyn-run, shows what the plugin registers and runs one example job.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release
cmake --build --preset release
build/bin/zyn-run list
build/bin/zyn-run run examples/REALn_REAL_REALn_offset.json
