"""Builds the zynaxpy package with CMake: configures only what the package needs (no tests,
benchmarks or fuzzers), builds the extension with the host library and the plugin module, and
installs them inside the package folder, where the extension finds them relative to itself.
The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set."""

import importlib.util
import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

# Commands that build the extension, and so need NumPy and pybind11 (and wheel for a wheel).
BUILDING = {"build", "build_ext", "bdist_wheel", "install", "develop", "editable_wheel"}
# Where Debian's pybind11-dev puts its CMake package, which the build finds without the Python
# module pybind11.
PYBIND11_CMAKE_DIRS = [Path("/usr/lib/cmake/pybind11"), Path("/usr/share/cmake/pybind11")]


def has_module(name):
    try:
        return importlib.util.find_spec(name) is not None
    except ImportError:
        return False


def check_interpreter():
    """Ends setup.py with one line naming what the interpreter running it lacks."""
    if not BUILDING & set(sys.argv[1:]):
        return
    lacks = [] if has_module("numpy") else ["NumPy"]
    if not has_module("pybind11") and not any(d.is_dir() for d in PYBIND11_CMAKE_DIRS):
        lacks.append("pybind11")
    if "bdist_wheel" in sys.argv[1:] and not has_module("wheel"):
        lacks.append("wheel")
    if lacks:
        listed = ", ".join(lacks[:-1]) + (" and " if len(lacks) > 1 else "") + lacks[-1]
        sys.exit(f"setup.py: {sys.executable} lacks {listed}; build with Debian's "
                 "/usr/bin/python3 (python3-numpy, pybind11-dev, python3-wheel): "
                 "/usr/bin/python3 -m venv --system-site-packages venv && "
                 "venv/bin/pip install --no-build-isolation .")



ROOT = Path(__file__).resolve().parent
# Beside the CMake presets' build folders, not in them.
BUILD_BASE = "build/setuptools"


def project_version():
    """The version in CMakeLists.txt's project(), the one source of every version."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*zyn-blas-axpy\s+VERSION\s+([0-9][0-9.]*)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt names no project(zyn-blas-axpy VERSION ...)")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds the extension zynaxpy._zynaxpy through CMake instead of compiling sources."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        # The folder that holds the package folder zynaxpy/ in the wheel.
        packages = Path(self.get_ext_fullpath(ext.name)).resolve().parent.parent
        # cmake --build reads CMAKE_BUILD_PARALLEL_LEVEL itself when no job count is passed.
        jobs = ([] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ
                else ["--parallel", str(min(8, os.cpu_count() or 1))])
        run("cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZYN_BUILD_TESTS=OFF", "-DZYN_BUILD_BENCHMARKS=OFF", "-DZYN_BUILD_FUZZERS=OFF",
            "-DZYN_BUILD_PYTHON=ON", "-DZYN_PYTHON_SELF_CONTAINED=ON",
            "-DZYN_PYTHON_SITE_PACKAGES=.", f"-DPython3_EXECUTABLE={sys.executable}")
        run("cmake", "--build", str(build), "--target", "zynaxpy", *jobs)
        run("cmake", "--install", str(build), "--component", "python", "--prefix", str(packages))


def run(*command):
    print(" ".join(command), flush=True)
    subprocess.run(command, check=True)


check_interpreter()
os.makedirs(ROOT / BUILD_BASE, exist_ok=True)
setup(
    version=project_version(),
    packages=["zynaxpy"],
    package_dir={"zynaxpy": "python/zynaxpy"},
    package_data={"zynaxpy": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("zynaxpy._zynaxpy", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
    zip_safe=False,
)
