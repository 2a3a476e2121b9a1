# Checks that a program holds no instruction on 512-bit registers or mask registers, so that it
# runs on a processor without AVX-512.
# Usage: cmake -DPROGRAM=path -DOBJDUMP=objdump -P check_no_zmm.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${PROGRAM}
                OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT code MATCHES "mulpd")
  message(FATAL_ERROR "objdump found no packed multiply in ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*%(zmm|k[0-7])[^\n]*" wide "${code}")
if(wide)
  list(GET wide 0 first)
  message(FATAL_ERROR "${PROGRAM} holds AVX-512 code:\n${first}")
endif()
