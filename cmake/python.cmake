# Finds what the Python module zynaxpy needs: an interpreter with its development files and
# NumPy, and pybind11. Sets ZYN_PYTHON_FOUND.
#
# Debian's interpreter carries the packaged NumPy, pytest and Hypothesis, so it is preferred to
# whatever python3 comes first on PATH (a pyenv shim, a virtual environment without NumPy).
# Pass -DPython3_EXECUTABLE=... to choose another.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python interpreter for zynaxpy")
endif()
find_package(Python3 3.9 COMPONENTS Interpreter Development.Module NumPy)
if(Python3_FOUND)
  find_package(pybind11 2.6 CONFIG)
endif()
if(Python3_FOUND AND pybind11_FOUND)
  set(ZYN_PYTHON_FOUND TRUE)
else()
  set(ZYN_PYTHON_FOUND FALSE)
endif()
