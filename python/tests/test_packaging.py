"""The package as a user gets it: a wheel built without network, installed into a fresh virtual
environment, imported from an unrelated folder and running the README's example; pip install
and uninstall of the source tree; cmake --install into a prefix. One version everywhere."""

import importlib.util
import os
import pathlib
import re
import subprocess
import sys
import zipfile

import pytest

SOURCE = pathlib.Path(os.environ.get("ZYN_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
BINARY = pathlib.Path(os.environ.get("ZYN_BINARY_DIR", SOURCE / "build"))

if importlib.util.find_spec("ensurepip") is None:
    pytest.skip("python3-venv is not installed: no virtual environment to install into",
                allow_module_level=True)


# What a user's shell has: no path to this build's package.
ENVIRONMENT = {key: value for key, value in os.environ.items()
               if key not in ("PYTHONPATH", "ZYNAXPY_PLUGIN")}


def run(*command, cwd=None):
    done = subprocess.run([str(part) for part in command], cwd=cwd, env=ENVIRONMENT,
                          capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, f"{' '.join(map(str, command))}\n{done.stdout}\n{done.stderr}"
    return done.stdout


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(zyn-blas-axpy VERSION ([0-9.]+)", text).group(1)


def readme_example():
    """The README's Python example: the python block marked example:python."""
    text = (SOURCE / "README.md").read_text()
    return re.search(r"^```python example:python\n(.*?)^```", text, re.S | re.M).group(1)


def fresh_venv(folder):
    run(sys.executable, "-m", "venv", "--system-site-packages", folder)
    return folder / "bin" / "python"


def site_files(python):
    """Every file below the environment's own site-packages."""
    site = pathlib.Path(run(python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))")
                        .strip())
    return {path.relative_to(site) for path in site.rglob("*") if path.is_file()}


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    folder = tmp_path_factory.mktemp("wheel")
    run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", folder,
        SOURCE)
    (built,) = folder.glob("zynaxpy-*.whl")
    return built


def test_the_wheel_carries_the_libraries_and_no_build_path(wheel, tmp_path):
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        archive.extractall(tmp_path)
    for library in ("zynaxpy/libzynCore.so", "zynaxpy/libzyn-blas-axpy.so",
                    "zynaxpy/py.typed", "zynaxpy/__init__.pyi"):
        assert library in names
    for shared in tmp_path.glob("zynaxpy/*.so"):
        dynamic = run("readelf", "-d", shared)
        for path in re.findall(r"R(?:UN)?PATH.*\[(.*)\]", dynamic):
            assert all(entry.startswith("$ORIGIN") for entry in path.split(":")), path
        assert str(SOURCE) not in run("strings", shared), shared


def test_the_wheel_installs_into_a_fresh_venv_and_runs_the_readme_example(wheel, tmp_path):
    python = fresh_venv(tmp_path / "venv")
    run(python, "-m", "pip", "install", "--no-index", wheel)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "example.py").write_text(readme_example())
    run(python, "example.py", cwd=elsewhere)
    found = run(python, "-c", "import zynaxpy; print(zynaxpy.__file__); print(zynaxpy.modules())",
                cwd=elsewhere)
    assert str(tmp_path / "venv") in found and str(SOURCE) not in found


def test_pip_install_shows_the_metadata_and_uninstall_removes_every_file(tmp_path):
    python = fresh_venv(tmp_path / "venv")
    before = site_files(python)
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", SOURCE)
    shown = run(python, "-m", "pip", "show", "zynaxpy")
    for field in ("Name: zynaxpy", f"Version: {project_version()}", "Summary: AXPY",
                  "License: ", "Requires: numpy"):
        assert field in shown
    version = run(python, "-c", "import zynaxpy; print(zynaxpy.__version__)", cwd=tmp_path)
    assert version.strip() == project_version()
    run(python, "-m", "pip", "uninstall", "-y", "zynaxpy")
    assert site_files(python) == before


def test_cmake_install_into_a_venv_prefix_is_importable(tmp_path):
    prefix = tmp_path / "venv"
    python = fresh_venv(prefix)
    run("cmake", "--install", BINARY, "--prefix", prefix)
    found = run(python, "-c", "import zynaxpy; print(zynaxpy.__file__); print(zynaxpy.modules())",
                cwd=tmp_path)
    assert found.count(str(prefix)) == 2, found
    assert "libzyn-blas-axpy.so" in found


def test_one_version_for_the_module_the_metadata_and_zyn_run():
    zyn_run = BINARY / "bin" / "zyn-run"
    assert run(zyn_run, "--version").strip() == f"zyn-run {project_version()}"
