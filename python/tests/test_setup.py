"""setup.py says in one line what the interpreter running it lacks, before it builds anything,
and leaves the build's job count to CMAKE_BUILD_PARALLEL_LEVEL when that is set."""

import ast
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# Imported at start-up from PYTHONPATH: makes the named modules impossible to import.
BLOCKER = """
import sys
class Blocker:
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in {blocked!r}:
            raise ModuleNotFoundError(name)
        return None
sys.meta_path.insert(0, Blocker())
"""


def setup_py(tmp_path, blocked, *command):
    (tmp_path / "sitecustomize.py").write_text(BLOCKER.format(blocked=set(blocked)))
    environment = {**os.environ, "PYTHONPATH": str(tmp_path)}
    return subprocess.run([sys.executable, "setup.py", *command], cwd=ROOT, env=environment,
                          capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize("blocked, command, words", [
    (["numpy", "wheel"], "bdist_wheel", "lacks NumPy and wheel;"),
    (["numpy"], "build_ext", "lacks NumPy;"),
    (["wheel"], "bdist_wheel", "lacks wheel;"),
])
def test_a_build_says_in_one_line_what_the_interpreter_lacks(tmp_path, blocked, command, words):
    done = setup_py(tmp_path, blocked, command)
    assert done.returncode != 0
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1, done.stderr
    assert lines[0].startswith(f"setup.py: {sys.executable} {words}")
    assert "/usr/bin/python3 -m venv --system-site-packages venv" in lines[0]
    assert "cmake" not in done.stdout


def test_commands_that_build_nothing_need_none_of_it(tmp_path):
    done = setup_py(tmp_path, ["numpy", "wheel"], "--version")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip().splitlines()[-1][0].isdigit()


FAKE_CMAKE = """#!/bin/sh
echo "$@" >> "{log}"
"""


@pytest.mark.parametrize("level, expected", [("3", None), (None, "--parallel")])
def test_the_job_count_is_left_to_cmake_build_parallel_level(tmp_path, level, expected):
    """With CMAKE_BUILD_PARALLEL_LEVEL set, cmake --build gets no job count of setup.py's own
    (cmake then reads the variable); without it, setup.py passes one."""
    log = tmp_path / "cmake.log"
    fake = tmp_path / "bin" / "cmake"
    fake.parent.mkdir()
    fake.write_text(FAKE_CMAKE.format(log=log))
    fake.chmod(0o755)
    environment = {**os.environ, "PATH": f"{fake.parent}:{os.environ['PATH']}"}
    environment.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
    if level is not None:
        environment["CMAKE_BUILD_PARALLEL_LEVEL"] = level
    done = subprocess.run([sys.executable, "setup.py", "build_ext", "--build-temp",
                           str(tmp_path / "temp"), "--build-lib", str(tmp_path / "lib")],
                          cwd=ROOT, env=environment, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    build = next(line for line in log.read_text().splitlines() if line.startswith("--build"))
    assert ("--parallel" in build.split()) == (expected is not None), build
