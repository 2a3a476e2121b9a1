# Installs the build into a fresh prefix, then configures, builds and runs the consumer project
# in package-consumer/ against it: find_package(zyn-blas-axpy CONFIG REQUIRED) must give
# zyn::core and the installed plugin module's path, and the consumer must run a kernel of it.
# The pkg-config file must name the same module.
# The consumer is compiled with the build's flags, so that a sanitizer build links its runtime.
# Usage: cmake -DBUILD_DIR=path -DPREFIX=path -DWORK=path -DGENERATOR=name -DCXX=compiler
#              -DCXX_FLAGS=flags -DLIBDIR=lib -P check_package.cmake
file(REMOVE_RECURSE ${PREFIX} ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

run_step("configuring the consumer"
         ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/package-consumer -B ${WORK} -G ${GENERATOR}
         -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
         -DCMAKE_PREFIX_PATH=${PREFIX})
run_step("building the consumer" ${CMAKE_COMMAND} --build ${WORK})
run_step("running the consumer" ${WORK}/consumer)
if(NOT step_output MATCHES "target 12 24 36")
  message(FATAL_ERROR "the consumer printed:\n${step_output}")
endif()

run_step("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig
         pkg-config --variable=plugin_module zyn-blas-axpy)
string(STRIP "${step_output}" module)
file(REAL_PATH ${module} module)
file(REAL_PATH ${PREFIX}/${LIBDIR}/libzyn-blas-axpy.so installed)
if(NOT module STREQUAL installed)
  message(FATAL_ERROR "pkg-config names the module ${module}, installed is ${installed}")
endif()
file(REMOVE_RECURSE ${PREFIX} ${WORK})
