# SPDX-License-Identifier: Apache-2.0
# Warnings on for every target of the project; the build stays free of them, and with
# KVT_WERROR=ON (as test.sh builds) a warning fails the build.
option(KVT_WERROR "Treat warnings as errors" OFF)
if(MSVC)
    add_compile_options(/W4 $<$<BOOL:${KVT_WERROR}>:/WX>)
else()
    # -Wsign-conversion for C only: the desk's indexes are signed 16-bit values, as its handlers
    # receive them, and C++ would want a cast at every subscript of a std::array. -Wconversion
    # still catches every narrowing.
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion
                        $<$<COMPILE_LANGUAGE:C>:-Wsign-conversion>
                        "$<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor;-Wold-style-cast;-Woverloaded-virtual>"
                        $<$<BOOL:${KVT_WERROR}>:-Werror>)
endif()
