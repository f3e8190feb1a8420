# Warnings on for every target of the project; the build stays free of them.
if(MSVC)
    add_compile_options(/W4)
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                        "$<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor;-Wold-style-cast;-Woverloaded-virtual>"
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-sign-conversion>)
endif()
