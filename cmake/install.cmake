# Install rules: zyn-run in bin/, the stand-in host library and the plugin module beside each
# other in the library folder, and the headers a host builds against (the framework interface,
# the plugin-side helpers it uses and the stand-in's host side) in include/. zyn-run finds the
# module by its path relative to its own folder, the same in the build tree and an installation.
file(RELATIVE_PATH zyn_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

set_target_properties(zyn-run PROPERTIES INSTALL_RPATH "$ORIGIN/${zyn_bin_to_lib}")
set_target_properties(zyn_blas_axpy PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS zyn-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zynCore LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS zyn_blas_axpy LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/zyn
                  ${PROJECT_SOURCE_DIR}/plugin-support/include/zyn
                  ${PROJECT_SOURCE_DIR}/standin-host/include/zynhost
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
