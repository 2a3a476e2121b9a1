# Install rules and the package a host builds against. zyn-run goes in bin/, the stand-in host
# library and the plugin module beside each other in the library folder, and the headers a
# host builds against (the framework interface with the plugin-side helpers it uses, and the
# stand-in's host side) in include/. zyn-run finds the module by its path relative to its own
# folder, the same in the build tree and an installation.
#
# The package: find_package(zyn-blas-axpy CONFIG) gives the targets zyn::core (the stand-in
# host library, with the interface headers), zyn::blas_axpy (the plugin module) and zyn::zyn-run,
# and ZYN_BLAS_AXPY_PLUGIN_MODULE, the installed module's path; zyn-blas-axpy.pc gives the same
# to pkg-config, the module's path as its variable plugin_module.
include(CMakePackageConfigHelpers)

file(RELATIVE_PATH zyn_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(zyn-run PROPERTIES INSTALL_RPATH "$ORIGIN/${zyn_bin_to_lib}")
set_target_properties(zyn_blas_axpy PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS zyn-run EXPORT zyn-blas-axpyTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zynCore zyn_interface EXPORT zyn-blas-axpyTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS zyn_blas_axpy EXPORT zyn-blas-axpyTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/zyn
                  ${PROJECT_SOURCE_DIR}/standin-host/include/zynhost
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(zyn_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zyn-blas-axpy)
install(EXPORT zyn-blas-axpyTargets NAMESPACE zyn:: DESTINATION ${zyn_package_dir})
# The module's file name as plugin/CMakeLists.txt makes it.
set(zyn_plugin_module_install_path ${CMAKE_INSTALL_LIBDIR}/libzyn-blas-axpy.so)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/zyn-blas-axpyConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zyn-blas-axpyConfig.cmake INSTALL_DESTINATION ${zyn_package_dir}
  PATH_VARS zyn_plugin_module_install_path CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zyn-blas-axpyConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
# The .pc file finds the prefix from its own folder, so that any install prefix works.
file(RELATIVE_PATH zyn_pkgconfig_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" zyn_pkgconfig_to_prefix "${zyn_pkgconfig_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zyn-blas-axpy.pc.in
               ${PROJECT_BINARY_DIR}/zyn-blas-axpy.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zyn-blas-axpyConfig.cmake
              ${PROJECT_BINARY_DIR}/zyn-blas-axpyConfigVersion.cmake
        DESTINATION ${zyn_package_dir})
install(FILES ${PROJECT_BINARY_DIR}/zyn-blas-axpy.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
