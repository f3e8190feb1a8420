#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Puts the Linux desk (Qt) and Tolva6p.exe under Wine on one private Xvfb display, one after
the other, takes a screenshot of each and finds every control by what it draws: each must stand
within a pixel of where the other face has it, and of its place at 96 dpi.

Usage: faces_compared.py LINUX_TOLVA6P WINDOWS_TOLVA6P_EXE
Both start without a card (the card bus from KVTCARD_BUS holds none): the question answered,
the desk window shows as created. The Wine prefix comes from the environment (WINEPREFIX).
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from private_display import Xvfb, answer, eventually, stop  # noqa: E402

LINUX = os.path.abspath(sys.argv[1])
WINDOWS = os.path.abspath(sys.argv[2])
NO_CARD_TITLE = "KVT DMX-512 PC-Karte"
FIRST_CAPTION = "PC DMX-512 Steckkarte  als Lichtsteuerpult"
# The rectangle every other control stands on, at 96 dpi from the client area's corner.
FIGUR1 = (12, 8, 517, 337)
FIGUR1_GREY = (128, 128, 128)


def places():
    """Each control that shows its own box, at 96 dpi: left, top, width, height. The two
    transparent labels have none; their text is drawn in each system's font."""
    table = {"Linie3": (24, 40, 492, 1), "Label1": (268, 64, 89, 17),
             "Bezeichnung5": (268, 88, 89, 17), "MASTER": (316, 112, 25, 185),
             "Bild2": (364, 64, 149, 29)}
    for i in range(6):
        left = 32 + 40 * i
        table["PATCH(%d)" % i] = (left, 64, 25, 17)
        table["AUSGABE(%d)" % i] = (left, 88, 25, 17)
        table["Fader(%d)" % i] = (left, 112, 25, 185)
        table["Flash(%d)" % i] = (left, 304, 25, 25)
    return table


class Screen:
    """A screenshot as rows of RGB triples, read from ImageMagick's binary PPM."""

    def __init__(self, ppm):
        fields = []
        at = 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise RuntimeError("not an 8-bit binary PPM: %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[at + 1:]

    def colour(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def largest_region(self, colour):
        """The bounding box of the largest 4-connected region of exactly `colour`."""
        seen = bytearray(self.width * self.height)
        best = None
        for y in range(self.height):
            for x in range(self.width):
                if seen[y * self.width + x] or self.colour(x, y) != colour:
                    continue
                size, box = self._fill(x, y, colour, seen)
                if best is None or size > best[0]:
                    best = (size, box)
        return best[1] if best else None

    def _fill(self, x0, y0, colour, seen):
        stack = [(x0, y0)]
        seen[y0 * self.width + x0] = 1
        size, left, top, right, bottom = 0, x0, y0, x0, y0
        while stack:
            x, y = stack.pop()
            size += 1
            left, top, right, bottom = min(left, x), min(top, y), max(right, x), max(bottom, y)
            for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if 0 <= nx < self.width and 0 <= ny < self.height:
                    i = ny * self.width + nx
                    if not seen[i] and self.colour(nx, ny) == colour:
                        seen[i] = 1
                        stack.append((nx, ny))
        return size, (left, top, right - left + 1, bottom - top + 1)

    def drawn_in(self, area, background):
        """The bounding box of the pixels in area that are not the background colour."""
        left, top, width, height = area
        xs, ys = [], []
        for y in range(max(top, 0), min(top + height, self.height)):
            for x in range(max(left, 0), min(left + width, self.width)):
                if self.colour(x, y) != background:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def controls_of(screen):
    """Every control's box from the screenshot, relative to the client area's corner; found
    from the grey inside Figur1's border."""
    inside = screen.largest_region(FIGUR1_GREY)
    if inside is None:
        return None
    # Figur1's border is one pixel wide: its grey starts one pixel in.
    x0, y0 = inside[0] - FIGUR1[0] - 1, inside[1] - FIGUR1[1] - 1
    found = {"Figur1": (FIGUR1[0] + 1, FIGUR1[1] + 1, inside[2], inside[3])}
    for name, (left, top, width, height) in places().items():
        # Two pixels around the place: less than the gaps between controls, more than a fault
        # of a pixel needs. The line, one pixel high, is looked for on its row and the next.
        mx, my = (2, 0) if height == 1 else (2, 2)
        area = (x0 + left - mx, y0 + top - my, width + 2 * mx, height + 2 * my + (height == 1))
        box = screen.drawn_in(area, FIGUR1_GREY)
        found[name] = None if box is None else (box[0] - x0, box[1] - y0, box[2], box[3])
    return found


def within_a_pixel(a, b):
    """Left, top, right and bottom edges each at most a pixel apart."""
    if a is None or b is None:
        return False
    edges = lambda r: (r[0], r[1], r[0] + r[2], r[1] + r[3])  # noqa: E731
    return all(abs(p - q) <= 1 for p, q in zip(edges(a), edges(b)))


def shoot(command, env, folder, name):
    """Starts a face, answers the no-card question, takes the screen once the window shows."""
    err = open(os.path.join(folder, name + ".stderr"), "w+")
    desk = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        def visible(title):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                    "^%s$" % title], capture_output=True, text=True,
                                   env=env).stdout.split()
            return found[0] if found else None
        box = []
        if not eventually(lambda: box.append(visible(NO_CARD_TITLE)) or box[-1], 60.0, 0.1):
            err.seek(0)
            raise RuntimeError("%s: no question message: %s" % (name, err.read()))
        answer(box[-1], env)
        window = []
        if not eventually(lambda: window.append(visible(FIRST_CAPTION)) or window[-1], 30.0,
                          0.1):
            raise RuntimeError("%s: the desk window did not show" % name)
        # Away from every control, so that no tooltip or hot face shows; then let it draw.
        subprocess.run(["xdotool", "mousemove", "1279", "1023"], env=env)
        shot = os.path.join(folder, name + ".ppm")
        previous = None
        for _ in range(20):  # until two screenshots a moment apart agree
            subprocess.run(["sleep", "0.3"])
            subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:" + shot],
                           env=env, check=True)
            with open(shot, "rb") as ppm:
                now = ppm.read()
            if now == previous:
                break
            previous = now
        return Screen(now)
    finally:
        stop(desk)
        err.close()


def main():
    xvfb = Xvfb()
    folder = tempfile.mkdtemp(prefix="tolva6-faces-")
    env = dict(os.environ, DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb", QT_FONT_DPI="96")
    env.pop("KVTDMX32_HARDWARE", None)  # never real ports
    failures = []
    try:
        linux = controls_of(shoot([LINUX], env, folder, "linux"))
        windows = controls_of(shoot(["wine", WINDOWS], env, folder, "windows"))
        if linux is None or windows is None:
            print("FAIL  Figur1's grey is not on the screen: linux %s, windows %s"
                  % (linux is not None, windows is not None))
            return 1
        expected = dict(places(), Figur1=(FIGUR1[0] + 1, FIGUR1[1] + 1, FIGUR1[2] - 2,
                                          FIGUR1[3] - 2))
        for name, place in expected.items():
            a, b = linux[name], windows[name]
            ok = within_a_pixel(a, b) and within_a_pixel(a, place) and within_a_pixel(b, place)
            print("%s  %-13s linux %-22s windows %-22s at 96 dpi %s"
                  % ("ok  " if ok else "FAIL", name, a, b, place))
            if not ok:
                failures.append(name)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
        if failures and os.environ.get("KEEP_SCREENSHOTS"):
            print("screenshots kept in " + folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
        xvfb.close()
    print("%d control(s) apart" % len(failures) if failures else "every control in its place")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
