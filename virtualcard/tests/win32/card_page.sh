#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kvtcard.exe under Wine serves the card's page, as kvtcard does on Linux: its ticket lies under
# %LOCALAPPDATA%\kvtcard, `open --print` gives its address, and on the Linux side curl and
# chromium read there the values a 32-bit program wrote through KVTDMX32.DLL, and curl sets one
# that the program's card then holds.
#   card_page.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
web_tests="$(cd "$(dirname "$0")/../../web/tests" && pwd)"
begin_card_check "$1"

wine kvtcard.exe run 2>"$log" &
wait_for_line "$log" "the card's page: http://127.0.0.1:"
cat "$log"

ticket=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/kvtcard/web-0x100' | head -1)
[[ -n $ticket ]] || fail "no page ticket under %LOCALAPPDATA%\\kvtcard"

url=$(wine_out kvtcard.exe open --print)
[[ $url == http://127.0.0.1:*/?token=* ]] || fail "open --print says \"$url\""
page=${url%%\?token=*}
token=${url##*token=}
wine_out kvtcard.exe status | grep -qx "page: $page" || fail "status does not name $page"

code=$(curl -s -o /dev/null -w '%{http_code}' "${page}api/state")
[[ $code == 403 ]] || fail "without the token the API answered $code"

wine_out win32_card_session.exe calls || fail "the card session through KVTDMX32.DLL"
slots=$(curl -sf -H "X-Kvtcard-Token: $token" "${page}api/slots" | tr -d ' ')
[[ $slots == '{"first":1,"values":[10,20,30,'* ]] || fail "the page's slots are ${slots:0:60}"
echo "the page shows what the DLL wrote: ${slots:0:40}..."
/usr/bin/python3 "$web_tests/page_shows.py" 1=10 2=20 3=30 <<<"$url" ||
    fail "the page in chromium does not show what the DLL wrote"

curl -sf -c "$log.cookies" "$url" | grep -q 'url=/' || fail "the address with the token"
curl -sf -b "$log.cookies" "$page" | grep -q "Virtuelle DMX-Karte" || fail "the page itself"
rm -f "$log.cookies"

curl -sf -X PUT -H "X-Kvtcard-Token: $token" -H 'Content-Type: application/json' \
    -d '{"channel":512,"value":77}' "${page}api/slots" >/dev/null || fail "PUT /api/slots"
peek=$(wine_out kvtcard.exe peek 1535)
[[ $peek == 77 ]] || fail "peek 1535 says \"$peek\" after the page set 77"
grep -q "page: channel 512 set to 77" "$log" || fail "the card did not say the page's change"
echo "the page's change reached the card"

# Stop and Start on the page reach the card's stage, which sleeps on the card's event while
# output is stopped: frames go out again after Start.
frames() { wine_out kvtcard.exe status | sed -n 's/^frames: //p'; }
for action in stop start; do
    curl -sf -X POST -H "X-Kvtcard-Token: $token" -H 'Content-Type: application/json' -d '{}' \
        "${page}api/$action" >/dev/null || fail "POST /api/$action"
    sleep 0.5
done
before=$(frames)
sleep 0.5
after=$(frames)
(( after > before )) || fail "no frames after Start on the page ($before, then $after)"
grep -q "page: output started" "$log" || fail "the card did not say the page's Start"
echo "Start on the page sends frames again: $before, then $after"
