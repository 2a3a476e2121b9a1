"""Python code that a run calls (a domain's __index__, a generator of ranges, a factor's
__float__) or that runs on another thread while the GIL is released cannot make a kernel read
or write memory its arrays gave up. Each case runs in a child process, so that a crash fails
its row instead of the whole session; PYTHONMALLOC=debug makes reads of freed objects show."""

import os
import subprocess
import sys
import textwrap

import pytest

PRELUDE = """
import threading, warnings
import numpy as np
import zynaxpy
warnings.simplefilter("ignore", DeprecationWarning)
N = 1 << 20
REAL, DOT = "REALn__REAL_REALn", "REAL3n_REAL3_REAL3n"
# An offset that only a dict holds: freed (and, under PYTHONMALLOC=debug, overwritten) once
# dropped from the dict.
class Offset:
    def __init__(self, value):
        self.value = [value]
    def __index__(self):
        return self.value[0]
# A number that resizes an array in place when Python asks for its value.
class Shrinks:
    def __init__(self, array, value, shape=16):
        self.array, self.value, self.shape = array, value, shape
    def __index__(self):
        self.array.resize(self.shape, refcheck=False)
        return self.value
    def __float__(self):
        return float(self.__index__())
def refused(call):
    try:
        call()
    except ValueError as error:
        print("refused:", error)
        return True
    return False
"""

# (case, code, words its output must hold, or a tuple of words of which it holds one). The code
# prints "refused: ..." when zynaxpy refuses the run; "done" follows when it ends. Another thread's
# resize is refused while the run is in progress, or the next run refuses the resized array.
CASES = [
    ("a domain end that resizes the target", """
t = np.zeros(N)
k = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(N), target=t)
refused(lambda: k.run((0, Shrinks(t, N))))
""", "was resized"),
    ("run(domain=) with an end that resizes the target", """
t = np.zeros(N)
refused(lambda: zynaxpy.run(REAL, domain=(0, Shrinks(t, N)), factor=1.0, source=np.ones(N),
                            target=t))
""", "was resized"),
    ("threads= whose __index__ resizes the target", """
t = np.zeros(N)
k = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(N), target=t)
refused(lambda: k.run(threads=Shrinks(t, 1)))
""", "was resized"),
    ("a generator of ranges that resizes the target", """
t = np.zeros(N)
k = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(N), target=t)
def ranges():
    yield (0, N // 2)
    t.resize(16, refcheck=False)
    yield (N // 2, N)
refused(lambda: k.run_ranges(ranges()))
""", "was resized"),
    ("a generator of ranges that binds a shorter target", """
k = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(N), target=np.zeros(N))
def ranges():
    yield (0, 16)
    k.bind(target=np.zeros(16))
    yield (0, N)
refused(lambda: k.run_ranges(ranges()))
""", "reaches past array"),
    ("a Vec3 component whose __float__ resizes the source bound before it", """
s = np.ones((N, 4))
refused(lambda: zynaxpy.run(DOT, source=s, target=np.zeros((N, 4)),
                            factor=(Shrinks(s, 1, (16, 4)), 0.0, 0.0)))
""", "was resized"),
    ("a factor whose __float__ resizes the target that out= reads", """
t = np.zeros(N)
refused(lambda: zynaxpy.axpy(Shrinks(t, 1), np.ones(N), t, out=np.empty(N)))
""", "was resized"),
    ("a factor whose __float__ drops an offset from its dict", """
s, t = np.arange(16.0), np.zeros(16)
offsets = {"source": Offset(3), "target": 0}
class Factor:
    def __float__(self):
        offsets.clear()
        return 1.0
zynaxpy.axpy(Factor(), s, t, offsets=offsets)
print("first", t[0], "last", t[12], "rest", t[13:].tolist())
""", "first 3.0 last 15.0 rest [0.0, 0.0, 0.0]"),
    ("an offset whose __index__ drops another offset from its dict", """
s, t = np.arange(16.0), np.zeros(16)
offsets = {}
class Source:
    def __index__(self):
        offsets.clear()
        return 3
offsets["source"] = Source()
offsets["target"] = Offset(2)
zynaxpy.axpy(1.0, s, t, offsets=offsets)
print("first", t[2], "rest", t[:2].tolist())
""", "first 3.0 rest [0.0, 0.0]"),
    ("instances made by __new__ alone", """
k, e = zynaxpy.Kernel.__new__(zynaxpy.Kernel), zynaxpy.Element.__new__(zynaxpy.Element)
calls = [k.run, k.plan, lambda: k.run_ranges([]), lambda: k.bind(factor=1.0), lambda: repr(k),
         lambda: k.bound, lambda: e.array, lambda: repr(e),
         lambda: zynaxpy.Kernel(REAL, factor=e), lambda: zynaxpy.axpy(e, np.ones(2), np.ones(2))]
refusals = 0
for call in calls:
    try:
        call()
    except TypeError as error:
        refusals += "was made without __init__; make one with" in str(error)
print(refusals, "of", len(calls), "refused")
""", "10 of 10 refused"),
    ("another thread resizes the base of a bound view while a run has released the GIL", """
import weakref
n = 1 << 23
base = np.zeros(n + 8)
k = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(n), target=base[8:])
outcomes = []
finished = threading.Event()
def resize():
    # A weak reference on the base shows that a run is in progress; the run cannot end while
    # this thread holds the GIL.
    while weakref.getweakrefcount(base) == 0:
        if finished.is_set():
            outcomes.append("no run seen")
            return
    try:
        base.resize(16, refcheck=False)
        outcomes.append("resized")
    except ValueError:
        outcomes.append("resize refused")
resizer = threading.Thread(target=resize)
resizer.start()
for _ in range(200):
    if not resizer.is_alive():
        break
    k.run(threads=1)
finished.set()
resizer.join()
print(outcomes)
""", "['resize refused']"),
    ("another thread resizes the target while a run has released the GIL", """
n = 1 << 23
t = np.zeros(n)
k = zynaxpy.Kernel(REAL, factor=1.0, source=np.ones(n), target=t)
running = threading.Event()
outcomes = set()
def resize():
    running.wait()
    for _ in range(200):
        try:
            t.resize(16, refcheck=False)
            outcomes.add("resized")
            return
        except ValueError:
            outcomes.add("resize refused")
resizer = threading.Thread(target=resize)
resizer.start()
for _ in range(40):
    running.set()
    if refused(lambda: k.run(threads=1)):
        break
resizer.join()
print(sorted(outcomes))
""", ("resize refused", "refused: ")),
]


def run_child(code):
    environment = {**os.environ, "PYTHONMALLOC": "debug", "PYTHONFAULTHANDLER": "1"}
    return subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code) + "print('done')"],
                          env=environment, capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize("case, code, words", CASES, ids=[row[0] for row in CASES])
def test_python_code_cannot_make_a_run_touch_memory_given_up(case, code, words):
    done = run_child(code)
    assert done.returncode == 0, f"exit {done.returncode}\n{done.stdout}\n{done.stderr}"
    alternatives = words if isinstance(words, tuple) else (words,)
    assert any(w in done.stdout for w in alternatives), done.stdout + done.stderr
    assert "done" in done.stdout
