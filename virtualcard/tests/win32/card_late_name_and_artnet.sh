#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kvtcard.exe under Wine on a network as Linux's kvtcard is checked on, inside the sealed network
# that kvtcard_sealed_olad --artnet-node --hosts made: the card plugs in although its sACN target
# does not resolve yet, sends to it once the name is in the hosts file and announces its universe;
# with --artnet alone it finds olad's Art-Net node by ArtPoll, sends to it by unicast, and answers
# polls with its own address and MAC. EAR (kvtcard_network_ear) listens on the network.
#   card_late_name_and_artnet.sh BIN_DIR EAR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
cd "$1"
ear=$2

wine_cleanup
work=$(mktemp -d)
trap 'wine_cleanup; rm -rf "$work"' EXIT

wine kvtcard.exe run --sacn 1 --sacn-to late-node --artnet 2 2>"$work/log" &
wait_for_line "$work/log" "virtual card plugged in at 0x100"
# Two poll periods and a bit; olad's node answered the card's first poll at once.
"$ear" 6 >"$work/ear" &
listening=$!
wait_for_line "$work/log" "sACN late-node:5568: Name wird aufgelöst …"
wait_for_line "$work/log" "Name late-node nicht aufgelöst"

wine_out win32_card_session.exe calls >/dev/null || fail "the card session through KVTDMX32.DLL"

echo "127.0.0.1 late-node" >>"$KVT_SEALED_HOSTS"
wait_for_line "$work/log" "late-node ist 127.0.0.1"
wait_for_olad_values
echo "olad received over sACN once late-node resolved"
status=$(wine_out kvtcard.exe status)
grep -qx "output: running" <<<"$status" || fail "status says: $status"

# The card's poll and its reply to it with its address and MAC, its frames to olad's node by
# unicast and none to the broadcast address, and its universe announced with its host's name.
# (Heard beside olad, not in it: Wine emulates Windows' broadcast reception by binding the
# card's socket to 0.0.0.0 on the interface, which in one namespace takes olad's unicast too.)
wait "$listening"
sort "$work/ear" | uniq -c
heard() { grep -Eqx "$1" "$work/ear"; }
heard ArtPoll || fail "no ArtPoll from the card within 6 s"
mac=$(ip -o link show kvtbr0 | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
heard "ArtPollReply 10.201.0.1 $mac KVT-Karte 0x100" ||
    fail "no ArtPollReply naming the card at 10.201.0.1 with MAC $mac"
heard "ArtPollReply 10.201.0.2 .*" || fail "olad's node did not answer the poll"
heard "ArtDmx 10.201.0.2 2 10,20,30" || fail "no ArtDmx with the card's values to olad's node"
if heard "ArtDmx 10.201.0.255 .*"; then fail "ArtDmx on the broadcast address with olad known"; fi
heard "Discovery 1 KVT-Karte 0x100 \($(hostname)\)" || fail "no universe discovery for universe 1"
echo "the card polls, answers with its address and MAC, sends olad's node its frames by unicast"
echo "and announces its sACN universe"
