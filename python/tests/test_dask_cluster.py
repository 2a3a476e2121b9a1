"""A cluster started the way one is started across machines: a scheduler and two workers as
separate processes on loopback, each worker in a virtual environment of its own into which only
the built wheel was installed (beside Debian's packages), and this process as the client. Every
kernel runs there through zynaxpy.dask.axpy, bit for bit as zynaxpy.axpy here."""

import faulthandler
import importlib.util
import os
import pathlib
import subprocess
import sys
import time

import numpy as np
import pytest

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

import zynaxpy  # noqa: E402
import zynaxpy.dask  # noqa: E402
from conftest import ALL, assert_same_bits, axpy_arguments  # noqa: E402
from dask_cases import CLUSTER_SECONDS, chunked, expected_from, size_for  # noqa: E402

if importlib.util.find_spec("ensurepip") is None:
    pytest.skip("python3-venv is not installed: no virtual environment for the workers",
                allow_module_level=True)

SOURCE = pathlib.Path(os.environ.get("ZYN_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
WORKERS = 2
# How long each process may take to end after SIGTERM before it is killed.
STOP_SECONDS = 10
# What a machine's shell has: nothing of this build.
ENVIRONMENT = {key: value for key, value in os.environ.items()
               if key not in ("PYTHONPATH", "ZYNAXPY_PLUGIN", "LD_PRELOAD")}


def run(*command):
    done = subprocess.run([str(part) for part in command], env=ENVIRONMENT, capture_output=True,
                          text=True, timeout=1800)
    assert done.returncode == 0, f"{' '.join(map(str, command))}\n{done.stdout}\n{done.stderr}"


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    """The wheel CTest's setup step built (ZYN_WHEEL_DIR), else one built here."""
    folder = os.environ.get("ZYN_WHEEL_DIR")
    if folder is None:
        folder = tmp_path_factory.mktemp("wheel")
        run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w",
            folder, SOURCE)
    # The newest: a build tree may still hold the wheel of an earlier version.
    return max(pathlib.Path(folder).glob("zynaxpy-*.whl"), key=lambda wheel: wheel.stat().st_mtime)


@pytest.fixture(scope="module")
def machines(wheel, tmp_path_factory):
    """(scheduler's interpreter, each worker's): fresh environments seeing Debian's packages;
    the workers' hold the wheel, installed without network."""
    pythons = []
    for name in ["scheduler"] + [f"worker{i}" for i in range(WORKERS)]:
        folder = tmp_path_factory.mktemp(name)
        run(sys.executable, "-m", "venv", "--system-site-packages", folder / "venv")
        python = folder / "venv" / "bin" / "python"
        if name != "scheduler":
            run(python, "-m", "pip", "install", "--no-index", "--no-deps", wheel)
        pythons.append((python, folder))
    return pythons[0], pythons[1:]


def wait_for_file(path, process):
    deadline = time.monotonic() + CLUSTER_SECONDS
    while not path.exists():
        assert process.poll() is None, f"the scheduler ended with {process.returncode}"
        assert time.monotonic() < deadline, "the scheduler wrote no scheduler file"
        time.sleep(0.1)


@pytest.fixture(scope="module")
def client(machines):
    (scheduler_python, scheduler_folder), workers = machines
    address_file = scheduler_folder / "scheduler.json"
    # A cluster that does not come up within the bound ends the run with every thread's
    # traceback instead of hanging it.
    faulthandler.dump_traceback_later(CLUSTER_SECONDS, exit=True)
    processes = [subprocess.Popen(
        [scheduler_python, "-m", "dask", "scheduler", "--host", "127.0.0.1", "--port", "0",
         "--no-dashboard", "--scheduler-file", address_file],
        cwd=scheduler_folder, env=ENVIRONMENT, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)]
    try:
        wait_for_file(address_file, processes[0])
        for python, folder in workers:
            processes.append(subprocess.Popen(
                [python, "-m", "dask", "worker", "--scheduler-file", address_file,
                 "--nthreads", "1", "--no-nanny", "--no-dashboard", "--host", "127.0.0.1",
                 "--death-timeout", str(CLUSTER_SECONDS), "--local-directory", folder],
                cwd=folder, env=ENVIRONMENT, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
        connected = distributed.Client(scheduler_file=str(address_file),
                                       timeout=CLUSTER_SECONDS, set_as_default=False)
        connected.wait_for_workers(WORKERS, timeout=CLUSTER_SECONDS)
        faulthandler.cancel_dump_traceback_later()
        yield connected
        faulthandler.dump_traceback_later(CLUSTER_SECONDS, exit=True)
        connected.close()
    finally:
        # Workers first, while the scheduler they say goodbye to is still there; whatever does
        # not end within a few seconds is killed, so that no process outlives the test.
        for process in processes[1:] + processes[:1]:
            process.terminate()
            try:
                process.wait(timeout=STOP_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        faulthandler.cancel_dump_traceback_later()


def test_the_workers_import_the_installed_wheel(client, machines):
    _, workers = machines
    found = client.run(eval, "__import__('zynaxpy').__file__")
    assert len(found) == WORKERS
    homes = {str(folder) for _, folder in workers}
    assert {next(home for home in homes if path.startswith(home)) for path in found.values()} \
        == homes


@pytest.mark.parametrize("name", ALL)
def test_every_kernel_runs_on_the_cluster(name, client, rng):
    factor, source, target, offsets = axpy_arguments(name, rng, size_for(name))
    lazy_factor = chunked(rng, factor, False) if isinstance(factor, np.ndarray) else factor
    result = zynaxpy.dask.axpy(lazy_factor, chunked(rng, source, True),
                               chunked(rng, target, False), offsets=offsets)
    computed = client.compute(result).result(timeout=CLUSTER_SECONDS)
    assert_same_bits(computed, expected_from(factor, source, target, offsets))
