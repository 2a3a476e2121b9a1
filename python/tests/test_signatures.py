"""Every public function and method has a signature inspect reads, matching its stub."""

import ast
import inspect
import pathlib

import numpy as np
import pytest

import zynaxpy

STUB = pathlib.Path(zynaxpy.__file__).with_name("__init__.pyi")


def stub_functions():
    """name -> parameter names, for the functions and methods of the stub."""
    tree = ast.parse(STUB.read_text())
    found = {}
    for node in tree.body:
        members = node.body if isinstance(node, ast.ClassDef) else [node]
        for member in members:
            if isinstance(member, ast.FunctionDef) and not any(
                    isinstance(d, ast.Name) and d.id == "property" for d in member.decorator_list):
                arguments = member.args
                names = [a.arg for a in arguments.posonlyargs + arguments.args
                         + arguments.kwonlyargs]
                names += [f"**{arguments.kwarg.arg}"] if arguments.kwarg else []
                prefix = f"{node.name}." if isinstance(node, ast.ClassDef) else ""
                found[prefix + member.name] = names
    return found


STUBS = stub_functions()


def parameter_names(function):
    return [("**" if p.kind is p.VAR_KEYWORD else "") + p.name
            for p in inspect.signature(function).parameters.values()]


@pytest.mark.parametrize("name", sorted(STUBS))
def test_the_signature_is_the_stubs(name):
    owner, _, member = name.rpartition(".")
    function = getattr(getattr(zynaxpy, owner), member) if owner else getattr(zynaxpy, name)
    assert parameter_names(function) == STUBS[name]


def test_every_public_function_has_a_stub():
    public = {name for name in zynaxpy.__all__ if callable(getattr(zynaxpy, name))
              and not isinstance(getattr(zynaxpy, name), type)}
    assert public <= set(STUBS)


@pytest.mark.parametrize("method", [zynaxpy.Kernel.__repr__, zynaxpy.Element.__repr__])
def test_special_methods_have_signatures_too(method):
    assert parameter_names(method) == ["self"]


def test_axpy_defaults():
    parameters = inspect.signature(zynaxpy.axpy).parameters
    assert parameters["offsets"].default is None and parameters["threads"].default == 0
    assert parameters["offsets"].kind is inspect.Parameter.KEYWORD_ONLY


def test_help_tells_the_semantics():
    text = zynaxpy.axpy.__doc__
    for words in ("in-order", "[1., 3., 6., 10.]", "[1., 3., 5., 7.]", "fourth double",
                  "einsum", "race", "(x*fx + y*fy) + z*fz", "added to each of x, y and z",
                  "np.pad(a, ((0, 0), (0, 1)))"):
        assert words in text
    assert "ZYNAXPY_PLUGIN" in zynaxpy.__doc__ and "ZYN_NUM_THREADS" in zynaxpy.__doc__


def test_help_gives_the_table_the_kernels_are_chosen_by():
    """The table in help(axpy) is the one a refusal prints: one line per kernel, in order."""
    with pytest.raises(ValueError) as refused:
        zynaxpy.axpy((1.0, 2.0, 3.0), np.ones(2), np.zeros(2))
    table = str(refused.value).split("take (factor, source and target):\n")[1]
    assert table in zynaxpy.axpy.__doc__
    rows = table.splitlines()
    assert [row.split("-> ")[1].split()[0] for row in rows] == zynaxpy.implementations()
