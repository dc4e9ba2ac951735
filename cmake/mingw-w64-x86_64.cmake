# Cross-compiles the Windows program with Debian's mingw-w64 (posix threads, for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TUNEBEACON_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUNEBEACON_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TUNEBEACON_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TUNEBEACON_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TUNEBEACON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine (and a user's machine) has none of the toolchain's DLLs: everything but the system's
# own DLLs is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Tests and tools run the Windows programs through Wine.
find_program(TUNEBEACON_WINE wine)
if(TUNEBEACON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TUNEBEACON_WINE})
endif()
# GCC 12 at -O3 warns of overlapping copies in std::basic_string<char16_t> concatenations that
# cannot overlap (GCC bug 105329); with -Werror that would stop the build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
