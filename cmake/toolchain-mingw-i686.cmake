# 32-bit Windows, the shipping target (Debian g++-mingw-w64-i686-posix).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CARVISK_MINGW_TRIPLET i686-w64-mingw32)
# Double arithmetic in SSE2 registers: x87 keeps excess precision wherever the optimizer holds a value
# in a register, so the last digit of a ratio would depend on the optimizer. Steps meant to be
# extended are written in long double, which stays x87.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
