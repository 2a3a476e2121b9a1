"""The help texts of zynaxpy, read once when the extension is imported. Each function's text
opens with its signature and "--", which Python reads as the function's signature
(inspect.signature, help()); {kernels} stands for the table of what each kernel takes, which
the extension fills in from the table it chooses kernels by."""

MODULE = """Run the kernels of zyn task plugins in place on NumPy arrays.

axpy(factor, source, target) computes target += factor * source in place, choosing one of the
eight kernels of the plugin Math.BLAS.AXPY from the shapes it is given (which() says which):

    import numpy as np, zynaxpy
    s = np.ones((1000, 4)); t = np.zeros((1000, 4))   # Vec3 arrays: x, y, z and a padding double
    zynaxpy.axpy(0.5, s, t)                            # t[:, :3] += 0.5 * s[:, :3]

Arrays are bound without copying: Real as 1-D float64, Vec3 as (n, 4) float64 (x, y, z and a
fourth double that no kernel reads or writes), Matrix3x3 as (n, 3, 4) float64; C-contiguous,
native byte order, and writeable where the kernel writes. As in NumPy, a shape no kernel takes
is a ValueError and a value of the wrong type a TypeError, each naming the argument; complex
numbers, booleans, text and bytes as numbers, and masked arrays are refused. Kernel binds an
implementation's parameters once for repeated runs; every run checks that each bound array
still has the memory, shape, dtype and flags it was bound with.

On import the module loads the plugin module built beside the host library (default_module),
or, when the environment variable ZYNAXPY_PLUGIN names a plugin module, that module instead;
load() adds others. threads=0, in every call that takes threads, means the default thread
count: set_num_threads(), else the environment variable ZYN_NUM_THREADS at import, else all
cores.
"""

AXPY = """axpy(factor, source, target, *, offsets=None, out=None, threads=0)
--

target += factor * source in place, bit for bit as NumPy's expressions compute it (no fused
multiply-add); returns target. With out, target is only read and out receives what
o = target.copy(); axpy(factor, source, o) gives (every double of target copied, the fourth of
a Vec3 too), and out is returned. out must be a separate array of target's shape and dtype
(np.empty_like(target)), writeable and C-contiguous, or target itself (in place); an out that
shares memory with any input otherwise is a ValueError, and nothing is written. The kernel
follows from what is given (which() names it):

  factor              source, target      -> kernel
{kernels}

A Vec3 factor is a tuple or list of 3 numbers (NumPy floats too); an ndarray factor is always
per element, also when it has 3 elements; a 0-d array is a number. The dot product of a Vec3
factor is summed as (x*fx + y*fy) + z*fz, each product and sum rounded on its own, and then
added to each of x, y and z. Without offsets the arrays must have the same length; with them
each array's window is shifted by its offset and cut to its length, and the shortest window
decides how many elements are updated. A shape no kernel takes (an (n, 3) array: pad it to
(n, 4) with np.pad(a, ((0, 0), (0, 1)))) is a ValueError saying how to fix it; a value of a
type no kernel takes (a list as an array) is a TypeError. threads: 0 for the default
(get_num_threads()), else up to that many threads.

Semantics:
- Overlapping views give the in-order result, element by element in ascending order, unlike
  NumPy's buffered expression, which reads all of source first. For t = [1., 2., 3., 4.]:
      zynaxpy.axpy(1.0, t[:-1], t[1:])   gives t == [1., 3., 6., 10.]
      t[1:] += 1.0 * t[:-1]              gives t == [1., 3., 5., 7.]
- The fourth double of a Vec3 (and of each matrix row) is never read or written.
- The 3x3 kernel sums each row as (M[r,0]*x + M[r,1]*y) + M[r,2]*z. NumPy's einsum and matmul
  sum in other orders and round differently: they are not bit-equal; the explicit row sums are.
- Two Python threads running axpy() on the same target at once race, as NumPy's would.
"""

WHICH = """which(factor, source, target, *, offsets=None, out=None, threads=0)
--

The name of the implementation that axpy() runs for the same arguments, as a str
("REAL3n_REAL_REAL3n"), without running it. Raises what axpy() raises for arguments no kernel
takes; out and threads are checked as axpy() checks them and do not change the choice.
"""

RUN = """run(implementation, *, domain=None, threads=0, **bindings)
--

Bind the keyword parameters to a kernel of implementation (NAME or PLUGIN/NAME) and run it
once, as Kernel(implementation, **bindings).run(domain, threads=threads).
"""

SET_NUM_THREADS = """set_num_threads(n)
--

Set what threads=0 means in every later call: n threads (capped at the cores); 0 restores the
default (ZYN_NUM_THREADS at import, else all cores). n is an int from 0 to 1024: more is a
ValueError giving the range, a bool or float a TypeError.
"""

