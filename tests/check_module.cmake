# Checks the built plugin module: its dynamic symbol table defines no function and no unique
# symbol (a plugin exports nothing; unique symbols would keep it from unloading), and its code
# holds no fused multiply-add instruction. Given FORBIDDEN, a regular expression such as "zmm",
# no instruction matches it either: a capped test copy holds no code of the loops wider than its
# cap.
# Usage: cmake -DMODULE=path -DNM=nm -DOBJDUMP=objdump [-DFORBIDDEN=regex]
#              -P check_module.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]* [TWiu] [^\n]*" exported "${symbols}")
if(exported)
  message(FATAL_ERROR "the module defines dynamic symbols:\n${exported}")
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
if(DEFINED FORBIDDEN)
  string(REGEX MATCHALL "[^\n]*(${FORBIDDEN})[^\n]*" wider "${code}")
  if(wider)
    list(GET wider 0 first)
    message(FATAL_ERROR "the module holds code wider than its cap:\n${first}")
  endif()
endif()
