#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kvtcard.exe under Wine as a Windows user runs it, inside the sealed network that
# kvtcard_sealed_olad made, where olad receives sACN universe 1: a 32-bit program drives the
# card through KVTDMX32.DLL, the values arrive at olad, status and peek show the card, a second
# card at the same base is refused, and a killed kvtcard.exe leaves the bus.
#   card_over_sacn.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
# Wine makes its sockets in the wineserver: it must be started in here, not outside.
begin_card_check "$1"

wine kvtcard.exe run --sacn 1 --sacn-to 127.0.0.1 2>"$log" &
card=$!
wait_for_line "$log" "virtual card plugged in at 0x100"

wine_out win32_card_session.exe calls || fail "the card session through KVTDMX32.DLL"

wait_for_olad_values
echo "olad received: ${arrived:0:20}..."

# The sACN CID is kept under %LOCALAPPDATA%, so receivers see the same source next time.
cid=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/kvtcard/cid-0x100' | head -1)
[[ -n $cid ]] || fail "no CID file under %LOCALAPPDATA%\\kvtcard"
grep -Eq '^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}' "$cid" ||
    fail "the CID file holds \"$(head -c 80 "$cid")\""

peek=$(wine_out kvtcard.exe peek 1024 3)
[[ $peek == "10 20 30" ]] || fail "peek 1024 3 says \"$peek\""

status=$(wine_out kvtcard.exe status)
echo "$status"
grep -qx "base: 0x100" <<<"$status" || fail "status names no base 0x100"
grep -qx "type: 128" <<<"$status" || fail "status names no type 128"
grep -qx "output: running" <<<"$status" || fail "status says output is not running"
frames=$(sed -n 's/^frames: //p' <<<"$status")
((frames > 0)) || fail "status counts no frames"

set +e
second=$(wine kvtcard.exe run --sacn 1 --sacn-to 127.0.0.1 2>&1 </dev/null)
code=$?
set -e
((code == 1)) || fail "a second run at 0x100 exited $code: $second"
grep -q "already plugged in at base 0x100" <<<"$second" || fail "a second run said: $second"
if grep -q "Netzausgang sACN" <<<"$second"; then fail "a refused run named its outputs: $second"; fi
echo "second run refused: $second"

# Killed without a word: status finds no card within a second.
kill -KILL "$card"
gone=""
for _ in $(seq 20); do
    if ! wine kvtcard.exe status >/dev/null 2>&1; then
        gone=yes
        break
    fi
    sleep 0.05
done
[[ $gone == yes ]] || fail "status still finds the card a second after kvtcard.exe was killed"
echo "card gone after kill"
