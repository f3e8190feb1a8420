#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, plugs in a virtual card (with its monitor) and starts the desk.
# The card this script plugged in is pulled out again when the desk ends.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
bin=build/bin

card_pid=
stop_card() { [[ -n "$card_pid" ]] && kill "$card_pid" 2>/dev/null && wait "$card_pid" 2>/dev/null; return 0; }
trap stop_card EXIT

if [[ -x $bin/kvtcard ]]; then
    if $bin/kvtcard status --base 0x100 >/dev/null 2>&1; then
        echo "run.sh: a virtual card is already plugged in at 0x100; using it"
    else
        $bin/kvtcard run --base 0x100 "$@" &
        card_pid=$!
        # The desk probes once at start-up: wait until the card answers.
        for _ in $(seq 50); do
            $bin/kvtcard status --base 0x100 >/dev/null 2>&1 && break
            kill -0 "$card_pid" 2>/dev/null || { echo "run.sh: kvtcard did not start" >&2; exit 1; }
            sleep 0.1
        done
    fi
fi

if [[ -x $bin/Tolva6p ]]; then
    $bin/Tolva6p
else
    echo "run.sh: built $bin/libKVTDMX32.so; its exports:"
    nm -D --defined-only $bin/libKVTDMX32.so
fi
