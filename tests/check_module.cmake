# Checks the shipped plugin module: its dynamic symbol table defines no function and no unique
# symbol (a plugin exports nothing; unique symbols would keep it from unloading), it imports no
# function that reads the environment (the module has no setting: only the processor decides
# which loops it runs), and its code holds no fused multiply-add instruction.
# Usage: cmake -DMODULE=path -DNM=nm -DOBJDUMP=objdump -P check_module.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]* [TWiu] [^\n]*" exported "${symbols}")
if(exported)
  message(FATAL_ERROR "the module defines dynamic symbols:\n${exported}")
endif()

execute_process(COMMAND ${NM} -D --undefined-only ${MODULE}
                OUTPUT_VARIABLE imports RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT imports MATCHES " U ")
  message(FATAL_ERROR "nm found no imported symbols in ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]* U (secure_)?getenv[@\n][^\n]*" environment "${imports}\n")
if(environment)
  message(FATAL_ERROR "the module reads the environment:\n${environment}")
endif()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${MODULE}
                OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]*vf(n)?m(add|sub)[^\n]*" fused "${code}")
if(fused)
  message(FATAL_ERROR "the module contains fused multiply-add instructions:\n${fused}")
endif()