GET_NUM_THREADS = """get_num_threads()
--

The threads a call with threads=0 runs on at most: set_num_threads(), else ZYN_NUM_THREADS at
import, else all cores; capped at the cores this process may use. A ZYN_NUM_THREADS that is not
a count from 0 to 1024 is ignored with a RuntimeWarning naming it.
"""

LOAD = """load(path)
--

Load the plugin module at path (once; loading it again does nothing), with the GIL released
while the loader runs. Its plugins stay registered until the process ends. Raises ValueError
for a path that is not a regular file, OSError when the loader refuses it.
"""

MODULES = """modules()
--

The paths of the loaded plugin modules, in load order.
"""

PLUGINS = """plugins()
--

The registered plugins: a list of dicts with "name", "device" (0 for the CPU) and
"implementations" (their names, in registration order).
"""

IMPLEMENTATIONS = """implementations()
--

The names of every registered implementation, plugin by plugin.
"""

PARAMETERS = """parameters(implementation)
--

The parameter table of an implementation's kernel: a list of dicts with "name", "kind"
("scalar" or "array"), "format" ("Real", "Vec3", "UInt", "Matrix3x3"), "access" ("read" or
"read-write") and "default" (a scalar's default text, an array's default path), in the order
the kernel declares them. implementation is NAME or PLUGIN/NAME.
"""

AT = """at(array, index)
--

Bind a scalar parameter to the value at array[index] instead of a copy: the kernel reads it
from the array's memory for every element, after the element before it is written. index is
an int or a tuple of ints (trailing axes 0): at(t, 3) is element 3 of a Real array or the Vec3
in row 3 of an (n, 4) array; at(t, (3, 1)) is the y of that Vec3. An index outside the array
is an IndexError, whatever its size.
"""

ELEMENT = """A place inside a NumPy array that a scalar parameter reads from; made by at()."""

KERNEL = """Kernel(implementation, /, **bindings)
--

A kernel of one implementation, with its parameters bound by keyword.

Kernel("REAL3n_REAL_REAL3n", factor=0.5, source=s, target=t) creates the kernel and binds
its parameters; bind() rebinds any of them later. Arrays bind to NumPy arrays in place;
scalars to numbers (Real; a 0-d array too), integers from 0 to 2**32 - 1 (UInt offsets) or 3
or 4 numbers (Vec3), which are copied, or to at(array, index), which the kernel reads from the
array's memory at every element (a factor inside the target changes as the target is written).
The kernel keeps every bound object alive while it is bound. A run refuses (ValueError) an
array resized, given another dtype or made read-only since it was bound, also when Python code
that the run calls (a domain's __index__, a generator of ranges) changed it; while a run has
released the GIL, NumPy refuses to resize its arrays. One kernel run from several Python
threads at once races as NumPy would on the same arrays.
"""

KERNEL_INIT = """__init__(self, implementation, /, **bindings)
--

Create a kernel of implementation (NAME or PLUGIN/NAME) and bind the parameters given by
keyword.
"""

KERNEL_BIND = """bind(self, /, **bindings)
--

Bind parameters by keyword and return the kernel. Every value is checked before any is
bound, so a refused call changes nothing.
"""

KERNEL_RUN = """run($self, /, domain=None, *, threads=0, out=None)
--

Run over domain, a pair (begin, end), or over [0, len(target)) without one, on up to threads
threads (0: get_num_threads(); at most the cores are used, and more than 1024 is refused with
ValueError). The host splits the domain into parts only where it is large enough to pay and
the parts give the same bits as one range: otherwise it runs as one range on the calling
thread. plan() tells which. A kernel without offsets refuses a domain outside its arrays
(ValueError); any kernel refuses to run with an array resized, given another dtype or made
read-only since it was bound (ValueError naming the parameter).
With out, the bound target is only read and stays bound: out receives a copy of it with the
elements updated that run(domain) would update, and is returned; out is taken and refused as
in axpy(out=), against every bound array.
"""

KERNEL_PLAN = """plan($self, /, domain=None, *, threads=0)
--

How run(domain, threads=threads) runs with the parameters as bound now, without running it: a
dict with "domain" (begin, end), "parts" (how many ranges it runs as), "threads" (the threads
available to run them, the calling thread included; parts may outnumber them, as a thread that
comes free takes the next part) and "not_split_because" (why it runs as one range, or None
when it is split). The host splits off no part smaller than minimum_part elements. A run made
while another call holds the host's workers runs as one range whatever the plan said.
"""

KERNEL_RUN_RANGES = """run_ranges(self, /, ranges)
--

Run each (begin, end) of ranges in order, on the calling thread, once all of ranges has been
read. A kernel without offsets refuses a range outside its arrays (ValueError) before it runs
any.
"""

REPR = """__repr__(self, /)
--

A description of the object: what it is and what it holds.
"""
