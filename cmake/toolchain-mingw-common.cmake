# Shared part of the mingw-w64 cross toolchains; CARVISK_MINGW_TRIPLET is set by the including file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CARVISK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CARVISK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CARVISK_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CARVISK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The .exe and .dll must run with nothing beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine with a private prefix kept in the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
