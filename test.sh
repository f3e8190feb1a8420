#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing; checks that every C and C++ file is formatted as .clang-format says,
# and the shell and Python scripts with their linters;
# builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors,
# and runs every test; builds the tests labelled `threads` with ThreadSanitizer and runs them;
# builds the Debian packages and checks them and an install tree made from the same lean build;
# then cross-builds KVTDMX32.DLL for Windows and runs its checks under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh

# Formatting: the files that differ from .clang-format, and how. Then the shell scripts
# (shellcheck, following what they source) and the Python scripts (flake8, .flake8).
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
git ls-files -z '*.sh' | xargs -0 shellcheck -x -P SCRIPTDIR
git ls-files -z '*.py' | xargs -0 flake8

build="build-tests"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=ON -DKVT_WERROR=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# ThreadSanitizer over the tests of the card's threads (label `threads`): only their binaries
# and what they run are built (the target kvt_threaded_tests: cmake/AddKvtTest.cmake).
tsan="build-tsan"
cmake --preset tsan
cmake --build "$tsan" -j "$(nproc)" --target kvt_threaded_tests
ctest --test-dir "$tsan" --output-on-failure -j "$(nproc)" -L threads

# Installing: ./package.sh builds without sanitizers, tests or benchmarks; its build tree is
# installed into a temporary prefix and checked there, then the packages themselves.
./package.sh >build-package.log 2>&1 || { tail -n 40 build-package.log; exit 1; }
scripts/check_install_tree.sh build-package/tolva6-*/build-deb
scripts/check_packages.sh dist

# A 64-bit kvtcard.exe, checked below with the 32-bit DLL.
win64="build-mingw64"
cmake -S . -B "$win64" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DKVT_WERROR=ON \
    -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=OFF
cmake --build "$win64" -j "$(nproc)"

# KVTDMX32.DLL and kvtcard.exe: cross-built for 32-bit Windows and checked under Wine, their
# results and port traces against the Linux library's from the build above.
win="build-mingw"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DKVT_WERROR=ON \
    -DKVT_LINUX_CALL_SEQUENCE="$PWD/$build/tests/cardlib_call_sequence" -DKVT_LINUX_BUILD="$PWD/$build" \
    -DKVT_KVTCARD64="$PWD/$win64/bin/kvtcard.exe"
cmake --build "$win" -j "$(nproc)"
ctest --test-dir "$win" --output-on-failure -j "$(nproc)"
