# Compile options shared by every target of the project: carvisk_options is linked PRIVATE.
add_library(carvisk_options INTERFACE)
target_compile_options(carvisk_options INTERFACE -Wall -Wextra)
if(CARVISK_WERROR)
  target_compile_options(carvisk_options INTERFACE -Werror)
endif()
if(CARVISK_SANITIZE AND NOT WIN32)
  target_compile_options(carvisk_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(carvisk_options INTERFACE -fsanitize=address,undefined)
endif()
# UBSan alone, where AddressSanitizer cannot run (32-bit programs under qemu-i386). It keeps the checks
# whose outcome depends on the width of int, long, size_t and pointers or on floating point (shifts,
# overflow, bounds, float to integer). Null, alignment, object-size, nonnull and vptr checks are the
# same on every width, run in the 64-bit sanitized build, and doubled the 32-bit build's compile time.
if(CARVISK_UBSAN AND NOT CARVISK_SANITIZE AND NOT WIN32)
  set(carvisk_width_checks shift,integer-divide-by-zero,signed-integer-overflow,pointer-overflow,bounds,
      vla-bound,float-cast-overflow,bool,enum,return,unreachable,builtin)
  string(REPLACE ";" "" carvisk_width_checks "${carvisk_width_checks}")
  target_compile_options(carvisk_options INTERFACE -fsanitize=${carvisk_width_checks} -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=all)
  target_link_options(carvisk_options INTERFACE -fsanitize=${carvisk_width_checks})
endif()
if(WIN32)
  # Windows 7 APIs; wide-character Win32 calls unless a call names its A form.
  target_compile_definitions(carvisk_options INTERFACE _WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE
                                                       NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
