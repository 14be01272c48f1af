# Access without root: the udev rule for the seat's user. The reader's USB id is the one the vendor
# reader reports (the demo world's reader uses it too; cmake/ProtocolConstants.cmake).
# The rule names the program by its installed path, known only when installing (as the units do).
set(CARVISK_UDEV_BINDIR "@CARVISK_UDEV_BINDIR@")
set(carvisk_rule_template ${CMAKE_CURRENT_BINARY_DIR}/70-carvisk.rules.in)
configure_file(linux/70-carvisk.rules.in ${carvisk_rule_template} @ONLY)
install(CODE "
  set(CARVISK_UDEV_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${carvisk_rule_template}\" \"${CMAKE_CURRENT_BINARY_DIR}/rule/70-carvisk.rules\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/rule/70-carvisk.rules\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d\")"
        COMPONENT cli)
