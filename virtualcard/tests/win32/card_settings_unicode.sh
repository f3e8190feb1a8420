#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kvtcard.exe's files under a user's folders whose name the ANSI code page cannot hold
# ("Łukasz Jürgen"), inside the sealed network that kvtcard_sealed_olad made: the page is reached
# with its token from %LOCALAPPDATA%\kvtcard, the panel names %APPDATA%\kvtcard\0x100.conf in
# UTF-8, its save writes that file there, and kvtcardw.exe started afresh sends to the saved
# target and logs into %LOCALAPPDATA%\kvtcard.
#   card_settings_unicode.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
begin_card_check "$1"

profile='C:\users\Łukasz Jürgen\AppData'
folder="$WINEPREFIX/drive_c/users/Łukasz Jürgen/AppData"
rm -rf "$WINEPREFIX/drive_c/users/Łukasz Jürgen"
# Wine sets APPDATA and LOCALAPPDATA from the prefix's user whatever Linux's environment holds;
# what a cmd.exe sets is passed on to the program it starts.
as_lukasz() {
    wine cmd /c "set APPDATA=$profile\\Roaming&& set LOCALAPPDATA=$profile\\Local&& $*"
}
# Waits up to 5 s for kvtcard.exe status to show sACN to 127.0.0.1 (stopped: no program drives
# the card).
wait_for_status() {
    for _ in $(seq 50); do
        status=$(wine_out kvtcard.exe status 2>&1) || true
        grep -qx "output sACN: 127.0.0.1:5568 (Unicast), Universum 1; .*" <<<"$status" &&
            return 0
        sleep 0.1
    done
    fail "$1: $status"
}

as_lukasz kvtcard.exe run --sacn 1 --sacn-to 10.201.0.77 2>"$log" &
wait_for_line "$log" "the card's page: http://127.0.0.1:"
url=$(as_lukasz kvtcard.exe open --print | tr -d '\r')
page=${url%%\?token=*}
token=${url##*token=}
[[ $token =~ ^[0-9a-f]{64}$ ]] || fail "no page from its ticket: $url; the card said: $(cat "$log")"

shown=$(curl -sf -H "X-Kvtcard-Token: $token" "${page}api/settings") || fail "no settings"
[[ $shown == *'Łukasz Jürgen\\AppData\\Roaming\\kvtcard\\0x100.conf"'* ]] ||
    fail "the panel shows $shown"
answer=$(curl -s -w '\n%{http_code}' -H "X-Kvtcard-Token: $token" \
    -H 'Content-Type: application/json' -d '{"sacnUniverse":"1","sacnTo":"127.0.0.1"}' \
    "${page}api/settings")
[[ $answer == *200 ]] || fail "the save was answered $answer"
conf="$folder/Roaming/kvtcard/0x100.conf"
[[ -f $conf && $(cat "$conf") == *"KVTCARD_OPTIONS=--sacn 1 --sacn-to 127.0.0.1"* ]] ||
    fail "no $conf with the saved outputs: $(ls -R "$folder" 2>&1)"
wine_out kvtcard.exe stop >/dev/null
wait

# Started afresh as at logon, with no options but the file's.
as_lukasz kvtcardw.exe &
wait_for_status "kvtcardw.exe did not read the saved outputs"
grep -q "virtual card plugged in" "$folder/Local/kvtcard/kvtcardw-0x100.log" ||
    fail "no log of kvtcardw.exe's in %LOCALAPPDATA%\\kvtcard"
wine_out kvtcard.exe stop >/dev/null
wait
echo "saved into and read back from $conf"
