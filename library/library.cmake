# The SMART library: carvisk_core (every C++ part, linked by the CLI and the tests) and the shared
# library `carvisk` with its flat C interface (libcarvisk.so; Carvisk.dll on Windows).
set(carvisk_library_dir ${CMAKE_CURRENT_LIST_DIR})

file(GLOB carvisk_core_sources CONFIGURE_DEPENDS ${carvisk_library_dir}/*.cpp ${carvisk_library_dir}/smart/*.cpp)
# Exports and entry routines belong to the shared library only.
list(FILTER carvisk_core_sources EXCLUDE REGEX "/(exports|health_exports|entry_point_[a-z0-9]+)\\.cpp$")
add_library(carvisk_core STATIC ${carvisk_core_sources})
target_include_directories(carvisk_core PUBLIC ${PROJECT_SOURCE_DIR} ${carvisk_library_dir}/include)
target_link_libraries(carvisk_core PRIVATE carvisk_options
                      PUBLIC carvisk_registers carvisk_transport carvisk_common_system carvisk_platform carvisk_protocol_constants)

if(WIN32)
  add_library(carvisk SHARED ${carvisk_library_dir}/exports.cpp ${carvisk_library_dir}/health_exports.cpp
                             ${carvisk_library_dir}/entry_point_win32.cpp
                             ${carvisk_library_dir}/carvisk.def)
  set_target_properties(carvisk PROPERTIES OUTPUT_NAME Carvisk PREFIX "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # The .def names are undecorated; let the linker match them to the stdcall symbols (Name@N).
    target_link_options(carvisk PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
else()
  add_library(carvisk SHARED ${carvisk_library_dir}/exports.cpp ${carvisk_library_dir}/health_exports.cpp
                             ${carvisk_library_dir}/entry_point_linux.cpp)
  # libcarvisk.so.MAJOR is what hosts record; the major version changes when the C API breaks.
  set_target_properties(carvisk PROPERTIES OUTPUT_NAME carvisk VERSION ${PROJECT_VERSION}
                                           SOVERSION ${PROJECT_VERSION_MAJOR})
  # One export list for both systems: the version script is made from the .def file, and keeps
  # everything else (static libraries, template instances) out of the dynamic symbol table.
  file(STRINGS ${carvisk_library_dir}/carvisk.def def_lines REGEX "^[ \t]+[A-Za-z_]")
  set(version_script "{\n  global:\n")
  foreach(line IN LISTS def_lines)
    string(STRIP "${line}" name)
    string(APPEND version_script "    ${name};\n")
  endforeach()
  string(APPEND version_script "  local: *;\n};\n")
  set(version_script_file ${CMAKE_CURRENT_BINARY_DIR}/carvisk.map)
  file(CONFIGURE OUTPUT ${version_script_file} CONTENT "${version_script}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${carvisk_library_dir}/carvisk.def)
  target_link_options(carvisk PRIVATE -Wl,--version-script=${version_script_file} -Wl,--no-undefined)
  set_target_properties(carvisk PROPERTIES LINK_DEPENDS ${version_script_file})
endif()
target_compile_definitions(carvisk PRIVATE CARVISK_BUILDING_LIBRARY)
target_link_libraries(carvisk PRIVATE carvisk_options carvisk_core carvisk_health_road)
