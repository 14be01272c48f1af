# Access without root: the udev rule for the seat's user. The reader's USB id is the one the vendor
# reader reports (the demo world's reader uses it too).
set(CARVISK_READER_USB_VENDOR "1e3d" CACHE STRING "USB vendor id of the vendor card reader (hex)")
set(CARVISK_READER_USB_PRODUCT "2022" CACHE STRING "USB product id of the vendor card reader (hex)")
configure_file(linux/70-carvisk.rules.in ${CMAKE_CURRENT_BINARY_DIR}/70-carvisk.rules @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/70-carvisk.rules DESTINATION lib/udev/rules.d)
