#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# CPU time of a headless `kvtcard run` over a number of seconds, with output stopped and running.
# Usage: bench/stage_cpu.sh [builddir] [seconds]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
export KVTCARD_BUS="cpu-$$"
tick=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
    local pid=$1 label=$2 before after
    before=$(cpu_ticks "$pid")
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    awk -v d=$((after - before)) -v t="$tick" -v s="$seconds" -v l="$label" \
        'BEGIN { printf "%-16s %.2f %% of one core (%.3f s CPU in %d s)\n", l, 100 * d / t / s, d / t, s }'
}

"$build/bin/kvtcard" run --headless --base 0x100 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
until "$build/bin/kvtcard" status --base 0x100 >/dev/null 2>&1; do sleep 0.05; done

measure "$pid" "output stopped"
python3 - "$build/bin/libKVTDMX32.so" <<'PY'
import ctypes, sys, time
lib = ctypes.CDLL(sys.argv[1])
deadline = time.time() + 1
while lib.vbCardAdr(0) != 0x100 and time.time() < deadline:
    time.sleep(0.01)
lib.vbDMXStart(0x100)
PY
measure "$pid" "output running"
"$build/bin/kvtcard" status --base 0x100 | grep frames
