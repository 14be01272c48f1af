# 32-bit x86 Linux with the host's gcc (Debian g++-multilib): the portable layers as the 32-bit
# programs the shipped library is, so pointer and size_t arithmetic, struct layouts and x87 long
# double are tested as a 32-bit host sees them. Tests start through cmake/run-i386.sh, which runs
# them directly where the kernel starts 32-bit programs and under qemu-i386 (qemu-user) elsewhere.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# 64-bit file offsets, as every 32-bit Linux program that meets large files needs: card images and
# block devices beyond 2 GiB, and directory listings of file systems with 64-bit offsets (readdir
# fails with EOVERFLOW without it, e.g. under qemu-i386 on a 64-bit kernel).
# Double arithmetic in SSE2 as the shipped i686 Windows build does it (see toolchain-mingw-i686.cmake).
set(CMAKE_C_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_FILE_OFFSET_BITS=64 -msse2 -mfpmath=sse")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-m32")
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-i386.sh)
# pkg-config would offer the 64-bit libraries (libfuse3): only 32-bit ones may be found.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/lib32/pkgconfig)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
