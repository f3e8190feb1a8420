#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Start-up with a card present (message answered at once) and the desk's CPU use with output
# running, on a private Xvfb display and a card bus of its own.
# Usage: bench/desk_with_card.sh [bin dir] [start-up runs] [CPU seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
export KVTCARD_BUS=bench-$$
unset KVTDMX32_HARDWARE KVTDMX32_TRACE
"$bin/kvtcard" run --headless --base 0x100 2>/dev/null &
card=$!
trap 'kill "$card"; wait "$card" 2>/dev/null' EXIT
for _ in $(seq 50); do
    "$bin/kvtcard" status --base 0x100 >/dev/null 2>&1 && break
    sleep 0.1
done
kill -0 "$card" || { echo "desk_with_card.sh: kvtcard did not plug in a card" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c \
    "python3 bench/desk_startup.py '$bin/Tolva6p' '${2:-10}' && python3 bench/desk_cpu.py '$bin/Tolva6p' '${3:-60}'"
