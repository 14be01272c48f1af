# The header-only libraries (Debian's nlohmann-json3-dev and libcli11-dev), found as CMake packages
# and offered to every folder as carvisk_nlohmann_json and carvisk_cli11.
#
# The mingw builds take only the headers' folder from the packages: the packages' targets add the
# host's /usr/include, which would put glibc's headers before mingw's. They include a folder of the
# build that holds nothing but a link to the package's headers.
add_library(carvisk_nlohmann_json INTERFACE)
add_library(carvisk_cli11 INTERFACE)
if(NOT WIN32)
  find_package(nlohmann_json 3 CONFIG REQUIRED)
  find_package(CLI11 2 CONFIG REQUIRED)
  target_link_libraries(carvisk_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
  target_link_libraries(carvisk_cli11 INTERFACE CLI11::CLI11)
  return()
endif()

# carvisk_header_link(<target> <package> <package target> <header folder>)
function(carvisk_header_link target package package_target folder)
  find_package(${package} CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  get_target_property(package_includes ${package_target} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(include ${package_includes})
    if(EXISTS ${include}/${folder})
      set(found ${include}/${folder})
      break()
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${package}: no ${folder}/ in ${package_includes}")
  endif()
  set(link_root ${CMAKE_BINARY_DIR}/third_party/${target})
  file(MAKE_DIRECTORY ${link_root})
  if(NOT EXISTS ${link_root}/${folder})
    file(CREATE_LINK ${found} ${link_root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} SYSTEM INTERFACE ${link_root})
endfunction()
carvisk_header_link(carvisk_nlohmann_json nlohmann_json nlohmann_json::nlohmann_json nlohmann)
carvisk_header_link(carvisk_cli11 CLI11 CLI11::CLI11 CLI)
