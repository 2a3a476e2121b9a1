"""The examples of the README and the user guide, run as a reader would run them.

A fenced block whose info string is "LANG example:NAME" is an example; "text output:NAME" is
what example NAME prints. Per language: sh runs in the source folder with build/bin/ meaning
this build's programs; python runs with the built package; cmake with cpp is a host project
built and run against an installation of this build; json must equal the repository file
NAME, and with an output block zyn-run runs it. Printed times are not compared.
"""

import json
import os
import pathlib
import re
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ["ZYN_SOURCE_DIR"])
BINARY = pathlib.Path(os.environ["ZYN_BINARY_DIR"])
README = SOURCE / "README.md"
PAGES = [README] + sorted((SOURCE / "docs").rglob("*.md"))
# The ways in that the README shows, each by one example.
README_EXAMPLES = {"host": {"cmake", "cpp"}, "zyn-run": {"sh"}, "python": {"python"},
                   "dask": {"python"}}

FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```[ \t]*$", re.M | re.S)
TIME = re.compile(r"^(time\s+)\S+( s)$", re.M)
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def blocks_of(page):
    """{(kind, name): {language: text}} of page's marked blocks; kind is example or output."""
    found = {}
    for info, text in FENCE.findall(page.read_text()):
        words = info.split()
        if len(words) < 2 or ":" not in words[1]:
            continue
        kind, name = words[1].split(":", 1)
        assert kind in ("example", "output"), f"{page.name}: unknown mark {words[1]!r}"
        languages = found.setdefault((kind, name), {})
        assert words[0] not in languages, f"{page.name}: two {words[0]} blocks of {name}"
        languages[words[0]] = text
    return found


def all_examples():
    for page in PAGES:
        for (kind, name), languages in blocks_of(page).items():
            if kind == "example":
                yield pytest.param(page, name, languages,
                                   id=f"{page.relative_to(SOURCE)}:{name}")


def output_of(page, name):
    languages = blocks_of(page).get(("output", name))
    return None if languages is None else languages.get("text")


def without_times(text):
    return TIME.sub(r"\1T\2", text.strip())


def run(command, **kwargs):
    # The bound only ends a hung child; no example comes near it.
    done = subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)
    assert done.returncode == 0, (f"{command[:3]}... exited {done.returncode}\n"
                                  f"{done.stdout}\n{done.stderr}")
    return done.stdout


def check_output(page, name, printed):
    expected = output_of(page, name)
    if expected is not None:
        assert without_times(printed) == without_times(expected)


@pytest.fixture(scope="session")
def installation(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    run([os.environ["ZYN_CMAKE"], "--install", str(BINARY), "--prefix", str(prefix)])
    return prefix


def run_shell(text):
    script = re.sub(r"(?m)^build/bin/", f"{BINARY}/bin/", text)
    return run(["bash", "-euo", "pipefail", "-c", script], cwd=SOURCE)


def run_python(text):
    return run([sys.executable, "-c", text], cwd=SOURCE)


def run_host(cmake, cpp, prefix, work):
    (work / "src").mkdir()
    preamble = ("cmake_minimum_required(VERSION 3.25)\nproject(example LANGUAGES CXX)\n"
                "set(CMAKE_CXX_STANDARD 20)\n")
    (work / "src" / "CMakeLists.txt").write_text(cmake if "project(" in cmake else preamble + cmake)
    (work / "src" / "main.cpp").write_text(cpp)
    target = re.search(r"add_executable\((\S+)", cmake).group(1)
    cmake_command = os.environ["ZYN_CMAKE"]
    run([cmake_command, "-S", str(work / "src"), "-B", str(work / "build"),
         "-G", os.environ["ZYN_GENERATOR"], f"-DCMAKE_CXX_COMPILER={os.environ['ZYN_CXX']}",
         f"-DCMAKE_PREFIX_PATH={prefix}"])
    run([cmake_command, "--build", str(work / "build")])
    return run([str(work / "build" / target)])


def check_json(name, text):
    shown = json.loads(text)
    assert shown == json.loads((SOURCE / name).read_text()), f"the block differs from {name}"
    return run([str(BINARY / "bin" / "zyn-run"), "run", str(SOURCE / name)], cwd=SOURCE)


@pytest.mark.parametrize("page, name, languages", all_examples())
def test_example_runs_as_shown(page, name, languages, request, tmp_path):
    kinds = set(languages)
    if kinds == {"sh"}:
        printed = run_shell(languages["sh"])
    elif kinds == {"python"}:
        printed = run_python(languages["python"])
    elif kinds == {"cmake", "cpp"}:
        printed = run_host(languages["cmake"], languages["cpp"],
                           request.getfixturevalue("installation"), tmp_path)
    elif kinds == {"json"}:
        printed = check_json(name, languages["json"])
    else:
        pytest.fail(f"{name}: no way to run an example of {sorted(kinds)}")
    check_output(page, name, printed)


def test_readme_shows_each_way_in():
    examples = {name: set(languages) for (kind, name), languages in blocks_of(README).items()
                if kind == "example"}
    assert examples == README_EXAMPLES
    outputs = {name for (kind, name) in blocks_of(README) if kind == "output"}
    assert outputs <= set(examples), "an output block of no example"


def test_every_output_has_its_example():
    for page in PAGES:
        marks = blocks_of(page)
        for kind, name in marks:
            if kind == "output":
                assert ("example", name) in marks, f"{page.name}: output of no example {name}"


def heading_anchors(page):
    """The anchors GitHub and the site give page's headings."""
    anchors = set()
    for line in page.read_text().splitlines():
        match = re.match(r"#{1,6} (.*)", line)
        if match:
            title = re.sub(r"[^\w\- ]", "", match.group(1).strip().lower())
            anchors.add(title.replace(" ", "-"))
    return anchors


def test_readme_links_lead_somewhere():
    text = FENCE.sub("", README.read_text())
    links = [target for target in LINK.findall(text) if not re.match(r"[a-z]+:", target)]
    assert links, "the README links into no page"
    for target in links:
        path, _, anchor = target.partition("#")
        file = (README.parent / path).resolve()
        assert file.exists(), f"README links to {path}, which does not exist"
        if anchor:
            assert anchor in heading_anchors(file), f"README links to {target}: no such heading"


def test_readme_names_folders_and_scripts_that_exist():
    text = README.read_text()
    rows = re.findall(r"(?m)^\| ([^|]*`[^|]*)\|", text)
    folders = [folder for row in rows for folder in re.findall(r"`([^`]+/)`", row)]
    assert "standin-host/" in folders, "the layout table is gone"
    named = folders + re.findall(r"\b(scripts/[\w-]+\.sh)\b", text)
    missing = [path for path in named if not (SOURCE / path).exists()]
    assert not missing, f"the README names {missing}, which do not exist"
