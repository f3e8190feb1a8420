#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The two Windows downloads from the mingw builds: both builds installed, stripped, into one tree
# (the 64-bit card at its top, the 32-bit DLL and card beside it), then of that tree the portable
# zip and the installer (kvtcard.nsi, Debian's makensis).
#   packaging/windows/make_downloads.sh BUILD32 BUILD64 OUTDIR
# makes OUTDIR/tolva6-kvtcard-VERSION-windows.zip and OUTDIR/tolva6-kvtcard-VERSION-setup.exe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build32=$(cd "$1" && pwd)
build64=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
version=$(sed -n 's/^project([^ ]* VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
name=tolva6-kvtcard-$version

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/$name
cmake --install "$build64" --prefix "$tree" --strip >/dev/null
cmake --install "$build32" --prefix "$tree" --strip >/dev/null

# The installer's file list, made from the tree: what it copies is exactly what its uninstaller
# deletes, and nothing else.
files=$work/files.nsh
uninstall=$work/unfiles.nsh
(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/list"
(cd "$tree" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r) >"$work/dirs"
: >"$files"
: >"$uninstall"
last=/
while read -r file; do
    dir=$(dirname "$file")
    [[ $dir == . ]] && dir=
    if [[ $dir != "$last" ]]; then
        echo "SetOutPath \"\$INSTDIR${dir:+\\${dir//\//\\}}\"" >>"$files"
        last=$dir
    fi
    echo "File \"$tree/$file\"" >>"$files"
    echo "Delete \"\$INSTDIR\\${file//\//\\}\"" >>"$uninstall"
done <"$work/list"
while read -r dir; do
    echo "RMDir \"\$INSTDIR\\${dir//\//\\}\"" >>"$uninstall"
done <"$work/dirs"

# Four numbers for the version record: 1.00 is 1.0.0.0.
IFS=. read -r -a parts <<<"$version.0.0.0"
numeric=$((10#${parts[0]})).$((10#${parts[1]})).$((10#${parts[2]})).$((10#${parts[3]}))

rm -f "$out/$name-setup.exe" "$out/$name-windows.zip"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DNUMERIC_VERSION="$numeric" \
    -DTREE="$tree" -DFILES="$files" -DUNFILES="$uninstall" -DICON="$here/kvtcard.ico" \
    -DOUTFILE="$out/$name-setup.exe" "$here/kvtcard.nsi"
# Fixed times and no Unix extras, so the same tree gives the same zip.
find "$tree" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}" {} +
(cd "$work" && LC_ALL=C zip -qrX "$out/$name-windows.zip" "$name")
ls -l "$out/$name-setup.exe" "$out/$name-windows.zip"
