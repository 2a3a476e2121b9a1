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


def calls_taking_threads():
    """Every call that takes a thread count, as (name, call of one count)."""
    kernel = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(3), target=np.zeros(3))
    s, t = np.ones(3), np.zeros(3)
    return [
        ("set_num_threads", zynaxpy.set_num_threads),
        ("axpy", lambda n: zynaxpy.axpy(1.0, s, t, threads=n)),
        ("which", lambda n: zynaxpy.which(1.0, s, t, threads=n)),
        ("run", lambda n: zynaxpy.run(REAL, factor=1.0, source=s, target=t, threads=n)),
        ("run with a domain", lambda n: zynaxpy.run(REAL, domain=(0, 3), factor=1.0, source=s,
                                                    target=t, threads=n)),
        ("Kernel.run", lambda n: kernel.run(threads=n)),
        ("Kernel.plan", lambda n: kernel.plan(threads=n)),
    ]


CALLS = calls_taking_threads()
# (count, exception, words)
BAD_COUNTS = [
    (-1, ValueError, "from 0 (the default) to 1024, not -1"),
    (1025, ValueError, "from 0 (the default) to 1024, not 1025"),
    (2**32, ValueError, "to 1024, not 4294967296"),
    (2**64, ValueError, "to 1024, not 18446744073709551616"),
    (2**70, ValueError, "to 1024"),
    (-2**64, ValueError, "to 1024"),
    (True, TypeError, "not a bool"),
    (np.bool_(True), TypeError, "not a bool"),
    (1.0, TypeError, "not a float"),
    ("2", TypeError, "not a str"),
]


@pytest.mark.parametrize("count, error, words", BAD_COUNTS,
                         ids=[repr(row[0]) for row in BAD_COUNTS])
@pytest.mark.parametrize("name, call", CALLS, ids=[row[0] for row in CALLS])
def test_a_thread_count_of_any_size_or_type_is_refused_giving_the_range(name, call, count,
                                                                        error, words,
                                                                        default_threads):
    with pytest.raises(error) as refused:
        call(count)
    assert words in str(refused.value)
    assert zynaxpy.get_num_threads() == CORES


@pytest.mark.parametrize("name, call", CALLS, ids=[row[0] for row in CALLS])
def test_numpy_integers_and_the_limit_are_taken(name, call, default_threads):
    call(np.int64(1))
    call(1024)


def test_zyn_num_threads_sets_the_default_at_import():
    done = in_fresh_interpreter("print(zynaxpy.get_num_threads())", "1")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "1"


def test_set_num_threads_0_restores_the_default_the_module_was_imported_with():
    code = ("zynaxpy.set_num_threads(2); print(zynaxpy.get_num_threads()); "
            "zynaxpy.set_num_threads(0); print(zynaxpy.get_num_threads())")
    done = in_fresh_interpreter(code, "1")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == [str(min(2, CORES)), "1"]


@pytest.mark.parametrize("value", ["two", "-1", "4x", "2000", "", " 4", "abc"])
def test_a_bad_zyn_num_threads_warns_naming_it_and_the_default_is_used(value):
    done = in_fresh_interpreter("print(zynaxpy.get_num_threads())", value)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(CORES)
    assert "RuntimeWarning: ZYN_NUM_THREADS is a count of threads" in done.stderr
    assert f'not "{value}"' in done.stderr


@pytest.mark.skipif(CORES < 2, reason="one core: every domain runs as one range")
def test_plan_keeps_the_parts_and_the_threads_that_run_them_apart():
    """Far beyond the caches the host cuts more parts than threads, which take the next part as
    they come free: plan() reports both."""
    n = 1 << 23
    kernel = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(n), target=np.zeros(n))
    plan = kernel.plan(threads=2)
    assert plan["threads"] == 2 and plan["parts"] > plan["threads"]
    small = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(16), target=np.zeros(16)).plan()
    assert (small["parts"], small["threads"]) == (1, 1)
