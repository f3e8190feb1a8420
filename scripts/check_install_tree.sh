#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs a build tree into a temporary prefix, as `cmake --install BUILD --prefix P` does for a
# user, and checks that the tree works there: the library needs only the C library, a C program
# builds against it with pkg-config and talks to a card plugged in by the installed kvtcard, the
# systemd units, menu entries and metainfo are valid, and the installed desk starts with a card.
# Usage: check_install_tree.sh BUILD_DIR (a build without sanitizers)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
root=$(mktemp -d)
card_pid=
cleanup() {
    [[ -n "$card_pid" ]] && kill "$card_pid" 2>/dev/null && wait "$card_pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL  $*" >&2; exit 1; }
ok() { echo "ok    $*"; }

prefix=$root/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
library=$(find "$prefix" -name 'libKVTDMX32.so.*.*' -type f)
[[ -n "$library" ]] || fail "no libKVTDMX32.so.VERSION installed"
libdir=$(dirname "$library")

# Loaded into other people's programs: the C library (and its loader) alone.
readelf -d "$library" >"$root/dynamic"
other=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$root/dynamic" | grep -Ev '^(libc\.so\.6|ld-linux[-.a-z0-9_]*\.so\.[0-9]+)$' || true)
[[ -z "$other" ]] || fail "libKVTDMX32 needs more than libc: $other"
grep -q '(SONAME).*\[libKVTDMX32\.so\.[0-9]*\]' "$root/dynamic" || fail "libKVTDMX32 has no soname"
ok "libKVTDMX32 needs only libc and has the soname $(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' "$root/dynamic")"

# Starts the installed kvtcard run at BASE with the further ARGS in the background (card_pid) and
# waits up to 5 s for its card; WHAT names it when it ends first, ERR gets its messages.
#   start_card BASE WHAT ERR [ARGS...]
start_card() {
    local base=$1 what=$2 err=$3
    shift 3
    "$prefix/bin/kvtcard" run --base "$base" "$@" 2>"$err" &
    card_pid=$!
    for _ in $(seq 50); do
        "$prefix/bin/kvtcard" status --base "$base" >/dev/null 2>&1 && break
        kill -0 "$card_pid" 2>/dev/null || fail "$what did not start: $(cat "$err")"
        sleep 0.1
    done
}

# Ends the card start_card started and waits for it.
stop_card() {
    kill "$card_pid" 2>/dev/null || true
    wait "$card_pid" 2>/dev/null || true
    card_pid=
}

# A virtual card of the installed kvtcard, on a bus of this check's own.
export KVTCARD_BUS="install-tree-$$"
unset KVTDMX32_HARDWARE KVTDMX32_TRACE
start_card 0x100 kvtcard "$root/card.err" --headless

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046  # pkg-config's words are meant to split
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$root/card_client" \
    "$here/cardlib/tests/installed/card_client.c" $(pkg-config --cflags --libs kvtdmx32)
LD_LIBRARY_PATH="$libdir" "$root/card_client" || fail "the C program's card calls"
ok "a C program built with pkg-config kvtdmx32 ($(pkg-config --modversion kvtdmx32)) talks to the card"
stop_card

# An OLA output loads OLA's client module from the installed tree (olad need not run for that).
start_card 0x120 "kvtcard --ola" "$root/ola.err" --headless --ola 1
"$prefix/bin/kvtcard" status --base 0x120 >/dev/null 2>&1 || fail "kvtcard --ola: $(cat "$root/ola.err")"
stop_card
ok "kvtcard --ola finds OLA's client module in the installed tree"

# A card with its window loads the monitor module from the installed tree (Qt's offscreen
# platform stands in for a screen).
QT_QPA_PLATFORM=offscreen start_card 0x140 "kvtcard with its monitor" "$root/monitor.err"
grep -q " $prefix/.*/kvtcard-monitor\.so\$" "/proc/$card_pid/maps" ||
    fail "kvtcard with its monitor did not load the installed kvtcard-monitor.so: $(cat "$root/monitor.err")"
stop_card
ok "kvtcard with its window finds its monitor module in the installed tree"

# The units as systemd reads them: no warnings, the program and the manual page found.
units=$root/units
mkdir -p "$units" "$root/runtime"
chmod 700 "$root/runtime"
for unit in kvtcard kvtcard-monitor; do
    cp "$prefix/lib/systemd/user/$unit@.service" "$units/"
    ln -s "$unit@.service" "$units/$unit@0x100.service"
    XDG_RUNTIME_DIR=$root/runtime MANPATH=$prefix/share/man \
        systemd-analyze --user verify "$units/$unit@0x100.service" >"$root/verify" 2>&1 ||
        fail "systemd-analyze verify $unit@0x100: $(cat "$root/verify")"
    [[ ! -s "$root/verify" ]] || fail "systemd-analyze verify $unit@0x100: $(cat "$root/verify")"
done
ok "systemd-analyze verify: kvtcard@0x100 and kvtcard-monitor@0x100"

desktop-file-validate "$prefix"/share/applications/*.desktop
appstreamcli validate --no-net --explain "$prefix"/share/metainfo/*.metainfo.xml >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$prefix"/share/metainfo/*.xml)"
for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z "$warnings" ]] || fail "man $page: $warnings"
done
ok "menu entries, metainfo and manual pages"

# As the menu starts it: through the link on the PATH.
python3 "$here/desk/tests/installed_desk.py" "$prefix/bin/Tolva6p" "$prefix/bin/kvtcard"
