# SPDX-License-Identifier: Apache-2.0
# What both mingw toolchain files (mingw-i686.cmake, mingw-x86_64.cmake) set alike, once they
# named KVT_MINGW_TRIPLE.
# The posix thread model gives kvtcard std::jthread; its winpthread is linked in statically (see
# KVT_WINDOWS_STATIC_RUNTIME), so nothing needs a libwinpthread-1.dll beside it.
set(CMAKE_C_COMPILER ${KVT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVT_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${KVT_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KVT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# `cmake --install --strip` and the DLL's import library (cardlib/CMakeLists.txt).
set(CMAKE_STRIP ${KVT_MINGW_TRIPLE}-strip)
set(CMAKE_DLLTOOL ${KVT_MINGW_TRIPLE}-dlltool)
