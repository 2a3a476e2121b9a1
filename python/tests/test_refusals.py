"""Values that would lose something if taken (an imaginary part, a mask, characters) are
refused, not converted; at() indices outside the array are IndexError whatever their type or
size; load() refuses anything but a regular file at once."""

import os
import threading

import numpy as np
import pytest

import zynaxpy
from conftest import DOT, PER_ELEMENT, REAL, REAL_OFFSET, VEC3


def masked(array):
    return np.ma.masked_array(array, mask=np.zeros(array.shape, bool))


S, T = np.ones(4), np.zeros(4)
VS, VT = np.ones((4, 4)), np.zeros((4, 4))

# (row, the refused call, exception, words the message holds)
REFUSED = [
    ("complex as a factor", lambda: zynaxpy.axpy(1 + 5j, S, T.copy()), TypeError, "complex"),
    ("np.complex128 as a factor", lambda: zynaxpy.axpy(np.complex128(1 + 5j), S, T.copy()),
     TypeError, "complex"),
    ("np.complex64 as a factor", lambda: zynaxpy.Kernel(REAL, factor=np.complex64(1 + 5j)),
     TypeError, "complex"),
    ("complex as a Vec3 component", lambda: zynaxpy.axpy((1.0, np.complex128(1j), 0.0), VS,
                                                         VT.copy()), TypeError, "complex"),
    ("a complex array", lambda: zynaxpy.axpy(1.0, S.astype(complex), T.copy()), TypeError,
     "complex128"),
    ("bytes as a factor", lambda: zynaxpy.axpy(b"abc", S, T.copy()), TypeError, "bytes"),
    ("bytearray as a factor", lambda: zynaxpy.Kernel(REAL, factor=bytearray(b"a")), TypeError,
     "bytes"),
    ("str as a factor", lambda: zynaxpy.axpy("2", S, T.copy()), TypeError, "text"),
    ("bytes as a Vec3", lambda: zynaxpy.Kernel(DOT, factor=b"abc"), TypeError, "bytes"),
    ("bytearray as a Vec3", lambda: zynaxpy.Kernel(DOT, factor=bytearray(b"abc")), TypeError,
     "bytes"),
    ("str as a Vec3", lambda: zynaxpy.Kernel(DOT, factor="abc"), TypeError, "text"),
    ("bytes as a Vec3 component", lambda: zynaxpy.axpy((1.0, b"a", 0.0), VS, VT.copy()),
     TypeError, "bytes"),
    ("a masked target", lambda: zynaxpy.axpy(1.0, S, masked(T.copy())), TypeError, "masked"),
    ("a masked source", lambda: zynaxpy.Kernel(VEC3, source=masked(VS)), TypeError, "masked"),
    ("a masked per-element factor", lambda: zynaxpy.axpy(masked(np.ones(4)), VS, VT.copy()),
     TypeError, "masked"),
    ("a masked Vec3", lambda: zynaxpy.Kernel(DOT, factor=masked(np.ones(3))), TypeError,
     "masked"),
    ("True as a factor", lambda: zynaxpy.axpy(True, S, T.copy()), TypeError, "boolean"),
    ("np.bool_ as a factor", lambda: zynaxpy.Kernel(REAL, factor=np.bool_(True)), TypeError,
     "boolean"),
    ("a boolean Vec3 component", lambda: zynaxpy.Kernel(DOT, factor=[True, 0.0, 0.0]),
     TypeError, "boolean"),
    ("a boolean offset", lambda: zynaxpy.Kernel(REAL_OFFSET, sourceOffset=True), TypeError,
     "integer"),
    ("a 0-d target", lambda: zynaxpy.Kernel(REAL, target=np.array(0.0)), ValueError,
     "an array of elements"),
    ("a 0-d per-element factor", lambda: zynaxpy.Kernel(PER_ELEMENT, factor=np.array(1.0)),
     ValueError, "an array of elements"),
    ("a 0-d complex array as a factor", lambda: zynaxpy.axpy(np.array(1j), S, T.copy()),
     TypeError, "complex"),
    ("a 0-d boolean array as a factor", lambda: zynaxpy.axpy(np.array(True), S, T.copy()),
     TypeError, "boolean"),
    ("a 0-d text array as a Vec3 component",
     lambda: zynaxpy.axpy((np.array("1"), 0.0, 0.0), VS, VT.copy()), TypeError, "text"),
    ("at() 2**70", lambda: zynaxpy.at(T, 2**70), IndexError, "outside axis 0 of size 4"),
    ("at() -2**70", lambda: zynaxpy.at(T, -2**70), IndexError, "outside axis 0"),
    ("at() np.uint64(2**63)", lambda: zynaxpy.at(T, np.uint64(2**63)), IndexError,
     "outside axis 0"),
    ("at() one past the end", lambda: zynaxpy.at(T, 4), IndexError, "outside axis 0"),
    ("at() one before the start", lambda: zynaxpy.at(T, -5), IndexError, "outside axis 0"),
    ("at() on the second axis", lambda: zynaxpy.at(VT, (1, 2**64)), IndexError,
     "outside axis 1 of size 4"),
    ("at() a float index", lambda: zynaxpy.at(T, 1.0), TypeError, "integers"),
    ("at() a boolean index", lambda: zynaxpy.at(T, True), TypeError, "integers"),
    ("at() a masked array", lambda: zynaxpy.at(masked(T), 0), TypeError, "MaskedArray"),
    ("load() a folder", lambda: zynaxpy.load(os.path.dirname(__file__)), ValueError,
     "not a regular file"),
    ("load() a device", lambda: zynaxpy.load("/dev/null"), ValueError, "not a regular file"),
]


@pytest.mark.parametrize("row, call, error, words", REFUSED, ids=[row[0] for row in REFUSED])
def test_refused(row, call, error, words):
    with pytest.raises(error) as refused:
        call()
    assert words in str(refused.value)


def test_a_refused_call_writes_nothing():
    t = np.zeros(4)
    with pytest.raises(TypeError):
        zynaxpy.axpy(1 + 5j, np.ones(4), t)
    with pytest.raises(TypeError):
        zynaxpy.axpy(np.ones(4), np.ones((4, 4)), masked(np.zeros((4, 4))))
    assert not t.any()


def test_load_refuses_a_named_pipe_at_once(tmp_path):
    """A pipe would block the loader for ever waiting for a writer."""
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    outcome = []

    def load():
        try:
            zynaxpy.load(str(fifo))
        except ValueError as refused:
            outcome.append(str(refused))

    loader = threading.Thread(target=load, daemon=True)
    loader.start()
    loader.join(timeout=10)
    if loader.is_alive():
        with open(fifo, "wb"):  # let the blocked loader go before failing
            pass
        pytest.fail("load() blocked on a named pipe")
    assert outcome and "not a regular file" in outcome[0]
