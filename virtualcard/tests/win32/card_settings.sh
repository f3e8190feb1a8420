#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kvtcard.exe's settings panel under Wine, inside the sealed network that kvtcard_sealed_olad
# made, where olad receives sACN universe 1 on 127.0.0.1: the panel's save, sent from the Linux
# side with the page's token as the page sends it, writes %APPDATA%\kvtcard\0x100.conf in the
# prefix (its other lines kept), a bad value is refused with run's words, and the running card
# then sends to the new target without being plugged in again.
#   card_settings.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
begin_card_check "$1"

appdata=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' | tr -d '\r')")
[[ -d $appdata ]] || fail "no %APPDATA% in the prefix"
conf="$appdata/kvtcard/0x100.conf"
mkdir -p "$appdata/kvtcard"
printf '# Bühne\r\nKVTCARD_OPTIONS=--type 1\r\n' >"$conf"

# First to an address of the sealed bridge that no host answers on: olad hears nothing.
wine kvtcard.exe run --sacn 1 --sacn-to 10.201.0.77 2>"$log" &
wait_for_line "$log" "the card's page: http://127.0.0.1:"
url=$(wine_out kvtcard.exe open --print)
page=${url%%\?token=*}
token=${url##*token=}
wine_out win32_card_session.exe calls || fail "the card session through KVTDMX32.DLL"
sleep 0.5
[[ -z $(olad_channels) ]] || fail "olad hears the card before the save: $(olad_channels)"

settings() {
    curl -s -w '\n%{http_code}' -H "X-Kvtcard-Token: $token" -H 'Content-Type: application/json' \
        -d "$1" "${page}api/settings"
}
shown=$(curl -sf -H "X-Kvtcard-Token: $token" "${page}api/settings")
[[ $shown == *'"sacnTo":"10.201.0.77"'* && $shown == *'\\kvtcard\\0x100.conf"'* ]] ||
    fail "the panel shows $shown"

refused=$(settings '{"sacnUniverse":"1","sacnTo":"127.0.0.1","sacnPriority":"300"}')
[[ $refused == *'"field":"sacnPriority"'*422 ]] || fail "a priority of 300 was answered $refused"
[[ $refused == *"--sacn-priority wants a number from 0 to 200, not '300'"* ]] ||
    fail "the refusal is not run's: $refused"
[[ $(cat "$conf") == $'# Bühne\r\nKVTCARD_OPTIONS=--type 1\r' ]] || fail "a refusal wrote the file"

saved_at=$(date +%s%N)
answer=$(settings '{"sacnUniverse":"1","sacnTo":"127.0.0.1"}')
[[ $answer == *200 ]] || fail "the save was answered $answer"
wait_for_olad_values
took=$((($(date +%s%N) - saved_at) / 1000000))
echo "olad received ${arrived:0:20}... ${took} ms after the save"

[[ $(cat "$conf") == $'# Bühne\r\nKVTCARD_OPTIONS=--type 1 --sacn 1 --sacn-to 127.0.0.1\r' ]] ||
    fail "the file holds: $(cat -A "$conf")"
# Published at once with its new target, and each second with its state: asked until it sends.
for _ in $(seq 30); do
    status=$(wine_out kvtcard.exe status)
    grep -qx "output sACN: 127.0.0.1:5568 (Unicast), Universum 1; sendet.*" <<<"$status" && break
    sleep 0.1
done
grep -qx "output sACN: 127.0.0.1:5568 (Unicast), Universum 1; sendet.*" <<<"$status" ||
    fail "status after the save: $status"
grep -q "page: outputs restarted with the settings saved in .*kvtcard.0x100.conf" "$log" ||
    fail "the card did not say the restart"
[[ $(grep -c "virtual card plugged in" "$log") == 1 ]] || fail "the card was plugged in again"
echo "saved into %APPDATA%/kvtcard/0x100.conf, the card sends to 127.0.0.1"
