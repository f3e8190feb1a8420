# SPDX-License-Identifier: Apache-2.0
# KVT_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer;
# test.sh runs the suite in such a build. KVT_TSAN=ON builds with ThreadSanitizer instead, for
# the tests of the card's threads (output stage, heartbeat, network workers, the monitor's timer).
option(KVT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KVT_TSAN "Build with ThreadSanitizer" OFF)
if(KVT_SANITIZE AND KVT_TSAN)
    message(FATAL_ERROR "KVT_SANITIZE and KVT_TSAN exclude each other: use two build trees")
endif()
if(KVT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(KVT_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# Environment for every test: stop on the first report, leaks of system libraries suppressed.
set(KVT_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
