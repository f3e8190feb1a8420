# Shared by the Wine checks of kvtcard.exe: the card's programs in BIN_DIR, under Wine, each
# test with a wineserver of its own that ends with it.

# Ends every process of this prefix when the test ends, however it ends.
wine_cleanup() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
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
