#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the Debian packages that package.sh built: lintian finds no error and no warning that
# debian/ does not explain, each package holds its part, the desk unpacked from them starts
# with a card, and apt installs them together and apart (check_packages_installed.sh).
# Usage: check_packages.sh DIST_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dist=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL  $*" >&2; exit 1; }
ok() { echo "ok    $*"; }

changes=$(ls "$dist"/*.changes)
lintian --fail-on error,warning "$changes" \
    >"$root/lintian" 2>&1 || { cat "$root/lintian" >&2; fail "lintian"; }
ok "lintian: no errors, no warnings"

# What each package must hold (a path pattern per line).
expect() {
    local package=$1
    shift
    local deb
    deb=$(ls "$dist/${package}"_*.deb)
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$root/$package.list"
    for pattern in "$@"; do
        grep -Eq "^${pattern}( |$)" "$root/$package.list" || fail "$package lacks $pattern"
    done
    dpkg-deb -x "$deb" "$root/tree"
}
expect tolva6 /usr/bin/Tolva6p /usr/bin/kvtcard /usr/lib/tolva6/Tolva6p \
    /usr/lib/tolva6/KVTDMX12.BIN /usr/lib/tolva6/KVTDMX16.BIN /usr/lib/tolva6/libKVTDMX32.so \
    /usr/lib/tolva6/kvtcard-olad.so /usr/lib/tolva6/kvtcard-monitor.so \
    '/usr/lib/systemd/user/kvtcard@.service' /usr/share/applications/Tolva6p.desktop \
    /usr/share/applications/kvtcard-monitor.desktop /usr/share/pixmaps/Tolva6p.xpm \
    /usr/share/man/man1/Tolva6p.1.gz /usr/share/man/man1/kvtcard.1.gz \
    /usr/share/metainfo/de.kvt.Tolva6p.metainfo.xml
expect libkvtdmx32-1 '/usr/lib/[^/]+/libKVTDMX32.so.1' '/usr/lib/[^/]+/libKVTDMX32.so.1.[0-9]+'
expect libkvtdmx32-dev /usr/include/KVTDMX32.h '/usr/lib/[^/]+/libKVTDMX32.so' \
    '/usr/lib/[^/]+/pkgconfig/kvtdmx32.pc'
ok "tolva6, libkvtdmx32-1 and libkvtdmx32-dev each hold their part"

python3 "$here/desk/tests/installed_desk.py" "$root/tree/usr/bin/Tolva6p" "$root/tree/usr/bin/kvtcard"

# Installed together with apt, then apart, on a scratch copy of this system.
"$here/scripts/check_packages_installed.sh" "$dist"
