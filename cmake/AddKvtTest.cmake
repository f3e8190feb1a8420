# SPDX-License-Identifier: Apache-2.0
# kvt_add_test(NAME SOURCES... [LIBS libs...] [ENV vars...] [LABELS labels...]): one GoogleTest
# binary as one CTest test. Labels in use: `threads` (built and run under ThreadSanitizer by
# test.sh) and `root` (needs root, skips otherwise).
include(GoogleTest)
find_package(GTest REQUIRED)
function(kvt_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    # Each test binary of each build tree gets a card bus of its own, so that neither the user's
    # own cards nor tests of another build tree running at the same time show up in it.
    string(MD5 tree "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tree}" 0 8 tree)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${KVT_SANITIZER_ENV};KVTCARD_BUS=t${tree}-${name};${ARG_ENV}"
        LABELS "${ARG_LABELS}")
    # As another user a test that needs root skips (kvt/testing/needs_root.h): CTest says so.
    if("root" IN_LIST ARG_LABELS)
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "needs root: ")
    endif()
endfunction()
