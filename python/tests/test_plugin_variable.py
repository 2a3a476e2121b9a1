"""ZYNAXPY_PLUGIN makes the module load that plugin module instead of the one beside the host
library, and refuses anything that is not a regular file."""

import os
import shutil
import subprocess
import sys

import zynaxpy

SHOW_MODULES = "import zynaxpy; print(zynaxpy.modules()); print(len(zynaxpy.implementations()))"


def with_plugin_variable(path):
    environment = {**os.environ, "ZYNAXPY_PLUGIN": str(path)}
    return subprocess.run([sys.executable, "-c", SHOW_MODULES], env=environment,
                          capture_output=True, text=True, timeout=60)


def test_the_named_module_is_loaded_instead_of_the_default(tmp_path):
    copy = tmp_path / "libcopy.so"
    shutil.copy(zynaxpy.default_module, copy)
    done = with_plugin_variable(copy)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:2] == [str([str(copy)]), "8"]


def test_a_path_that_is_not_a_regular_file_fails_the_import(tmp_path):
    for path in (tmp_path, "/dev/null", tmp_path / "missing.so"):
        done = with_plugin_variable(path)
        assert done.returncode != 0
        assert str(path) in done.stderr
