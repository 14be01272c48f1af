# `cpack -G DEB` in a Linux build folder: one package `carvisk` with the library, its development
# files, the CLI and the system files. Dependencies come from dpkg-shlibdeps, the library's shlibs
# file and the ldconfig trigger from CPack itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME carvisk)
set(CPACK_PACKAGE_VENDOR "Carvisk")
set(CPACK_PACKAGE_CONTACT "Carvisk maintainers <carvisk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reads the SMART health record of SD cards")
set(CPACK_PACKAGE_DESCRIPTION
    "The SMART library libcarvisk (flat C API, CMake package and pkg-config file), the command-line tool carvisk with its man page, a udev rule for access without root and a systemd timer that writes the metrics for the Prometheus node exporter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "prometheus-node-exporter")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(carvisk_deb_control ${CMAKE_CURRENT_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${carvisk_deb_control})
# The configuration in /etc belongs to the administrator: dpkg keeps local changes.
file(CONFIGURE OUTPUT ${carvisk_deb_control}/conffiles CONTENT "${CARVISK_SYSTEM_CONFIG_DIR}/config\n")
# The library's folder changed: libc's ldconfig trigger refreshes the linker cache.
file(CONFIGURE OUTPUT ${carvisk_deb_control}/triggers CONTENT "activate-noawait ldconfig\n")
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/deb/${script} ${carvisk_deb_control}/${script} COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${carvisk_deb_control}/conffiles ${carvisk_deb_control}/triggers ${carvisk_deb_control}/postinst ${carvisk_deb_control}/prerm
    ${carvisk_deb_control}/postrm)

include(CPack)
