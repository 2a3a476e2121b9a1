"""zynaxpy: the AXPY kernels of the zyn plugin Math.BLAS.AXPY, run in place on NumPy arrays.

The functions live in the compiled extension zynaxpy._zynaxpy; this package re-exports them.
"""

from ._zynaxpy import (
    Element,
    Kernel,
    __doc__,
    __version__,
    at,
    axpy,
    default_module,
    get_num_threads,
    implementations,
    load,
    minimum_part,
    modules,
    parameters,
    plugins,
    run,
    set_num_threads,
    which,
)

__all__ = [
    "Element",
    "Kernel",
    "__version__",
    "at",
    "axpy",
    "default_module",
    "get_num_threads",
    "implementations",
    "load",
    "minimum_part",
    "modules",
    "parameters",
    "plugins",
    "run",
    "set_num_threads",
    "which",
]
