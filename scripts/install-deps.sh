#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking need.
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends \
  g++ binutils cmake ninja-build pkg-config git ca-certificates \
  libboost-dev libapr1-dev \
  nlohmann-json3-dev libcli11-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  pybind11-dev python3-dev python3-numpy python3-pytest python3-hypothesis \
  python3-venv python3-pip python3-setuptools python3-wheel python3-mypy \
  python3-dask python3-distributed \
  clang-14 libclang-rt-14-dev libfuzzer-14-dev valgrind \
  libopenblas-dev libeigen3-dev gnuplot-nox \
  libsimde-dev python3-scipy python3-sphinx python3-myst-parser
