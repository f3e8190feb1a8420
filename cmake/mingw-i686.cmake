# Cross build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32, posix thread model):
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# builds KVTDMX32.DLL, kvtcard.exe and their checks; the checks run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KVT_MINGW_TRIPLE i686-w64-mingw32)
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

# 32-bit test programs run under Wine unless the caller names another emulator.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(KVT_WINE_PROGRAM wine)
    if(KVT_WINE_PROGRAM)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${KVT_WINE_PROGRAM})
    endif()
endif()
