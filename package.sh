#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages the Debian way (dpkg-buildpackage on debian/) into dist/: tolva6 (the
# desk, the card, their images, units, pictures and manual pages), libkvtdmx32-1 (the library) and
# libkvtdmx32-dev (header, pkg-config file, link). The build runs in a copy of this tree under
# build-package/, which is kept, so its build tree can be installed elsewhere too.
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
ls -l dist/
