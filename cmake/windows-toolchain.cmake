# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix:
# GCC with posix threads, so std::thread and std::mutex work). Used by scripts/build-windows.sh
# for MariaDB Connector/C and for the project:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows-toolchain.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PUNCHVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PUNCHVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PUNCHVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PUNCHVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${PUNCHVANE_MINGW_TRIPLET}-ar)
set(CMAKE_RANLIB ${PUNCHVANE_MINGW_TRIPLET}-ranlib)

# Libraries and headers come from the MinGW-w64 tree only; programs (the build's own tools)
# from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PUNCHVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
