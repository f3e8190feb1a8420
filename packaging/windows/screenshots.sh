#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The README's pictures of the installer's pages and of the card's notification icon, taken under
# Wine on a private Xvfb screen with openbox, in a fresh prefix of their own, German.
#   packaging/windows/screenshots.sh DOWNLOADS_DIR OUTPUT_DIR
set -euo pipefail
downloads=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
setup=$(ls "$downloads"/tolva6-kvtcard-*-setup.exe)
work=$(mktemp -d)
xvfb=
wm=
cleanup() {
    wineserver -k 2>/dev/null || true
    kill $xvfb $wm 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display no one else has: Xvfb picks a free number and writes it once it is ready (a number
# of our own choosing might be another program's, which would then get our keys).
Xvfb -displayfd 3 -screen 0 1024x720x24 -nolisten tcp 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -1 "$work/display")
export DISPLAY
openbox &
wm=$!
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>/dev/null || true
{ export LOCPATH=$work LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8; } 2>/dev/null
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
export KVTCARD_BUS='' KVTDMX32_TRACE='' KVTDMX32_HARDWARE=''
wineboot --init 2>/dev/null
mkdir -p "$WINEPREFIX/drive_c/Lichtpult"

window_named() {
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [[ -n $id ]] && {
            echo "$id"
            return
        }
        sleep 0.1
    done
    echo "screenshots: no window \"$1\"" >&2
    exit 1
}

shot() {
    sleep 1.5
    import -window "$(window_named "$1")" "$out/$2.png"
    echo "$out/$2.png"
}

wine "$setup" &
shot "Tolva6 KVTDMX32" installer-1-welcome
xdotool key Return
shot "Tolva6 KVTDMX32" installer-2-licence
xdotool key Return
shot "Tolva6 KVTDMX32" installer-3-components
xdotool key Return
shot "Tolva6 KVTDMX32" installer-4-folder
xdotool key Return
# The old program's folder: typed in, as a user would choose it.
sleep 1
xdotool key ctrl+a
xdotool type --delay 20 'C:\Lichtpult'
shot "Tolva6 KVTDMX32" installer-5-old-program
xdotool key Return
sleep 4
shot "Tolva6 KVTDMX32" installer-6-done
# Leave the box "plug the card in now" ticked: the card starts, with its icon.
xdotool key Return
sleep 5
# Wine shows notification icons in a tray window of its own where no desktop panel takes them:
# the pointer on the icon, the tray and the tooltip below it.
tray=$(xdotool search --onlyvisible --class "explorer" 2>/dev/null | head -1 || true)
[[ -n $tray ]] || { echo "screenshots: no notification area" >&2; exit 1; }
xdotool mousemove --window "$tray" 10 10
sleep 2
eval "$(xdotool getwindowgeometry --shell "$tray")"
import -window root -crop "300x110+$((X > 4 ? X - 4 : 0))+$((Y > 24 ? Y - 24 : 0))" +repage \
    "$out/notification-icon.png"
echo "$out/notification-icon.png"
