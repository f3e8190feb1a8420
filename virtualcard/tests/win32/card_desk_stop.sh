#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kvtcard.exe under Wine with a venue's options, inside the sealed network that
# kvtcard_sealed_olad made: sACN multicast by the interface named by its address, at a priority
# and under a source name of the user's own (UTF-8 from the Windows command line), and the desk's
# "DMX Stop" right after a tick ends the stream with three Stream_Terminated packets every time.
# EAR (kvtcard_network_ear) listens on the network.
#   card_desk_stop.sh BIN_DIR EAR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
cd "$1"
ear=$2

wine_cleanup
work=$(mktemp -d)
trap 'wine_cleanup; rm -rf "$work"' EXIT

name="Pult links – Bühne"
wine kvtcard.exe run --sacn 1 --interface 10.201.0.1 --sacn-priority 150 --sacn-name "$name" \
    2>"$work/log" &
wait_for_line "$work/log" "virtual card plugged in at 0x100"
wait_for_line "$work/log" "sendet über .*(10.201.0.1)"
"$ear" 12 >"$work/ear" &
listening=$!
sleep 0.5
stops=3
wine_out win32_card_session.exe desk-stops "$stops" || fail "the desk's ticks through KVTDMX32.DLL"
wait "$listening"

sort "$work/ear" | uniq -c | sort -rn | head -n 20
sacn=$(grep "^sACN 1 " "$work/ear" || true)
[[ -n $sacn ]] || fail "no sACN on universe 1's group by 10.201.0.1"
if grep -v "^sACN 1 150 $name " <<<"$sacn" | grep -q .; then
    fail "sACN without priority 150 and the name \"$name\": $(grep -v "^sACN 1 150 $name " <<<"$sacn" | head -1)"
fi
# Each run's values, then its end: exactly three terminated packets per stop.
for run in $(seq 0 $((stops - 1))); do
    grep -qx "sACN 1 150 $name $((10 * (run + 1))),$((10 * (run + 1) + 1)),$((10 * (run + 1) + 2))" \
        <<<"$sacn" || fail "run $run's values did not arrive"
done
terminated=$(grep -c " terminated$" <<<"$sacn" || true)
((terminated == 3 * stops)) || fail "$terminated Stream_Terminated packets for $stops stops, not $((3 * stops))"
echo "$stops desk stops, $terminated Stream_Terminated packets, priority 150, name \"$name\""
