#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the desk's XPM pictures as Windows resources: the icon as a 16-colour .ico, the
banner as a black-and-white .bmp. The build runs it, so the XPM sources stay the only copy.

Usage: xpm_to_windows.py ico|bmp INPUT.xpm OUTPUT
"""
import re
import struct
import sys

# The X11 colour names the pictures use (make_pictures.sh); anything else must be #RRGGBB.
NAMES = {"black": (0, 0, 0), "white": (255, 255, 255), "navy": (0, 0, 128),
         "yellow": (255, 255, 0), "gray25": (64, 64, 64)}


def read_xpm(path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path).read())
    width, height, count, chars = (int(v) for v in strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        key, rest = line[:chars], line[chars:].split()
        value = rest[rest.index("c") + 1].lower()
        if value.startswith("#"):
            colours[key] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
        else:
            colours[key] = NAMES[value]
    rows = strings[1 + count:1 + count + height]
    pixels = [[colours[row[x * chars:(x + 1) * chars]] for x in range(width)] for row in rows]
    return width, height, pixels


def packed_rows(width, height, pixels, bits, index):
    """Bottom-up rows of bits-per-pixel indexes, each padded to four bytes."""
    stride = ((width * bits + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            value = index(pixels[y][x])
            bit = x * bits
            row[bit // 8] |= value << (8 - bits - bit % 8)
        out += row
    return bytes(out)


def info_header(width, height, bits, colours, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0,
                       colours, 0)


def palette_bytes(palette, size):
    padded = palette + [(0, 0, 0)] * (size - len(palette))
    return b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in padded)


def ico(width, height, pixels):
    palette = sorted({p for row in pixels for p in row})
    if len(palette) > 16:
        raise SystemExit("the icon has more than 16 colours")
    colour_bits = packed_rows(width, height, pixels, 4, palette.index)
    mask = packed_rows(width, height, pixels, 1, lambda _: 0)  # every pixel opaque
    image = (info_header(width, height * 2, 4, 16, len(colour_bits) + len(mask)) +
             palette_bytes(palette, 16) + colour_bits + mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def bmp(width, height, pixels):
    black, white = (0, 0, 0), (255, 255, 255)
    if {p for row in pixels for p in row} - {black, white}:
        raise SystemExit("the banner is not black and white")
    bits = packed_rows(width, height, pixels, 1, lambda p: 1 if p == white else 0)
    header = info_header(width, height, 1, 2, len(bits)) + palette_bytes([black, white], 2)
    offset = 14 + len(header)
    return struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset) + header + bits


def main():
    kind, source, target = sys.argv[1:4]
    picture = read_xpm(source)
    with open(target, "wb") as out:
        out.write(ico(*picture) if kind == "ico" else bmp(*picture))


if __name__ == "__main__":
    main()
