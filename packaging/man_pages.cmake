# Man pages from the programs' own --help and --version, with the sections help cannot give.
find_program(CARVISK_HELP2MAN help2man)
if(NOT CARVISK_HELP2MAN)
  message(FATAL_ERROR "help2man not found: install Debian's help2man")
endif()
set(carvisk_man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
function(carvisk_add_man_page target name summary include_file)
  set(page ${carvisk_man_dir}/${name}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${carvisk_man_dir}
    # A window program answers --help without a display on the offscreen platform.
    COMMAND ${CMAKE_COMMAND} -E env --unset=CARVISK_SIM QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${CARVISK_HELP2MAN} --no-info --section 1
            --name ${summary} --include ${include_file} --output ${page} $<TARGET_FILE:${target}>
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${include_file}
    COMMENT "Writing the man page of ${name}"
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
carvisk_add_man_page(carvisk_cli carvisk "read the SMART health record of SD cards"
                     ${CMAKE_CURRENT_SOURCE_DIR}/linux/carvisk.h2m)
if(TARGET tessaly)
  carvisk_add_man_page(tessaly tessaly "desktop tool that reads the SMART health record of SD cards"
                       ${CMAKE_CURRENT_SOURCE_DIR}/linux/tessaly.h2m)
endif()
