# Warnings for the project's own targets, and the floating-point rule for
# everything that computes kernel arithmetic: no contraction into fused
# multiply-add, so results are the separately rounded products and sums.
add_library(zyn_warnings INTERFACE)
add_library(zyn::warnings ALIAS zyn_warnings)
target_compile_options(zyn_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                              -Wno-sign-conversion)
if(ZYN_WARNINGS_AS_ERRORS)
  target_compile_options(zyn_warnings INTERFACE -Werror)
endif()

add_library(zyn_strict_fp INTERFACE)
add_library(zyn::strict_fp ALIAS zyn_strict_fp)
target_compile_options(zyn_strict_fp INTERFACE -ffp-contract=off)
