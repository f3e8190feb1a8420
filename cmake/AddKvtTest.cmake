# SPDX-License-Identifier: Apache-2.0
# kvt_add_test(NAME SOURCES... [QT] [LIBS libs...] [ENV vars...] [LABELS labels...]
#              [RESOURCE_LOCK locks...]): one GoogleTest binary, each of its cases a CTest test
# of its own named NAME.Suite.Case, so `ctest -R` reaches a single case and `ctest -R NAME`
# the whole binary. QT: a Qt Test binary, run inside a QApplication on the offscreen platform
# (testing/src/qt_test_main.cpp). Labels in use: `threads` (built and run under ThreadSanitizer
# by test.sh, whose binaries the target kvt_threaded_tests builds) and `root` (needs root,
# skips otherwise).
include(GoogleTest)
find_package(GTest REQUIRED)
add_custom_target(kvt_threaded_tests)

function(kvt_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;ENV;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE kvt_qt_test_main GTest::gtest GTest::gmock
                                              ${ARG_LIBS})
        list(APPEND ARG_ENV QT_QPA_PLATFORM=offscreen)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock
                                              ${ARG_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if("threads" IN_LIST ARG_LABELS)
        add_dependencies(kvt_threaded_tests ${name})
    endif()

    # The cases are listed when the binary is built; the list goes to ${name}_cases.
    gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_cases
                         NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30)

    # Each test binary of each build tree gets a card bus of its own, so that neither the user's
    # own cards nor tests of another build tree running at the same time show up in it. Its
    # cases share that bus and fixed files, so they run one at a time, as they did in one
    # process: the lock named after the binary.
    string(MD5 tree "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tree}" 0 8 tree)
    set(env ${KVT_SANITIZER_ENV} KVTCARD_BUS=t${tree}-${name} ${ARG_ENV})
    set(locks ${name} ${ARG_RESOURCE_LOCK})
    # As another user a test that needs root skips (kvt/testing/needs_root.h): CTest says so.
    set(skips [=[\[  SKIPPED \]]=])
    if("root" IN_LIST ARG_LABELS)
        list(APPEND skips "needs root: ")
    endif()
    # gtest_discover_tests flattens lists in PROPERTIES: the properties are set here instead,
    # by a CTest script that runs after the cases are added.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script}
         "foreach(test IN LISTS ${name}_cases)\n"
         "    set_tests_properties(\"\${test}\" PROPERTIES\n"
         "        ENVIRONMENT [==[${env}]==]\n"
         "        LABELS [==[${ARG_LABELS}]==]\n"
         "        RESOURCE_LOCK [==[${locks}]==]\n"
         "        SKIP_REGULAR_EXPRESSION [==[${skips}]==])\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
