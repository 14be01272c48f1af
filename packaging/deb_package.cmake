# `cpack -G DEB` in a Linux build folder: the packages Debian would make of Carvisk, one per
# install component (packaging/CMakeLists.txt):
#   libcarvisk0     the shared library (SONAME libcarvisk.so.0, multiarch folder) and its configuration
#   libcarvisk-dev  carvisk.h, the libcarvisk.so link, the CMake package and carvisk.pc
#   carvisk         the command-line tool, its man pages, the udev rule, the metrics units and files
#   tessaly         the desktop tool with its menu entry, icon and AppStream metadata
# Dependencies come from dpkg-shlibdeps; those it cannot see (the configuration, the library that
# tessaly loads at run time) are written here.
set(CARVISK_PACKAGE_MAINTAINER "Carvisk maintainers <maintainers@carvisk.example>" CACHE STRING
    "Maintainer field and changelog signature of the Debian packages")
set(CARVISK_DEB_RELEASE 1 CACHE STRING "Debian revision of the packages (the part after the dash)")
set(carvisk_deb_version ${PROJECT_VERSION}-${CARVISK_DEB_RELEASE})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${carvisk_components})
set(CPACK_PACKAGE_NAME carvisk)
set(CPACK_PACKAGE_VENDOR "Carvisk")
set(CPACK_PACKAGE_CONTACT "${CARVISK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE carvisk)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CARVISK_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library's shlibs file: hosts built against this version run with it and every later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Within one build the packages go together: each names the others at exactly this version.
set(carvisk_same "(= ${carvisk_deb_version})")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libcarvisk0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "SMART health library for SD cards
libcarvisk reads the health record that an SD card's controller keeps
about its flash (erase counts, bad and spare blocks, life remaining)
through a flat C API, from a card in an ordinary slot or in the vendor
reader.

This package holds the shared library and its configuration
/etc/carvisk/config. The programs carvisk (command line) and tessaly
(desktop) are in packages of their own.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libcarvisk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libcarvisk0 ${carvisk_same}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "SMART health library for SD cards - development files
libcarvisk reads the health record that an SD card's controller keeps
about its flash through a flat C API.

This package holds the headers carvisk.h and carvisk_health.h, the
link libcarvisk.so, the CMake package (find_package(Carvisk), target
Carvisk::carvisk) and the pkg-config file carvisk.pc. The programs
carvisk and tessaly use the same library.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME carvisk)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
# The program links the library's code in; it shares only the configuration with libcarvisk0.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libcarvisk0 ${carvisk_same}")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "prometheus-node-exporter, tessaly")
set(CPACK_DEBIAN_CLI_DESCRIPTION "reads the SMART health record of SD cards
carvisk reads the health record that an SD card's controller keeps about
its flash, for one card or every card at once, and prints every value
with a health verdict as text, JSON or Prometheus metrics. It lists
drives and vendor readers, restores a card's sector 0 after an
interrupted read and shows how a card wore over time.

This package also holds a udev rule for access without root and a
systemd timer that writes the metrics for the node exporter. The desktop
tool tessaly, in its own package, shows the same record in a window.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tessaly)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# The window loads libcarvisk.so.0 at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libcarvisk0 ${carvisk_same}")
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS "carvisk")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "desktop tool that shows the SMART health record of SD cards
tessaly reads the health record that an SD card's controller keeps about
its flash and shows it in one window with a verdict, a details view with
charts of the erase counts, and a report to save.

The command-line tool carvisk, in its own package, reads the same record
from scripts and for many cards at once.")

# Control files of the library: the configuration in /etc belongs to the administrator (dpkg
# keeps local changes), and the linker cache learns of the new library through libc's trigger.
set(carvisk_deb_control ${CMAKE_CURRENT_BINARY_DIR}/deb)
file(MAKE_DIRECTORY ${carvisk_deb_control}/library ${carvisk_deb_control}/cli)
file(CONFIGURE OUTPUT ${carvisk_deb_control}/library/conffiles CONTENT "${CARVISK_SYSTEM_CONFIG_DIR}/config\n")
file(CONFIGURE OUTPUT ${carvisk_deb_control}/library/triggers CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${carvisk_deb_control}/library/conffiles
                                               ${carvisk_deb_control}/library/triggers)
# Its own maintainer scripts, also so that CPack writes none that call ldconfig besides the trigger.
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/deb/library-${script} ${carvisk_deb_control}/library/${script} COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${carvisk_deb_control}/library/${script})
endforeach()
# The programs' package: the udev rule and the metrics units.
foreach(script postinst prerm postrm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/deb/${script} ${carvisk_deb_control}/cli/${script} COPYONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${carvisk_deb_control}/cli/${script})
endforeach()

# Every package carries the copyright file and the changelog in /usr/share/doc/PACKAGE. Only the
# packages need them (EXCLUDE_FROM_ALL): a `cmake --install` is no Debian package.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/deb/copyright ${carvisk_deb_control}/copyright @ONLY)
set(CARVISK_DEB_VERSION ${carvisk_deb_version})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/deb/changelog ${carvisk_deb_control}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${carvisk_deb_control}/changelog.Debian.gz
                   COMMAND gzip -9nkf ${carvisk_deb_control}/changelog.Debian
                   DEPENDS ${carvisk_deb_control}/changelog.Debian
                   COMMENT "Compressing the Debian changelog" VERBATIM)
add_custom_target(carvisk_deb_changelog ALL DEPENDS ${carvisk_deb_control}/changelog.Debian.gz)
# lintian's overrides, each with its reason: deb/lintian-overrides for every package, and
# deb/COMPONENT-lintian-overrides for one.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/deb/lintian-overrides carvisk_lintian_overrides)
foreach(component IN LISTS carvisk_components)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${carvisk_deb_control}/copyright ${carvisk_deb_control}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(overrides "${carvisk_lintian_overrides}")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/deb/${component}-lintian-overrides)
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/deb/${component}-lintian-overrides more)
    string(APPEND overrides "${more}")
  endif()
  string(REPLACE "PACKAGE:" "${package}:" overrides "${overrides}")
  file(CONFIGURE OUTPUT ${carvisk_deb_control}/overrides/${package} CONTENT "${overrides}")
  install(FILES ${carvisk_deb_control}/overrides/${package} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/deb_multiarch.cmake)

include(CPack)
