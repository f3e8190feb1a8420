#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, plugs in a virtual card (with its monitor) and starts the desk
# beside it. Only the programs are built (desk, card, library, images, the card's modules), with
# only the packages they need; ./test.sh builds and installs the rest.
# The card this script plugged in is pulled out again when the desk ends.
set -euo pipefail
cd "$(dirname "$0")"

# The desk is a window: without a display there is nothing to start it on.
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]]; then
    echo "run.sh: the desk needs a graphical display, and neither DISPLAY nor WAYLAND_DISPLAY is" \
         "set. Start it from a terminal of your desktop session, with \"ssh -X\", or on a" \
         "virtual screen: xvfb-run -s '-screen 0 1280x1024x24' ./run.sh" >&2
    exit 2
fi

scripts/install-packages.sh debian-packages-run.txt
# A build tree of its own making leaves the tests and benchmarks out; one that a developer
# configured (cmake --preset dev) keeps its options.
if [[ -f build/CMakeCache.txt ]]; then
    cmake -S . -B build >/dev/null
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVT_BUILD_TESTS=OFF \
        -DKVT_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build -j "$(nproc)" --target kvt_programs
bin=build/bin

# The desk at the top left in its own size, the card's monitor beside it (or below it, on a
# narrower screen; narrow and scrolling beside it on a small one), in Qt's logical pixels. The
# desk is 543 x 383 at 96 DPI, plus its frame.
desk_args=(-qwindowgeometry +0+0)
place_monitor() {
    [[ -n "${DISPLAY:-}" ]] && command -v xwininfo >/dev/null || return 0
    local width height scale=${QT_SCALE_FACTOR:-1}
    read -r width height < <(xwininfo -root 2>/dev/null |
        awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}') || return 0
    [[ "$width" =~ ^[0-9]+$ && "$height" =~ ^[0-9]+$ && "$scale" =~ ^[1-9]$ ]] || return 0
    width=$((width / scale))
    height=$((height / scale))
    local desk_width=560 desk_height=410 frame_width=16 frame_height=50
    if ((width - desk_width >= 900)); then
        # No taller than the channels look good: 16 rows of cells about 40 px high.
        local tall=$((height - frame_height))
        ((tall <= 760)) || tall=760
        export KVTCARD_MONITOR_GEOMETRY="$((width - desk_width - frame_width))x${tall}+${desk_width}+0"
    elif ((height - desk_height >= 360)); then
        export KVTCARD_MONITOR_GEOMETRY="$((width - frame_width))x$((height - desk_height - frame_height))+0+${desk_height}"
    elif ((width - desk_width >= 300)); then
        # A small screen (1920x1080 at scale 2 is 960x540): beside the desk, narrow, scrolling.
        export KVTCARD_MONITOR_GEOMETRY="$((width - desk_width - frame_width))x$((height - frame_height))+${desk_width}+0"
    fi
    return 0
}
[[ -n "${KVTCARD_MONITOR_GEOMETRY:-}" ]] || place_monitor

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
        for _ in $(seq 100); do
            $bin/kvtcard status --base 0x100 >/dev/null 2>&1 && break
            if ! kill -0 "$card_pid" 2>/dev/null; then
                code=0
                wait "$card_pid" || code=$?
                card_pid=
                echo "run.sh: kvtcard did not start (exit $code; above, it says why)" >&2
                exit 1
            fi
            sleep 0.1
        done
    fi
fi

if [[ -x $bin/Tolva6p ]]; then
    $bin/Tolva6p "${desk_args[@]}"
else
    echo "run.sh: built $bin/libKVTDMX32.so; its exports:"
    nm -D --defined-only $bin/libKVTDMX32.so
fi
