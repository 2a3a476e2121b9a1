"""Uses every public function of zynaxpy with its types, for mypy --strict (test_typing.py)
and as a run of them all."""

import numpy as np
import numpy.typing as npt

import zynaxpy


def main() -> None:
    source: npt.NDArray[np.float64] = np.ones((8, 4))
    target: npt.NDArray[np.float64] = np.zeros((8, 4))
    result = zynaxpy.axpy(0.5, source, target, threads=1)
    zynaxpy.axpy((1.0, 0.0, 0.0), source, target)
    zynaxpy.axpy((np.float64(1.0), np.float64(0.5), np.float64(0.0)), source, target)
    zynaxpy.axpy(np.array(0.5), source, target)
    vec3: str = zynaxpy.which(2.0, source, target, offsets={"source": 1}, threads=1)
    zynaxpy.axpy(np.ones(8), source, target, offsets={"source": 1, "target": 0, "factor": 2})
    name: str = zynaxpy.which(np.ones((8, 3, 4)), source, target)
    kernel = zynaxpy.Kernel("REAL3n_REAL_REAL3n", factor=2.0, source=source, target=target)
    kernel.bind(factor=zynaxpy.at(target, (0, 1))).run((0, 4), threads=0)
    kernel.run_ranges([(4, 8)])
    plan = kernel.plan()
    parts: int = plan["parts"]
    threads: int = plan["threads"]
    zynaxpy.run("REALn__REAL_REALn", factor=1.0, source=np.ones(3), target=np.zeros(3))
    zynaxpy.set_num_threads(zynaxpy.get_num_threads())
    zynaxpy.load(zynaxpy.default_module)
    element = zynaxpy.at(source, 2)
    names = [p["name"] for p in zynaxpy.parameters(name)]
    plugins = [plugin["name"] for plugin in zynaxpy.plugins()]
    print(zynaxpy.__version__, result.shape, parts, threads, vec3, element.byte_offset, names,
          plugins,
          zynaxpy.modules(), len(zynaxpy.implementations()), kernel.implementation,
          sorted(kernel.bound), len(kernel.parameters), element.array.shape)


if __name__ == "__main__":
    main()
