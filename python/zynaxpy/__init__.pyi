"""Types of zynaxpy's public functions and classes."""

from typing import Any, Iterable, Mapping, Sequence, Tuple, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
default_module: str
minimum_part: int

Float64Array = npt.NDArray[np.float64]
# A number: Python's, NumPy's, or a 0-d array.
Number = Union[float, int, np.floating[Any], np.integer[Any], Float64Array]
# A Real factor, a Vec3 factor (x, y, z) or a per-element or matrix factor array.
Factor = Union[Number, Sequence[Number]]
Range = Tuple[int, int]

class PluginInfo(TypedDict):
    name: str
    device: int
    implementations: list[str]

class ParameterInfo(TypedDict):
    name: str
    kind: str
    format: str
    access: str
    default: str

class Plan(TypedDict):
    domain: Range
    parts: int
    threads: int
    not_split_because: str | None

class Element:
    @property
    def array(self) -> npt.NDArray[Any]: ...
    @property
    def byte_offset(self) -> int: ...

class Kernel:
    def __init__(self, implementation: str, /, **bindings: object) -> None: ...
    def bind(self, /, **bindings: object) -> Kernel: ...
    @overload
    def run(self, /, domain: Range | None = None, *, threads: int = 0, out: None = None) -> None: ...
    @overload
    def run(
        self, /, domain: Range | None = None, *, threads: int = 0, out: Float64Array
    ) -> Float64Array: ...
    def plan(self, /, domain: Range | None = None, *, threads: int = 0) -> Plan: ...
    def run_ranges(self, /, ranges: Iterable[Range]) -> None: ...
    @property
    def implementation(self) -> str: ...
    @property
    def parameters(self) -> list[ParameterInfo]: ...
    @property
    def bound(self) -> dict[str, object]: ...

def axpy(
    factor: Factor,
    source: Float64Array,
    target: Float64Array,
    *,
    offsets: Mapping[str, int] | None = None,
    out: Float64Array | None = None,
    threads: int = 0,
) -> Float64Array: ...
def which(
    factor: Factor,
    source: Float64Array,
    target: Float64Array,
    *,
    offsets: Mapping[str, int] | None = None,
    out: Float64Array | None = None,
    threads: int = 0,
) -> str: ...
def run(
    implementation: str, *, domain: Range | None = None, threads: int = 0, **bindings: object
) -> None: ...
def at(array: npt.NDArray[Any], index: int | Tuple[int, ...]) -> Element: ...
def set_num_threads(n: int) -> None: ...
def get_num_threads() -> int: ...
def load(path: str) -> None: ...
def modules() -> list[str]: ...
def plugins() -> list[PluginInfo]: ...
def implementations() -> list[str]: ...
def parameters(implementation: str) -> list[ParameterInfo]: ...
