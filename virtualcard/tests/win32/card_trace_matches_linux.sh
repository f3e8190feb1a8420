#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The card session through the Linux library with `kvtcard run`, and through KVTDMX32.DLL with
# kvtcard.exe under Wine: the same results, and byte for byte the same port traces.
#   card_trace_matches_linux.sh LINUX_KVTCARD LINUX_SESSION BIN_DIR WORK_DIR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
linux_kvtcard=$1 linux_session=$2 bin=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
# A bus of its own, so that no other card of this user on this machine answers.
export KVTCARD_BUS="wine-trace-$$"

pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wine_cleanup' EXIT

"$linux_kvtcard" run --headless 2>"$work/linux.log" &
pids+=($!)
wait_for_line "$work/linux.log" "virtual card plugged in at 0x100"
KVTDMX32_TRACE="$work/linux.trace" "$linux_session" >"$work/linux.out" ||
    fail "the session through the Linux library: $(cat "$work/linux.out")"

cd "$bin"
wine kvtcard.exe run 2>"$work/windows.log" &
pids+=($!)
wait_for_line "$work/windows.log" "virtual card plugged in at 0x100"
KVTDMX32_TRACE="$work/windows.trace" wine win32_card_session.exe calls >"$work/windows.out" ||
    fail "the session through KVTDMX32.DLL: $(cat "$work/windows.out")"

cmp "$work/linux.out" "$work/windows.out" ||
    fail "results differ: Linux $(cat "$work/linux.out") Windows $(cat "$work/windows.out")"
[[ -s $work/linux.trace ]] || fail "the Linux library wrote no trace"
cmp "$work/linux.trace" "$work/windows.trace" ||
    fail "the traces differ:$(diff "$work/linux.trace" "$work/windows.trace")"
cat "$work/windows.out"
echo "$(wc -l <"$work/windows.trace") trace lines alike"
