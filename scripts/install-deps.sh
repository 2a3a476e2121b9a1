#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking need.
set -euo pipefail
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends \
  g++ binutils cmake ninja-build pkg-config git ca-certificates \
  libboost-dev libapr1-dev libtbb-dev \
  nlohmann-json3-dev libcli11-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libopenblas-dev libeigen3-dev gnuplot-nox python3
