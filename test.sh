#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test; then cross-builds KVTDMX32.DLL for Windows and runs its checks under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh
build=build-tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# KVTDMX32.DLL: cross-built for 32-bit Windows and checked under Wine, its results and port trace
# against the Linux library's from the build above.
win=build-mingw
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DKVT_LINUX_CALL_SEQUENCE="$PWD/$build/tests/cardlib_call_sequence" -DKVT_LINUX_BUILD="$PWD/$build"
cmake --build "$win" -j "$(nproc)"
ctest --test-dir "$win" --output-on-failure -j "$(nproc)"
