# Man pages from the programs' own --help and --version, with the sections help cannot give: one
# page for the program and one per command of carvisk (carvisk-read(1), ...), each from that
# command's --help, so that every option it takes is on its page.
find_program(CARVISK_HELP2MAN help2man)
if(NOT CARVISK_HELP2MAN)
  message(FATAL_ERROR "help2man not found: install Debian's help2man")
endif()
set(carvisk_man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
# carvisk_add_man_page(TARGET NAME SUMMARY INCLUDE COMPONENT [COMMAND]): the page NAME.1 of TARGET; with
# COMMAND (words after the program, such as "config"), from `TARGET COMMAND --help`.
function(carvisk_add_man_page target name summary include_file component)
  set(page ${carvisk_man_dir}/${name}.1)
  if(ARGC GREATER 5)
    # A command has no --version of its own: the page names itself with the program's version.
    set(source_options --help-option "${ARGV5} --help" --version-string "${name} ${PROJECT_VERSION}")
  else()
    set(source_options)
  endif()
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${carvisk_man_dir}
    # tessaly answers --help and --version without a display, as on a build machine. A sanitized
    # build's programs keep leak checking here, with the tests' third-party suppressions.
    COMMAND ${CMAKE_COMMAND} -E env --unset=CARVISK_SIM
            LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp
            ${CARVISK_HELP2MAN} --no-info --section 1 --no-discard-stderr ${source_options}
            --name ${summary} --include ${include_file} --output ${page} $<TARGET_FILE:${target}>
    # The footer's "Exit status" table becomes the page's EXIT STATUS section.
    COMMAND sed -i -e "s/^\\.SS \"Exit status:\"$/.SH \"EXIT STATUS\"/"
            -e "s/^\\.SS \"Exit status (\\(.*\\)):\"$/.SH \"EXIT STATUS\"\\nThe exit status is made of \\1:/" ${page}
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${include_file}
    COMMENT "Writing the man page ${name}(1)"
    VERBATIM)
  add_custom_target(${name}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

carvisk_add_man_page(carvisk_cli carvisk "read the SMART health record of SD cards"
                     ${CMAKE_CURRENT_SOURCE_DIR}/linux/carvisk.h2m cli)
# command|summary: one page each; their include files are linux/carvisk-COMMAND.h2m.
set(carvisk_man_commands
    "read|read the SMART records of SD cards and judge their health"
    "scan|list the drives and vendor readers that carvisk can read"
    "recover|restore a card's sector 0 after an interrupted read"
    "history|show how a card wore over the readings kept by carvisk read"
    "system-disk|tell whether a device lies on a disk of the running system"
    "card-slot|tell whether the user at the seat may be given a device"
    "config|decode or encode the scrambled library configuration")
foreach(entry IN LISTS carvisk_man_commands)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 command)
  list(GET fields 1 summary)
  carvisk_add_man_page(carvisk_cli carvisk-${command} "${summary}"
                       ${CMAKE_CURRENT_SOURCE_DIR}/linux/carvisk-${command}.h2m cli ${command})
endforeach()
if(TARGET tessaly)
  carvisk_add_man_page(tessaly tessaly "desktop tool that reads the SMART health record of SD cards"
                       ${CMAKE_CURRENT_SOURCE_DIR}/linux/tessaly.h2m tool)
endif()
