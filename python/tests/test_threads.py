"""What threads=0 means: set_num_threads(), else ZYN_NUM_THREADS at import, else all cores."""

import os
import subprocess
import sys

import numpy as np
import pytest

import zynaxpy
from conftest import CORES, REAL


def in_fresh_interpreter(code, threads_variable):
    environment = {**os.environ, "ZYN_NUM_THREADS": threads_variable}
    return subprocess.run([sys.executable, "-c", "import zynaxpy\n" + code], env=environment,
                          capture_output=True, text=True, timeout=60)


@pytest.fixture
def default_threads():
    yield
    zynaxpy.set_num_threads(0)


def test_the_default_is_all_cores_and_set_num_threads_changes_it(default_threads):
    assert zynaxpy.get_num_threads() == CORES
    zynaxpy.set_num_threads(1)
    assert zynaxpy.get_num_threads() == 1
    kernel = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(1 << 20), target=np.zeros(1 << 20))
    assert kernel.plan()["threads"] == 1
    assert kernel.plan(threads=CORES)["threads"] == CORES
    zynaxpy.set_num_threads(10 * CORES)
    assert zynaxpy.get_num_threads() == CORES
    zynaxpy.set_num_threads(0)
    assert zynaxpy.get_num_threads() == CORES


@pytest.mark.parametrize("threads", [-1, 1025])
def test_set_num_threads_takes_a_count(threads, default_threads):
    with pytest.raises(ValueError, match="from 0 \\(all cores\\) to 1024"):
        zynaxpy.set_num_threads(threads)
    assert zynaxpy.get_num_threads() == CORES


def test_zyn_num_threads_sets_the_default_at_import():
    done = in_fresh_interpreter("print(zynaxpy.get_num_threads())", "1")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "1"


@pytest.mark.parametrize("value", ["two", "-1", "4x", "2000", ""])
def test_a_bad_zyn_num_threads_fails_the_import_saying_why(value):
    done = in_fresh_interpreter("", value)
    assert done.returncode != 0
    assert "ZYN_NUM_THREADS" in done.stderr
