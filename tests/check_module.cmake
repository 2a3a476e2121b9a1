# Checks the shipped plugin module: its dynamic symbol table defines no function and no unique
# symbol (a plugin exports nothing; unique symbols would keep it from unloading), it imports no
# function that reads the environment (the module has no setting: only the processor decides
# which loops it runs), and its code holds no fused multiply-add instruction.
# Usage: cmake -DMODULE=path -DNM=nm -DOBJDUMP=objdump -P check_module.cmake

# The output of a tool run on the module, in variable.
function(module_listing variable tool)
  execute_process(COMMAND ${tool} ${ARGN} ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} failed on ${MODULE}")
  endif()
  set(${variable} "${listing}" PARENT_SCOPE)
endfunction()

module_listing(symbols ${NM} -D --defined-only)
string(REGEX MATCHALL "[^\n]* [TWiu] [^\n]*" exported "${symbols}")
if(exported)
  message(FATAL_ERROR "the module defines dynamic symbols:\n${exported}")
endif()

module_listing(imports ${NM} -D --undefined-only)
if(NOT imports MATCHES " U ")
  message(FATAL_ERROR "nm found no imported symbols in ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]* U (secure_)?getenv[@\n][^\n]*" environment "${imports}\n")
if(environment)
  message(FATAL_ERROR "the module reads the environment:\n${environment}")
endif()

module_listing(code ${OBJDUMP} -d --no-show-raw-insn)
string(REGEX MATCHALL "[^\n]*vf(n)?m(add|sub)[^\n]*" fused "${code}")
if(fused)
  message(FATAL_ERROR "the module contains fused multiply-add instructions:\n${fused}")
endif()
