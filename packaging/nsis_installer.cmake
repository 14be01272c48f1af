# `cpack -G NSIS` in a Windows build folder: Carvisk-VERSION-win32.exe (i686) or -win64.exe
# (x86_64), a Modern UI installer with Tessaly.exe, carvisk.exe, Carvisk.dll and `config` in bin/,
# the README and the demo world, a Start menu entry for Tessaly and an uninstaller. Silent use:
# `Carvisk-...exe /S /D=C:\Carvisk` and `Uninstall.exe /S`.
set(CPACK_GENERATOR NSIS)
# One installer with everything: no component page.
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_PACKAGE_NAME Carvisk)
set(CPACK_PACKAGE_VENDOR "Carvisk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reads the SMART health record of SD cards")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Carvisk)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Carvisk)
set(CPACK_NSIS_PACKAGE_NAME "Carvisk ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Carvisk ${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# Start menu: Tessaly (the executables sit in bin/, where the library finds its `config`).
set(CPACK_PACKAGE_EXECUTABLES "Tessaly;Tessaly")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin/Tessaly.exe)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # A 64-bit installer: a 64-bit Windows (or wine64 alone) runs it without the 32-bit subsystem.
  set(CPACK_NSIS_DEFINES "  Unicode true\n  Target amd64-unicode")
else()
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_NSIS_DEFINES "  Unicode true")
endif()
include(CPack)
