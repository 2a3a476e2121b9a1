"""One table of domains run through both front ends, zyn-run and zynaxpy: each must leave the
same target bits, the bits of the one range call that the offset rules define."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import zynaxpy
from conftest import REAL, REAL_OFFSET, WRAP

N = 12
# Enough elements that the host may split a plain domain over threads.
SPLIT_N = 40000


def zyn_run_executable() -> Path:
    """zyn-run of this build: ZYN_RUN as the test run sets it, else the one beside the package."""
    if "ZYN_RUN" in os.environ:
        return Path(os.environ["ZYN_RUN"])
    beside = Path(zynaxpy.__file__).resolve().parents[2] / "bin" / "zyn-run"
    if not beside.exists():
        pytest.skip("no zyn-run beside this build of zynaxpy; set ZYN_RUN")
    return beside


def model(source, target, factor, domain, source_offset, target_offset):
    """One range call of REALn_REAL_REALn_offset: windows shifted modulo 2**32, cut to each
    array, paired over the shortest."""
    begin, end = domain
    windows = []
    for array, offset in ((source, source_offset), (target, target_offset)):
        low = min((begin + offset) % WRAP, len(array))
        high = min((end + offset) % WRAP, len(array))
        windows.append((low, max(low, high)))
    pairs = min(high - low for low, high in windows)
    result = target.copy()
    (s, _), (t, _) = windows
    result[t:t + pairs] = source[s:s + pairs] * factor + target[t:t + pairs]
    return result


def data(n):
    rng = np.random.default_rng(n)
    return rng.standard_normal(n) * 1e3, rng.standard_normal(n)


# domain, source offset, target offset, elements, target elements the run updates
DOMAINS = [
    pytest.param((5, 2), WRAP - 3, WRAP - 3, N, range(2, N), id="reversed-wrapping"),
    pytest.param((7, 1), WRAP - 2, WRAP - 5, N, range(2, 9), id="reversed-wrapping-unequal"),
    pytest.param((5, 2), 0, 0, N, range(0), id="reversed-not-wrapping"),
    pytest.param((9, 3), 1, 2, N, range(0), id="reversed-shifted-not-wrapping"),
    pytest.param((4, 4), 0, 0, N, range(0), id="empty"),
    pytest.param((0, N), 0, 0, N, range(0, N), id="whole"),
    pytest.param((0, N), WRAP - 3, WRAP - 3, N, range(0), id="whole-wrapping"),
    pytest.param((0, SPLIT_N), 0, 1, SPLIT_N, range(1, SPLIT_N), id="whole-large-shifted"),
    pytest.param((3, SPLIT_N), WRAP - 3, 0, SPLIT_N, range(3, SPLIT_N), id="large-wrapping"),
]


def run_zyn_run(tmp_path, implementation, bind, source, target, how, domain):
    np.save(tmp_path / "src.npy", source)
    np.save(tmp_path / "tgt.npy", target)
    job = {
        "implementation": implementation,
        "data": {"src": {"format": "Real", "file": "src.npy"},
                 "tgt": {"format": "Real", "file": "tgt.npy"}},
        "bind": {"source": "@src", "target": "@tgt", **bind},
        how: [list(domain)] if how == "ranges" else list(domain),
        "output": {"tgt": "out.npy"},
    }
    (tmp_path / "job.json").write_text(json.dumps(job))
    finished = subprocess.run([str(zyn_run_executable()), "run", "--json", "job.json"],
                              cwd=tmp_path, capture_output=True, text=True, timeout=60)
    return finished, tmp_path / "out.npy"


def run_zynaxpy(way, implementation, bind, source, target, domain):
    if way == "run":
        zynaxpy.run(implementation, domain=domain, source=source, target=target, **bind)
    elif way == "Kernel.run":
        zynaxpy.Kernel(implementation, source=source, target=target, **bind).run(domain)
    else:
        zynaxpy.Kernel(implementation, source=source, target=target, **bind).run_ranges([domain])


WAYS = ["run", "Kernel.run", "run_ranges"]


@pytest.mark.parametrize("domain, source_offset, target_offset, n, updated", DOMAINS)
def test_both_front_ends_leave_the_one_range_bits(tmp_path, domain, source_offset,
                                                  target_offset, n, updated):
    source, target = data(n)
    bind = {"factor": 0.375, "sourceOffset": source_offset, "targetOffset": target_offset}
    expected = model(source, target, 0.375, domain, source_offset, target_offset)
    changed = np.flatnonzero(expected.view(np.uint64) != target.view(np.uint64))
    assert list(changed) == list(updated)

    results = {}
    for how in ("domain", "ranges"):
        folder = tmp_path / how
        folder.mkdir()
        finished, out = run_zyn_run(folder, REAL_OFFSET, bind, source, target, how, domain)
        assert finished.returncode == 0, finished.stderr
        results[f"zyn-run {how}"] = np.load(out)
    for way in WAYS:
        written = target.copy()
        run_zynaxpy(way, REAL_OFFSET, bind, source, written, domain)
        results[f"zynaxpy {way}"] = written
    for name, result in results.items():
        assert result.view(np.uint64).tolist() == expected.view(np.uint64).tolist(), name


@pytest.mark.parametrize("domain, source_offset, target_offset, n, updated", DOMAINS)
def test_plan_and_summary_say_the_same(tmp_path, domain, source_offset, target_offset, n,
                                       updated):
    source, target = data(n)
    bind = {"factor": 0.375, "sourceOffset": source_offset, "targetOffset": target_offset}
    finished, _ = run_zyn_run(tmp_path, REAL_OFFSET, bind, source, target, "domain", domain)
    summary = json.loads(finished.stdout)
    plan = zynaxpy.Kernel(REAL_OFFSET, source=source, target=target.copy(), **bind).plan(domain)
    assert summary.get("not_split_because") == plan["not_split_because"]
    assert summary["elements_updated"] == len(updated)
    if domain[0] > domain[1]:
        assert plan["parts"] == 1
        assert plan["not_split_because"] == "a reversed domain runs as one range"


def test_a_kernel_without_offsets_refuses_a_reversed_domain_in_both(tmp_path):
    source, target = data(N)
    for how in ("domain", "ranges"):
        folder = tmp_path / how
        folder.mkdir()
        finished, out = run_zyn_run(folder, REAL, {"factor": 2.0}, source, target, how, (5, 2))
        assert finished.returncode == 2
        assert "range [5, 2) has its begin past its end" in finished.stderr
        assert not out.exists()
    for way in WAYS:
        written = target.copy()
        with pytest.raises(ValueError, match=r"range \[5, 2\) has its begin past its end"):
            run_zynaxpy(way, REAL, {"factor": 2.0}, source, written, (5, 2))
        assert written.view(np.uint64).tolist() == target.view(np.uint64).tolist(), way
    with pytest.raises(ValueError, match="begin past its end"):
        zynaxpy.Kernel(REAL, source=source, target=target.copy(), factor=2.0).plan((5, 2))


# begin, end, offset, count, window, wraps
WINDOWS = [
    (0, 3, 2, 5, (2, 5), False),
    (0, 4, 1, 3, (1, 3), False),
    (3, 6, WRAP - 1, 6, (2, 5), False),
    (0, 3, WRAP - 1, 6, (6, 2), True),
    (5, 2, WRAP - 3, 12, (2, 12), False),
    (4, 4, WRAP - 1, 9, (3, 3), False),
    (0, 9, 7, 5, (5, 5), False),
    (1, WRAP - 1, 1, WRAP - 1, (2, 0), True),
    (1, WRAP - 2, 1, WRAP - 1, (2, WRAP - 1), False),
    (1, WRAP - 1, 2, 10, (3, 1), True),
]


@pytest.mark.parametrize("begin, end, offset, count, window, wraps", WINDOWS)
def test_the_extension_gives_the_hosts_window_rule(begin, end, offset, count, window, wraps):
    from zynaxpy import _zynaxpy
    assert _zynaxpy._window_of(begin, end, offset, count) == window
    assert _zynaxpy._window_wraps(begin, end, offset) is wraps


@pytest.mark.parametrize("arguments", [(-1, 2, 0, 3), (0, WRAP, 0, 3), (0, 1, 0, 1.5)])
def test_the_window_rule_takes_unsigned_32_bit_indices_only(arguments):
    from zynaxpy import _zynaxpy
    with pytest.raises(TypeError):
        _zynaxpy._window_of(*arguments)
