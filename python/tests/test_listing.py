"""What the module reports about the loaded plugins and their kernels."""

import zynaxpy
from conftest import ALL


def test_the_default_module_registers_the_eight_implementations():
    assert zynaxpy.default_module in zynaxpy.modules()
    plugins = {plugin["name"]: plugin for plugin in zynaxpy.plugins()}
    assert plugins["Math.BLAS.AXPY"]["device"] == 0
    assert plugins["Math.BLAS.AXPY"]["implementations"] == ALL
    assert all(name in zynaxpy.implementations() for name in ALL)


def test_loading_a_module_again_changes_nothing():
    before = zynaxpy.plugins()
    zynaxpy.load(zynaxpy.default_module)
    assert zynaxpy.plugins() == before


def test_parameter_tables():
    table = zynaxpy.parameters("Math.BLAS.AXPY/REAL3n_3x3n_REAL3n")
    assert table == [
        {"name": "target", "kind": "array", "format": "Vec3", "access": "read-write",
         "default": "@target"},
        {"name": "factor", "kind": "array", "format": "Matrix3x3", "access": "read",
         "default": "@factor"},
        {"name": "source", "kind": "array", "format": "Vec3", "access": "read",
         "default": "@source"},
    ]
    names = [p["name"] for p in zynaxpy.parameters("REAL3n_REALn_REAL3n_offset")]
    assert names == ["factor", "factorOffset", "source", "sourceOffset", "target", "targetOffset"]
    offset = zynaxpy.Kernel("REALn_REAL_REALn_offset").parameters[2]
    assert offset == {"name": "sourceOffset", "kind": "scalar", "format": "UInt",
                      "access": "read", "default": ""}


def test_help_shows_docstrings():
    assert "in place" in zynaxpy.__doc__
    assert "threads" in zynaxpy.Kernel.run.__doc__
    assert "not_split_because" in zynaxpy.Kernel.plan.__doc__
    assert "at(array" in zynaxpy.Kernel.__doc__
