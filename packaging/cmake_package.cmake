# CMake package and pkg-config file, both relocatable: they find the prefix from where they lie.
include(CMakePackageConfigHelpers)
set(carvisk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Carvisk)
install(EXPORT CarviskTargets NAMESPACE Carvisk:: DESTINATION ${carvisk_cmake_dir} COMPONENT development)
configure_package_config_file(CarviskConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/CarviskConfig.cmake
                              INSTALL_DESTINATION ${carvisk_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/CarviskConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/CarviskConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/CarviskConfigVersion.cmake
        DESTINATION ${carvisk_cmake_dir} COMPONENT development)

set(carvisk_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH carvisk_pc_to_prefix /prefix/${carvisk_pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" carvisk_pc_to_prefix "${carvisk_pc_to_prefix}")
configure_file(carvisk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/carvisk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/carvisk.pc DESTINATION ${carvisk_pkgconfig_dir} COMPONENT development)
