#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The installer and its uninstaller in a fresh 64-bit Wine prefix (WINEPREFIX, made by the
# fixture), as an administrator would run them silently:
#   setup.exe /S /OLDPROGRAM=C:\OldProgram /SYSTEMDLL
# with an earlier KVTDMX32.DLL in the old program's folder and in SysWOW64. Checks that every
# file of the zip is where it belongs and nothing else, the backups, the Start menu entries, the
# logon entry and "Apps & features"; starts the card as the logon would and has the old program
# (built from the zip's header and import library) find it through the DLL the installer put
# beside it; stops the card as the Start menu does; uninstalls; and compares the prefix's files
# and registry keys with those before the installation.
#   installer_test.sh DOWNLOADS_DIR PROGRAM_SOURCE
set -euo pipefail
downloads=$(cd "$1" && pwd)
source_c=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../virtualcard/tests/win32/wine_card_common.sh
source "$here/../../../virtualcard/tests/win32/wine_card_common.sh"
work=$(mktemp -d)
trap 'wine_cleanup; rm -rf "$work"' EXIT

# A German system: the installer speaks the system's language. The machine need not have the
# locale: one of the test's own.
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>/dev/null || true
{ export LOCPATH=$work LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8; } 2>/dev/null

setup=$(ls "$downloads"/tolva6-kvtcard-*-setup.exe)
zip=$(ls "$downloads"/tolva6-kvtcard-*-windows.zip)
version=$(basename "$setup" | sed 's/^tolva6-kvtcard-\(.*\)-setup.exe$/\1/')
unzip -q "$zip" -d "$work/zip"
tree=$(ls -d "$work"/zip/tolva6-kvtcard-*)

drive=$WINEPREFIX/drive_c
windows_path() { wine cmd /c "echo $1" | tr -d '\r'; }
local_appdata=$(winepath -u "$(windows_path '%LOCALAPPDATA%')")
appdata=$(winepath -u "$(windows_path '%APPDATA%')")
[[ -d $local_appdata && -d $appdata ]] || fail "no profile folders in the prefix"
installed="$local_appdata/Programs/Tolva6 KVTDMX32"
menu="$appdata/Microsoft/Windows/Start Menu/Programs/Tolva6 KVTDMX32"

# The old program, built as its user would from the zip's header and import library.
old=$drive/OldProgram
mkdir -p "$old"
i686-w64-mingw32-gcc -O2 -I"$tree/include" "$source_c" -L"$tree/lib" -lKVTDMX32 \
    -static-libgcc -o "$old/old_program.exe" || fail "the old program does not link"
echo "an earlier KVTDMX32.DLL" >"$old/KVTDMX32.DLL"
echo "an earlier system KVTDMX32.DLL" >"$drive/windows/syswow64/KVTDMX32.DLL"

# The prefix's files (with their contents' sums) and registry keys. Left out: what Windows
# itself changes meanwhile (its temporary files, the registry files' own times) and what the
# card writes as it runs (its log and sACN CID under %LOCALAPPDATA%\kvtcard, not the
# installer's, which the uninstaller leaves to the user).
snapshot() {
    wineserver -w
    (cd "$drive" && find . -path './users/*/Temp' -prune -o -path ./windows/temp -prune -o \
        -path "./users/*/AppData/Local/kvtcard" -prune -o -type f -print0 |
        LC_ALL=C sort -z | xargs -0 md5sum) >"$1.files"
    for hive in user system; do
        sed -n 's/^\(\[[^]]*\]\).*/\1/p' "$WINEPREFIX/$hive.reg"
    done | LC_ALL=C sort >"$1.keys"
    # Values of the keys where the installer writes values into keys that were there before.
    awk '/^\[/ { inside = ($0 ~ /^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\]/) }
         inside && /^"/' "$WINEPREFIX/user.reg" >"$1.run"
}
snapshot "$work/before"

# A mistyped folder of the old program fails the silent install before it changes anything.
if wine "$setup" /S '/OLDPROGRAM=C:\NoSuchProgram'; then fail "setup.exe took a missing folder"; fi
[[ ! -e $installed && ! -e $drive/NoSuchProgram ]] || fail "the failed install left files"

# Silently, as an administrator (Wine's user is one): the DLL for the old program and the system.
wine "$setup" /S '/OLDPROGRAM=C:\OldProgram' /SYSTEMDLL || fail "setup.exe /S failed"
wineserver -w

# Every file of the zip, and only those with the uninstaller, where the installer put them.
(cd "$tree" && find . -type f | LC_ALL=C sort) >"$work/zip.list"
(cd "$installed" && find . -type f ! -name Uninstall.exe | LC_ALL=C sort) >"$work/installed.list"
diff -u "$work/zip.list" "$work/installed.list" || fail "the installer's files are not the zip's"
while read -r file; do
    cmp -s "$tree/$file" "$installed/$file" || fail "$file differs from the zip's"
