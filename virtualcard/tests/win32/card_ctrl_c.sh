#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Ctrl+C in the console that runs kvtcard.exe ends the card cleanly: exit code 0, and the card
# unplugged (a zero heartbeat, as a program holding the card sees), not dead with its process. The console is a terminal (script's pty), where Wine turns Ctrl+C into
# the console event a Windows console sends.
#   card_ctrl_c.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/wine_card_common.sh"
cd "$1"
work=$(mktemp -d)
trap 'exec 4>&- || true; wine_cleanup; rm -rf "$work"' EXIT

mkfifo "$work/keys"
script -qec "wine kvtcard.exe run; echo \"exit=\$?\"" /dev/null <"$work/keys" >"$work/console" 2>&1 &
session=$!
exec 4>"$work/keys"

plugged=""
for _ in $(seq 200); do
    if wine kvtcard.exe status >/dev/null 2>&1; then
        plugged=yes
        break
    fi
    sleep 0.05
done
[[ $plugged == yes ]] || fail "no card within 10 s: $(tr -d '\033' <"$work/console")"

wine win32_card_session.exe watch-end >"$work/watch" 2>&1 &
watcher=$!
wait_for_line "$work/watch" "watching"
printf '\003' >&4
for _ in $(seq 100); do
    kill -0 "$session" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$session" 2>/dev/null && fail "kvtcard.exe still runs 5 s after Ctrl+C"
grep -aq "exit=0" "$work/console" || fail "kvtcard.exe did not end with 0: $(tr -d '\033' <"$work/console")"
wait "$watcher" || fail "$(cat "$work/watch")"
echo "Ctrl+C: kvtcard.exe ended with 0, its card unplugged"
