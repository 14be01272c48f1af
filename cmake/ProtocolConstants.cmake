# Constants shared by the library and the card emulator: the configuration scrambling seed and the
# markers of the special-mode command sectors. An integrator builds for other cards by changing them.
set(CARVISK_SCRAMBLE_SEED "0x4730C0DE" CACHE STRING "32-bit seed of the configuration text scrambling")
set(CARVISK_COMMAND_MARKER1 "0x53,0x4D,0x41,0x52,0x54,0x4D,0x32" CACHE STRING
    "7 bytes: first fixed marker of a command sector (offset 257)")
set(CARVISK_COMMAND_MARKER2 "0x4B,0x44,0x43,0x4D,0x44,0x45,0x4E,0x44" CACHE STRING
    "8 bytes: second fixed marker of a command sector (offset 504)")
set(CARVISK_MODE_MARKER "0x46,0x49,0x4C,0x45" CACHE STRING
    "4 bytes: mode marker of a mode 3 enter sector (offset 268)")
# The vendor card reader's USB id (hex): the udev rule grants access to it, the drive scan lists it.
set(CARVISK_READER_USB_VENDOR "1e3d" CACHE STRING "USB vendor id of the vendor card reader (hex)")
set(CARVISK_READER_USB_PRODUCT "2022" CACHE STRING "USB product id of the vendor card reader (hex)")

foreach(var CARVISK_COMMAND_MARKER1 CARVISK_COMMAND_MARKER2 CARVISK_MODE_MARKER)
  string(REPLACE "," ";" bytes "${${var}}")
  list(LENGTH bytes n)
  set(${var}_LENGTH ${n})
endforeach()
if(NOT CARVISK_COMMAND_MARKER1_LENGTH EQUAL 7 OR NOT CARVISK_COMMAND_MARKER2_LENGTH EQUAL 8
   OR NOT CARVISK_MODE_MARKER_LENGTH EQUAL 4)
  message(FATAL_ERROR "Command sector markers must be 7, 8 and 4 bytes long")
endif()

set(CARVISK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/protocol_constants.h.in
               ${CARVISK_GENERATED_DIR}/carvisk/protocol_constants.h @ONLY)
add_library(carvisk_protocol_constants INTERFACE)
target_include_directories(carvisk_protocol_constants INTERFACE ${CARVISK_GENERATED_DIR})
