"""The package's stubs type a program that uses every public function: mypy --strict passes."""

import os
import pathlib
import subprocess
import sys

import pytest
import zynaxpy

EXAMPLE = pathlib.Path(__file__).with_name("typed_example.py")


def test_the_typed_example_runs():
    done = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr


def test_mypy_strict_accepts_the_typed_example(tmp_path):
    pytest.importorskip("mypy", reason="python3-mypy is not installed")
    package_parent = pathlib.Path(zynaxpy.__file__).parent.parent
    environment = {**os.environ, "MYPYPATH": str(package_parent)}
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", str(tmp_path), str(EXAMPLE)],
                          capture_output=True, text=True, env=environment, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
