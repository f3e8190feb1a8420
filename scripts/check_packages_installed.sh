#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages of DIST_DIR with apt, as a user does, on a scratch copy of this
# system and checks them there: all of them together, then the desk without the development
# package, then the library alone. The scratch root is an overlay over / in a mount namespace of
# its own, so the system itself is never changed and nothing is downloaded (the packages'
# dependencies are the build's, already installed). Needs root.
# Usage: check_packages_installed.sh DIST_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "$1" && pwd)
fail() { echo "FAIL  $*" >&2; exit 1; }
ok() { echo "ok    $*"; }

if [[ $(id -u) -ne 0 ]]; then
    echo "needs root: the packages are installed on a scratch root in a mount namespace"
    exit 0
fi

if [[ -z "${KVT_SCRATCH_ROOT:-}" ]]; then
    # The outer half: a private mount namespace with the overlay, then this script inside it.
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    KVT_SCRATCH_ROOT=$scratch unshare --mount --propagation private "$0" "$dist"
    exit $?
fi

# In the namespace: / seen through an overlay whose changes live in a tmpfs.
s=$KVT_SCRATCH_ROOT
mount -t tmpfs -o size=2g scratch "$s"
mkdir -p "$s/upper" "$s/work" "$s/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$s/upper,workdir=$s/work" "$s/root"
mount -t proc proc "$s/root/proc"
mount --rbind /dev "$s/root/dev"
mount -t tmpfs tmpfs "$s/root/tmp"
mount -t tmpfs tmpfs "$s/root/run"
# The repository, the packages and what the checks build, as the system shows them.
mount --bind "$here" "$s/root$here"
mount --bind "$dist" "$s/root$dist"

inside() {
    chroot "$s/root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive XDG_RUNTIME_DIR=/run/user-0 "$@"
}
mkdir -p "$s/root/run/user-0"
chmod 700 "$s/root/run/user-0"
# What would touch the network or the system's services stays off in the copy.
printf '#!/bin/sh\nexit 101\n' >"$s/root/usr/sbin/policy-rc.d"
chmod 755 "$s/root/usr/sbin/policy-rc.d"
apt_get() { inside apt-get -q -y -o Dpkg::Use-Pty=0 "$@" >"$s/apt.log" 2>&1 ||
    { cat "$s/apt.log" >&2; return 1; }; }

desk_starts() {
    inside python3 "$here/desk/tests/installed_desk.py" /usr/bin/Tolva6p /usr/bin/kvtcard
}

# 1. Every package at once, as the README's install does in two steps.
mapfile -t debs < <(ls "$dist"/*.deb)
apt_get install "${debs[@]}" || fail "apt install of every package of $dist together"
for package in tolva6 libkvtdmx32-1 libkvtdmx32-dev; do
    # shellcheck disable=SC2016  # dpkg-query's own field, not the shell's
    inside dpkg-query -W -f='${Status}\n' "$package" | grep -qx 'install ok installed' ||
        fail "$package is not installed"
done
ok "apt installs tolva6, libkvtdmx32-1 and libkvtdmx32-dev together"
desk_starts || fail "the desk with every package installed"

# A C program of the user's builds against the development package.
inside sh -c "cc -std=c11 -Wall -Werror -o /tmp/card_client $here/cardlib/tests/installed/card_client.c \
    \$(pkg-config --cflags --libs kvtdmx32)" || fail "a C program against libkvtdmx32-dev"
# shellcheck disable=SC2016  # expanded by the shell inside the scratch root
inside sh -c 'kvtcard run --headless --base 0x100 2>/dev/null & card=$!
    for i in $(seq 50); do kvtcard status --base 0x100 >/dev/null 2>&1 && break; sleep 0.1; done
    /tmp/card_client; code=$?; kill $card; wait $card; exit $code' ||
    fail "the C program built against the packages, with the packaged kvtcard's card"
ok "a C program built with pkg-config kvtdmx32 talks to the packaged kvtcard's card"

# 2. The desk without the development package: it still finds its library.
apt_get remove libkvtdmx32-dev || fail "apt remove libkvtdmx32-dev"
[[ -e "$s/root/usr/lib/tolva6/libKVTDMX32.so" ]] ||
    fail "removing libkvtdmx32-dev took the desk's link to its library"
ok "after removing libkvtdmx32-dev the desk's link to its library is still there"
desk_starts || fail "the desk without libkvtdmx32-dev"

# 3. The library alone, for the user's own programs.
apt_get remove tolva6 || fail "apt remove tolva6"
inside sh -c 'ldconfig -p | grep -q "libKVTDMX32.so.1 "' ||
    fail "libkvtdmx32-1 alone: the loader does not know libKVTDMX32.so.1"
ok "libkvtdmx32-1 alone stays installed and known to the loader"