done <"$work/zip.list"
[[ -f $installed/Uninstall.exe ]] || fail "no Uninstall.exe"
cmp -s "$tree/KVTDMX32.DLL" "$old/KVTDMX32.DLL" || fail "no KVTDMX32.DLL beside the old program"
grep -q "an earlier KVTDMX32.DLL" "$old/KVTDMX32.DLL.bak" || fail "the earlier DLL was not kept"
cmp -s "$tree/KVTDMX32.DLL" "$drive/windows/syswow64/KVTDMX32.DLL" || fail "no DLL in SysWOW64"
grep -q "earlier system" "$drive/windows/syswow64/KVTDMX32.DLL.bak" ||
    fail "the earlier system DLL was not kept"

# The Start menu's entries, in the system's language (the test's LANG is German).
for entry in "Seite der virtuellen Karte" "Tolva6p Lichtpult" "Virtuelle Karte starten" "Virtuelle Karte beenden" Liesmich \
    Deinstallieren; do
    [[ -f $menu/$entry.lnk ]] || fail "no Start menu entry \"$entry\": $(ls "$menu" 2>&1)"
done
strings -el "$menu/Tolva6p Lichtpult.lnk" | grep -qx Tolva6p.exe ||
    fail "\"Tolva6p Lichtpult\" does not run Tolva6p.exe"
for entry in "Virtuelle Karte beenden:stop" "Seite der virtuellen Karte:open"; do
    link=$(strings -el "$menu/${entry%:*}.lnk")
    grep -qx "${entry#*:}" <<<"$link" ||
        fail "\"${entry%:*}\" does not run kvtcardw.exe ${entry#*:}"
done

# "Apps & features".
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolva6-KVTDMX32'
entry=$(wine reg query "$uninstall_key" | tr -d '\r')
grep -q "DisplayVersion.*REG_SZ.*$version" <<<"$entry" || fail "no version in Apps & features"
size=$(sed -n 's/.*EstimatedSize.*REG_DWORD *0x\([0-9a-f]*\).*/\1/p' <<<"$entry")
((16#${size:-0} > 1000)) || fail "size in Apps & features is ${size:-missing} KB"
grep -q 'UninstallString.*Uninstall.exe' <<<"$entry" || fail "no uninstall command"

# The logon entry, run as Windows runs it at logon.
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
logon=$(wine reg query "$run_key" /v "Tolva6 kvtcard 0x100" | tr -d '\r' |
    sed -n 's/.*REG_SZ *//p')
[[ $logon == *'kvtcardw.exe" --base 0x100' ]] || fail "logon entry is \"$logon\""
exe=${logon#\"}
exe=${exe%%\"*}
headers=$(x86_64-w64-mingw32-objdump -p "$(winepath -u "$exe")")
grep -q 'Subsystem.*Windows GUI' <<<"$headers" || fail "the logon entry's program would open a console"
wine "$exe" --base 0x100 &
started=$(date +%s%N)
until wine "$installed/kvtcard.exe" status --base 0x100 >"$work/status" 2>/dev/null; do
    (($(date +%s%N) - started < 20000000000)) || fail "the card from the logon entry never answered"
    sleep 0.1
done
echo "card from the logon entry answered after $((($(date +%s%N) - started) / 1000000)) ms"
# It serves its page, to the card's token only.
url=$(wine_out "$installed/kvtcard.exe" open --print)
[[ $url == http://127.0.0.1:*'?token='* ]] || fail "kvtcard.exe open --print: $url"
page=$(curl -sS --max-time 10 "$url") || fail "the card's page does not answer at $url"
grep -qi '<html' <<<"$page" || fail "no page at $url: ${page:0:200}"
status_code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 "${url%%\?*}")
[[ $status_code == 403 ]] || fail "the page without its token answered $status_code"

# The old program, in the folder chosen at install time, finds it through the DLL put there.
(cd "$old" && wine_out old_program.exe start) >"$work/old.out" || {
    cat "$work/old.out" >&2
    fail "the old program found no card"
}
grep -qi 'dll: C:\\OldProgram\\KVTDMX32.DLL' "$work/old.out" ||
    fail "the old program loaded another DLL: $(head -1 "$work/old.out")"
status=$(wine_out "$installed/kvtcard.exe" status)
grep -q "output: running" <<<"$status" || fail "the old program's start did not reach the card"

# The Start menu's "stop": the card unplugs, and no card answers.
wine "$installed/kvtcardw.exe" stop
if wine "$installed/kvtcard.exe" status >/dev/null 2>&1; then fail "the card is still there"; fi

# Uninstalled, the prefix is as it was, the earlier DLLs included.
wine "$installed/Uninstall.exe" /S
snapshot "$work/after"
diff -u "$work/before.files" "$work/after.files" || fail "files differ after uninstalling"
diff -u "$work/before.keys" "$work/after.keys" || fail "registry keys differ after uninstalling"
diff -u "$work/before.run" "$work/after.run" || fail "logon entries differ after uninstalling"
echo "installed, used and uninstalled: the prefix is as before"
