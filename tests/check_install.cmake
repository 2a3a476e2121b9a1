# Installs the build into a fresh prefix and runs the installed zyn-run there: it must find the
# installed plugin module on its own (no --plugin, no ZYN_PLUGIN_PATH) and list its eight
# implementations, and the headers a host needs must be in place.
# Usage: cmake -DBUILD_DIR=path -DPREFIX=path -DBINDIR=bin -DLIBDIR=lib -DINCLUDEDIR=include
#              -DNM=nm -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

foreach(installed ${BINDIR}/zyn-run ${LIBDIR}/libzyn-blas-axpy.so ${LIBDIR}/libzynCore.so
                  ${INCLUDEDIR}/zyn/TaskPlugin.h ${INCLUDEDIR}/zyn/CpuKernel.h
                  ${INCLUDEDIR}/zynhost/Module.h ${INCLUDEDIR}/zynhost/HostedKernel.h)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "the installation has no ${installed}")
  endif()
endforeach()

# The test hooks stay in the test build of the host library: no header of theirs is installed
# and the installed library exports none of them.
foreach(hook_header zynhost/Hooks.h zynhost/FailurePoints.h)
  if(EXISTS ${PREFIX}/${INCLUDEDIR}/${hook_header})
    message(FATAL_ERROR "the installation holds the test hooks' ${hook_header}")
  endif()
endforeach()
execute_process(COMMAND ${NM} -D -C --defined-only ${PREFIX}/${LIBDIR}/libzynCore.so
                OUTPUT_VARIABLE exported RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT exported MATCHES "zynhost::planDomain")
  message(FATAL_ERROR "cannot list what the installed libzynCore.so exports (${status})")
endif()
foreach(hook setObserver failAt checkInjectedFailure InjectedFailure Observer)
  if(exported MATCHES "zynhost::${hook}")
    message(FATAL_ERROR "the installed libzynCore.so exports the test hook zynhost::${hook}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ZYN_PLUGIN_PATH
                        ${PREFIX}/${BINDIR}/zyn-run list
                WORKING_DIRECTORY ${PREFIX}
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed zyn-run list failed (${status}): ${errors}")
endif()
if(NOT listed MATCHES "plugin Math.BLAS.AXPY \\(device 0\\): 8 implementations")
  message(FATAL_ERROR "the installed zyn-run listed:\n${listed}")
endif()
file(REMOVE_RECURSE ${PREFIX})
