# Access without root: the udev rule for the seat's user. The reader's USB id is the one the vendor
# reader reports (the demo world's reader uses it too; cmake/ProtocolConstants.cmake).
configure_file(linux/70-carvisk.rules.in ${CMAKE_CURRENT_BINARY_DIR}/70-carvisk.rules @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/70-carvisk.rules DESTINATION lib/udev/rules.d)
