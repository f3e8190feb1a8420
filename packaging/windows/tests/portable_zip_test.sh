#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The portable zip on 32-bit Windows (a fresh win32 Wine prefix, WINEPREFIX): every program in it
# stripped and with its version record; a C program built with mingw from the zip's header and
# import library links, and with the zip's DLL beside it finds the card that x86\kvtcard.exe
# plugged in; `kvtcard.exe stop` unplugs it.
#   portable_zip_test.sh DOWNLOADS_DIR PROGRAM_SOURCE
set -euo pipefail
downloads=$(cd "$1" && pwd)
source_c=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../virtualcard/tests/win32/wine_card_common.sh
source "$here/../../../virtualcard/tests/win32/wine_card_common.sh"
work=$(mktemp -d)
trap 'wine_cleanup; rm -rf "$work"' EXIT

zip=$(ls "$downloads"/tolva6-kvtcard-*-windows.zip)
version=$(basename "$zip" | sed 's/^tolva6-kvtcard-\(.*\)-windows.zip$/\1/')
unzip -q "$zip" -d "$WINEPREFIX/drive_c"
tree=$(ls -d "$WINEPREFIX"/drive_c/tolva6-kvtcard-*)

for file in KVTDMX32.DLL Tolva6p.exe kvtcard.exe kvtcardw.exe x86/kvtcard.exe x86/kvtcardw.exe; do
    headers=$(x86_64-w64-mingw32-objdump -h -p "$tree/$file")
    # Resource type 16 is the version record; its strings are UTF-16.
    grep -q 'Entry: ID: 0x000010' <<<"$headers" || fail "$file has no version record"
    texts=$(strings -el "$tree/$file")
    grep -qx "$version" <<<"$texts" || fail "$file's version record is not $version"
    if grep -q '\.debug_' <<<"$headers"; then fail "$file is not stripped"; fi
done

# The desk loads its images from its own folder.
for image in KVTDMX12.BIN KVTDMX16.BIN; do
    [[ -s $tree/$image ]] || fail "no $image beside Tolva6p.exe"
done

# The program, linked as its user would link it.
program=$WINEPREFIX/drive_c/program
mkdir -p "$program"
i686-w64-mingw32-gcc -O2 -I"$tree/include" "$source_c" -L"$tree/lib" -lKVTDMX32 -static-libgcc \
    -o "$program/old_program.exe" || fail "a program does not link with the header and import library"
cp "$tree/KVTDMX32.DLL" "$program/"

wine "$tree/x86/kvtcard.exe" run 2>"$work/card.log" &
wait_for_line "$work/card.log" "plugged in"
(cd "$program" && wine_out old_program.exe start) >"$work/program.out" || {
    cat "$work/program.out" >&2
    fail "the linked program found no card"
}
grep -q "channel 1: 77" "$work/program.out" || fail "the linked program: $(cat "$work/program.out")"
status=$(wine_out "$tree/x86/kvtcard.exe" status)
grep -q "output: running" <<<"$status" || fail "the program's start did not reach the card"
stopped=$(wine_out "$tree/x86/kvtcard.exe" stop)
grep -q "is unplugged" <<<"$stopped" || fail "kvtcard.exe stop did not unplug"
echo "the zip's programs are stripped and versioned; a program linked with its header runs"
