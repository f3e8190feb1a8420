#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Tolva6p.exe under Wine with kvtcard.exe, as bench/desk_with_card.sh measures the Linux desk:
# start-up with the card present (message answered at once), memory, and CPU with output
# running, on a private Xvfb display, in a Wine prefix and on a card bus of its own.
# Without a window manager, Wine's message box takes the Return key only about 2 s after it
# maps (with openbox, 20 to 35 ms): the figure until the desk window shows carries that wait.
# Usage: bench/win32/desk_wine.sh [windows bin dir] [start-up runs] [CPU seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=$(realpath "${1:-build-mingw/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX=$work/wine WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export KVTCARD_BUS=bench-$$ BIN=$bin RUNS=${2:-10} SECONDS_CPU=${3:-60}
unset KVTDMX32_HARDWARE KVTDMX32_TRACE
# Every Wine process of the prefix on the one display: the wineserver keeps its first one's.
# The inner script expands its variables itself, from the environment exported above.
# shellcheck disable=SC2016
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    set -euo pipefail
    wineboot --init
    wine "$BIN/kvtcard.exe" run 2>/dev/null </dev/null &
    card=$!
    trap "kill $card 2>/dev/null; wineserver -k 2>/dev/null; wait 2>/dev/null" EXIT
    for _ in $(seq 100); do
        wine "$BIN/kvtcard.exe" status >/dev/null 2>&1 && break
        sleep 0.1
    done
    python3 bench/desk_startup.py "$BIN/Tolva6p.exe" "$RUNS"
    python3 bench/desk_cpu.py "$BIN/Tolva6p.exe" "$SECONDS_CPU"'
