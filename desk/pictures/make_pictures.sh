#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Draws the program icon (32 x 32, 16 colours) and the banner of Bild2 (281 x 51, black and
# white) with ImageMagick and writes them as XPM sources, which the build compiles in.
# Run it again only to change the pictures; the XPM files are kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"

to_xpm() {  # <name> <image file>: XPM with a const array named <name>
    convert "$2" xpm:- |
        sed -e "s/^static .*\[\] = {/static const char* const $1[] = {/" \
            -e '1s|.*|/* XPM */|' > "$1.xpm"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Icon: a small desk panel, three faders with their knobs and a red output lamp.
convert -size 32x32 xc:'#808080' \
    -fill '#404040' -draw 'rectangle 1,1 30,30' \
    -fill '#c0c0c0' -draw 'rectangle 3,3 28,8' \
    -fill '#c00000' -draw 'rectangle 22,4 26,7' \
    -fill '#000000' -draw 'rectangle 6,11 7,28' -draw 'rectangle 15,11 16,28' -draw 'rectangle 24,11 25,28' \
    -fill '#00c000' -draw 'rectangle 4,22 9,25' -fill '#ffff00' -draw 'rectangle 13,14 18,17' \
    -fill '#ffffff' -draw 'rectangle 22,18 27,21' \
    -fill '#000080' -draw 'rectangle 4,4 12,7' \
    -colors 16 -type Palette "$tmp/icon.png"
to_xpm tolva6_icon "$tmp/icon.png"

# Banner: the supplier's name and telephone; wider than its box, which cuts it off.
convert -size 281x51 xc:white -fill black \
    -font DejaVu-Sans-Bold -pointsize 20 -draw "text 4,22 'KORVANT'" \
    -font DejaVu-Sans -pointsize 10 -draw "text 5,37 'DMX-512 PC-Karten'" \
    -draw "text 5,48 'Tel. 0999-4815 162'" \
    -draw 'rectangle 120,6 276,8' -draw 'rectangle 120,42 276,44' \
    -font DejaVu-Sans-Bold -pointsize 14 -draw "text 124,31 'Lichtsteuerung'" \
    -monochrome "$tmp/banner.png"
to_xpm bild2_banner "$tmp/banner.png"
