#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# `cmake --install BUILD --prefix P` puts the systemd user units where `systemctl --user` looks
# for P: for ~/.local (the README's example) that is ~/.local/share/systemd/user, found by
# `systemd-analyze --user verify` through the unit search path of a home of this test's own;
# for /usr, lib/systemd/user.
# Usage: user_units_found.sh BUILD_DIR
set -euo pipefail
build=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL  $*" >&2; exit 1; }

HOME=$home cmake --install "$build" --prefix "$home/.local" >"$home/install.log" ||
    fail "cmake --install: $(cat "$home/install.log")"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
for unit in kvtcard@0x100.service kvtcard-monitor@0x100.service; do
    # As the user's session sees it: ~/.local/bin on the PATH, no unit named by its file.
    (cd "$home" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" \
        XDG_RUNTIME_DIR="$home/runtime" PATH="$home/.local/bin:$PATH" \
        systemd-analyze --user verify "$unit") >"$home/verify" 2>&1 ||
        fail "systemd-analyze --user verify $unit: $(cat "$home/verify")"
    [[ ! -s "$home/verify" ]] || fail "systemd-analyze --user verify $unit: $(cat "$home/verify")"
done
echo "ok    units installed with --prefix ~/.local are found by systemctl --user"

HOME=$home DESTDIR=$home/root cmake --install "$build" --prefix /usr >"$home/install.log" ||
    fail "cmake --install --prefix /usr: $(cat "$home/install.log")"
[[ -f "$home/root/usr/lib/systemd/user/kvtcard@.service" ]] ||
    fail "--prefix /usr: no usr/lib/systemd/user/kvtcard@.service"
echo "ok    units installed with --prefix /usr go to /usr/lib/systemd/user"
