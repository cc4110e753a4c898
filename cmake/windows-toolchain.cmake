# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread model, for
# std::thread), the programs linked statically; the tests run under wine through cmake/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RUX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RUX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RUX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RUX_MINGW_TRIPLE}-windres)

# Libraries and headers of the target only (zlib for mingw); the host's programs still run.
set(CMAKE_FIND_ROOT_PATH /usr/${RUX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL beside the programs: the C and C++ run-times and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every program the tests start runs under wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
