#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Draws docs/desk-windows-and-linux.png: the Linux desk (Qt) beside Tolva6p.exe under Wine, each
# maximised by openbox on a private Xvfb screen with a virtual card plugged in, fader 1 at 50 %.
#   scripts/desk_screenshots.sh [LINUX_BIN] [WINDOWS_BIN]   (default build/bin, build-mingw/bin)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=$(realpath "${1:-build/bin}")
windows=$(realpath "${2:-build-mingw/bin}")
out=$PWD/docs/desk-windows-and-linux.png

work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/xdg WINEPREFIX=$work/wine WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml= KVTCARD_BUS=screenshots-$$ QT_QPA_PLATFORM=xcb QT_FONT_DPI=96
unset KVTDMX32_HARDWARE KVTDMX32_TRACE
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb :$((400 + $$ % 400)) -screen 0 1024x600x24 -nolisten tcp -noreset &
pids+=($!)
export DISPLAY=:$((400 + $$ % 400))
sleep 1
openbox --sm-disable &
pids+=($!)
wineboot --init

wait_window() {  # NAME: the id of the visible window called NAME, within 30 s
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [[ -n $id ]] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window \"$1\"" >&2
    return 1
}

# Start the desk, answer its information message, fader 1 to 50 %, then the screen.
shoot() {  # NAME COMMAND...
    local name=$1
    shift
    "$@" >/dev/null 2>&1 &
    pids+=($!)
    box=$(wait_window "KVT DMX-512 PC-Karte:  100 Bytes geladen")
    xdotool windowactivate --sync "$box" key Return
    desk=$(wait_window "K40B-LC KVT Internet Karte als Demo-Lichtsteuerpult mit Patching")
    xdotool windowactivate --sync "$desk"
    sleep 1
    for _ in 1 2 3 4 5; do xdotool key Prior; done
    sleep 1
    import -window root "$work/$name-screen.png"
    # Nothing moves when the window is maximised: the desk is the top left of the screen.
    convert "$work/$name-screen.png" -crop 560x420+0+0 +repage "$work/$name.png"
    xdotool key ctrl+F4
    sleep 1
}

"$linux/kvtcard" run --headless >/dev/null 2>&1 &
pids+=($!)
sleep 1
shoot linux "$linux/Tolva6p"
(cd "$windows" && wine kvtcard.exe run >/dev/null 2>&1) &
pids+=($!)
sleep 3
shoot windows wine "$windows/Tolva6p.exe"

montage -label 'Linux (Qt)' "$work/linux.png" -label 'Windows (Wine)' "$work/windows.png" \
    -tile 2x1 -geometry +8+8 -pointsize 14 "$out"
echo "wrote $out"
