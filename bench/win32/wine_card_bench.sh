#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows card's speed under Wine: kvtcard.exe plugs a card in, win32_card_bench.exe calls
# KVTDMX32.DLL into it. A prefix of its own, made on the first run and kept.
#   bench/win32/wine_card_bench.sh build-mingw/bin
set -euo pipefail
bin=$(cd "$1" && pwd)
export WINEPREFIX=${WINEPREFIX:-$bin/../wineprefix-bench} WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml='' DISPLAY='' KVTDMX32_TRACE='' KVTDMX32_HARDWARE=''
[[ -d $WINEPREFIX ]] || wineboot --init
cd "$bin"
log=$(mktemp)
trap 'wineserver -k 2>/dev/null || true; rm -f "$log"' EXIT
wine kvtcard.exe run 2>"$log" &
for _ in $(seq 200); do
    grep -q "plugged in" "$log" && break
    sleep 0.05
done
wine win32_card_bench.exe
