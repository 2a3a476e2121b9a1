#!/usr/bin/env bash
# Builds the user guide and the Python API reference into build/docs/ with Sphinx, warnings
# as errors. The reference is read from the release preset's Python package, built first if
# it is missing or out of date. Every page is read afresh (-E), so that a change of the
# docstrings shows and no warning hides in a cached page.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's interpreter carries Sphinx, MyST and NumPy; another python3 may come first on PATH.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
[[ -f build/CMakeCache.txt ]] || cmake --preset release
cmake --build --preset release --target zynaxpy
PYTHONPATH=build/python "$python" -m sphinx -E -W --keep-going -q -b html docs build/docs
echo "the site is in build/docs/index.html"
