#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages of a list that are missing; silent when all are there.
# Usage: install-packages.sh [LIST]   LIST is a file of the repository's top directory:
#   debian-packages.txt (the default: everything, as test.sh and package.sh need it) or
#   debian-packages-run.txt (what run.sh needs to build and run the programs).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
list="$here/${1:-debian-packages.txt}"
[[ -f "$list" ]] || { echo "install-packages: no list $list" >&2; exit 2; }

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$')

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    as_root() { "$@"; }
elif command -v sudo >/dev/null; then
    as_root() { sudo "$@"; }
else
    echo "install-packages: these Debian packages are missing and neither root nor sudo is at hand:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi

echo "install-packages: installing ${missing[*]}"

# Packages of another architecture (wine32:i386) need that architecture added first.
for pkg in "${missing[@]}"; do
    if [[ "$pkg" == *:* ]]; then
        arch=${pkg##*:}
        if ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
           [[ "$arch" != "$(dpkg --print-architecture)" ]]; then
            as_root dpkg --add-architecture "$arch"
        fi
    fi
done

# The ola package would start a system-wide olad with every plugin on every network interface.
# Our tests start their own olad in a sealed namespace; keep the package's daemon switched off.
if [[ ! -e /etc/default/ola ]]; then
    printf 'DAEMON_ARGS=""\n' | as_root tee /etc/default/ola >/dev/null
fi
made_policy=0
if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' | as_root tee /usr/sbin/policy-rc.d >/dev/null
    as_root chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
fi
cleanup() { [[ $made_policy -eq 1 ]] && as_root rm -f /usr/sbin/policy-rc.d; return 0; }
trap cleanup EXIT

as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends "${missing[@]}"
