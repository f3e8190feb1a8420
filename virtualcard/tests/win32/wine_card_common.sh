# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Shared by the Wine checks of kvtcard.exe: the card's programs in BIN_DIR, under Wine, each
# test with a wineserver of its own that ends with it.

# Ends every process of this prefix when the test ends, however it ends.
wine_cleanup() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# Begins a check in BIN_DIR with a wineserver of its own and an empty log file $log, both gone
# when the check ends, however it ends.
begin_card_check() {
    cd "$1" || exit 1
    wine_cleanup
    log=$(mktemp)
    trap 'wine_cleanup; rm -f "$log"' EXIT
}

# Waits up to 10 s for `text` in file `log`.
wait_for_line() {
    local log=$1 text=$2
    for _ in $(seq 200); do
        grep -q "$text" "$log" && return 0
        sleep 0.05
    done
    echo "FAIL no \"$text\" within 10 s; got:" >&2
    cat "$log" >&2
    return 1
}

fail() {
    echo "FAIL $*" >&2
    exit 1
}

# A Windows program's standard output without its CRs.
wine_out() {
    wine "$@" | tr -d '\r'
}

# The channels of olad's universe 1 as "v1,v2,...", from olad's web server.
olad_channels() {
    exec 3<>/dev/tcp/127.0.0.1/9090
    printf 'GET /get_dmx?u=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    tr -d ' \n' <&3 | sed -n 's/.*"dmx":\[\([0-9,]*\)\].*/\1/p'
    exec 3<&-
}

# Waits up to 5 s for olad's universe 1 to start with the values win32_card_session.exe writes
# (10, 20, 30); leaves what arrived in $arrived.
wait_for_olad_values() {
    arrived=""
    for _ in $(seq 100); do
        arrived=$(olad_channels)
        [[ $arrived == 10,20,30,* ]] && return 0
        sleep 0.05
    done
    fail "olad's universe 1 starts \"${arrived:0:40}\", not 10,20,30"
}
