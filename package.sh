#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages the Debian way (dpkg-buildpackage on debian/) into dist/: tolva6 (the
# desk, the card, their images, units, pictures and manual pages), libkvtdmx32-1 (the library) and
# libkvtdmx32-dev (header, pkg-config file, link). The build runs in a copy of this tree under
# build-package/, which is kept, so its build tree can be installed elsewhere too.
# Beside them the Windows downloads, cross-built with mingw from the same copy:
# tolva6-kvtcard-VERSION-setup.exe (the installer) and tolva6-kvtcard-VERSION-windows.zip.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-packages.sh

# The version lives in CMakeLists.txt; debian/changelog must name the same one.
version=$(sed -n 's/^project([^ ]* VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
packaged=$(dpkg-parsechangelog -S Version)
if [[ -z "$version" || "$packaged" != "$version" ]]; then
    echo "package.sh: debian/changelog is at ${packaged}, CMakeLists.txt at ${version:-?};" \
         "add a changelog entry (dch -v ${version:-?})" >&2
    exit 1
fi

work=build-package
source="$work/tolva6-$version"
rm -rf "$work"
mkdir -p "$source"
tar --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./dist -cf - . |
    tar -xf - -C "$source"
(cd "$source" &&
    DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -b -us -uc)

mkdir -p dist
rm -f dist/*
mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo dist/
mv "$work"/*.ddeb dist/ 2>/dev/null || true

# Windows: the 64-bit card and the 32-bit DLL and card in the tested build type (RelWithDebInfo,
# stripped when installed), then both downloads of them.
for arch in i686 x86_64; do
    cmake -S "$source" -B "$work/mingw-$arch" -DCMAKE_TOOLCHAIN_FILE="$PWD/$source/cmake/mingw-$arch.cmake" \
        -DKVT_WERROR=ON -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCH=OFF \
        >/dev/null
    cmake --build "$work/mingw-$arch" -j "$(nproc)" >/dev/null
done
"$source/packaging/windows/make_downloads.sh" "$work/mingw-i686" "$work/mingw-x86_64" dist >/dev/null
ls -l dist/
