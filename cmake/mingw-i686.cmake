# SPDX-License-Identifier: Apache-2.0
# Cross build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32, posix thread model):
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# builds KVTDMX32.DLL, kvtcard.exe and their checks; the checks run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KVT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# 32-bit test programs run under Wine unless the caller names another emulator.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(KVT_WINE_PROGRAM wine)
    if(KVT_WINE_PROGRAM)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${KVT_WINE_PROGRAM})
    endif()
endif()
