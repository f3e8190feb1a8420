#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# How long a new user waits for the desk: ./run.sh in a fresh clone of this repository (its
# committed HEAD), on a private Xvfb screen with a window manager if one is installed (openbox),
# twice: the first run builds everything it starts, the second finds it built. For each run the
# seconds from the start of ./run.sh until the desk's first window (its information message) and
# until its main window, after the message is answered at once. The packages of
# debian-packages-run.txt are taken as installed (run.sh installs what is missing, and that time
# counts too).
# Usage: bench/run_sh_first_window.sh [REPOSITORY]   (default: this one)
set -euo pipefail
repo=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d)
xvfb_pid='' wm_pid='' run_pid=''
cleanup() {
    [[ -n "$run_pid" ]] && kill -- -"$run_pid" 2>/dev/null
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

git clone --quiet "$repo" "$work/clone"
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp -noreset 9>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
fi
# A card bus of this run's own: the user's cards are not met.
export KVTCARD_BUS="run-sh-bench-$$"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true; }

one_run() {
    local what=$1 start message main
    start=$(now)
    setsid "$work/clone/run.sh" >"$work/$what.log" 2>&1 &
    run_pid=$!
    message=
    while [[ -z "$message" ]]; do
        kill -0 "$run_pid" 2>/dev/null || { tail -n 20 "$work/$what.log" >&2; return 1; }
        message=$(window "Bytes geladen")
        [[ -n "$message" ]] || sleep 0.05
    done
    local at_message
    at_message=$(now)
    xdotool windowfocus --sync "$message" key Return 2>/dev/null
    main=
    while [[ -z "$main" ]]; do
        main=$(window "^K40B-LC KVT Internet Karte")
        [[ -n "$main" ]] || sleep 0.05
    done
    local at_main
    at_main=$(now)
    awk -v what="$what" -v s="$start" -v m="$at_message" -v w="$at_main" 'BEGIN {
        printf "%-12s desk message after %6.1f s, desk window after %6.1f s\n", what, m - s, w - s }'
    kill -- -"$run_pid" 2>/dev/null
    wait "$run_pid" 2>/dev/null || true
    run_pid=
}

one_run "first run"
one_run "second run"
