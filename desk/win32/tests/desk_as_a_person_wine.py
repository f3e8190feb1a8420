#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Works the real Tolva6p.exe under Wine on a private Xvfb display with kvtcard.exe, as a person
would: answers its messages, moves a fader with the keyboard, holds a flash button with the
mouse, steps a patch field with the arrow keys, switches the output off and on and ends the desk,
reading the card's memory with kvtcard.exe peek after each step. Then the ways the desk refuses
to start, and a start without a card.

Usage: desk_as_a_person_wine.py --with-card BIN_DIR WITHOUT_DMXSTART_DLL
       desk_as_a_person_wine.py --without-card BIN_DIR
--with-card plugs kvtcard.exe in with an sACN output to 127.0.0.1 and runs inside
kvtcard_sealed_olad's network namespace, whose olad receives universe 1 (the card's frames are
read there too); --without-card is what needs no card: the start without one and the missing DLL.
The Wine prefix comes from the environment (WINEPREFIX); the test starts its own wineserver (in
the namespace it runs in: Wine's sockets are made there) and ends its processes.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from desk_as_a_person_steps import DeskSession, check, refused_start, verdict_after, \
    without_card, work_the_desk  # noqa: E402
from private_display import Xvfb, eventually  # noqa: E402

WITH_CARD = sys.argv[1] == "--with-card"
BIN = os.path.abspath(sys.argv[2])
WITHOUT_DMXSTART = os.path.abspath(sys.argv[3]) if WITH_CARD else None


def windows_path(path):
    """Wine's drive Z: is the Linux root."""
    return "Z:" + path.replace("/", "\\")


class WineSession(DeskSession):
    DESK = "Tolva6p.exe"
    LIBRARY = "KVTDMX32.DLL"
    WINDOW_WAIT = 30.0
    VALUE_WAIT = 5.0
    END_WAIT = 10.0

    def __init__(self, xvfb):
        super().__init__(xvfb, BIN, "wine-desk-as-a-person")
        self.env["KVTDMX32_TRACE"] = windows_path(self.trace)

    def kvtcard(self, *args):
        result = self.run("wine", os.path.join(BIN, "kvtcard.exe"), *args)
        result.stdout = result.stdout.replace("\r", "")
        return result

    def put_other_library(self, library, directory):
        # The library without vbDMXStart forwards the rest to the real one under another name.
        super().put_other_library(library, directory)
        shutil.copy2(os.path.join(BIN, self.LIBRARY), os.path.join(directory, "KVTREAL.DLL"))

    def start_desk(self, directory):
        # Started elsewhere: the desk finds its DLL and images by its own folder.
        return subprocess.Popen(["wine", os.path.join(directory, self.DESK)], env=self.env,
                                cwd=self.root, stdout=subprocess.DEVNULL,
                                stderr=self.open_desk_err(directory))

    def olad_channel(self, channel):
        """Channel `channel` (from 1) of olad's universe 1, None while olad has none."""
        try:
            with urllib.request.urlopen("http://127.0.0.1:9090/get_dmx?u=1", timeout=2) as reply:
                dmx = json.load(reply).get("dmx", [])
        except (OSError, ValueError):
            return None
        return dmx[channel - 1] if len(dmx) >= channel else None

    def check_sent(self, level):
        check(eventually(lambda: self.olad_channel(1) == level, 5.0),
              "olad receives %d on channel 1 over sACN" % level)

    def plug_card(self):
        err = tempfile.TemporaryFile("w+", dir=self.root)
        card = subprocess.Popen(["wine", os.path.join(BIN, "kvtcard.exe"), "run", "--sacn", "1",
                                 "--sacn-to", "127.0.0.1"], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL)
        return self.wait_plugged(card, err, 20.0)

    def end_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)


def main():
    xvfb = Xvfb()
    s = WineSession(xvfb)
    # A wineserver started outside (by the prefix's set-up) would make the card's sockets in its
    # own network: end it, so that the first wine call starts one in here.
    s.end_wineserver()
    try:
        if WITH_CARD:
            work_the_desk(s)
            refused_start(s, "export missing",
                          s.program_dir("no-export", library=WITHOUT_DMXSTART),
                          "Laufzeitfehler '453': DLL-Einsprungpunkt vbDMXStart in KVTDMX32.DLL "
                          "nicht gefunden", True)
            no_image = s.program_dir("no-image", images=False)
            refused_start(s, "image missing", no_image,
                          "Laufzeitfehler '53': Datei nicht gefunden: %s/KVTDMX12.BIN"
                          % windows_path(no_image), True)
        else:
            without_card(s)
            refused_start(s, "DLL missing", s.program_dir("no-library", library=False),
                          "Laufzeitfehler '53': Datei nicht gefunden: KVTDMX32.DLL", False)
    finally:
        xvfb_alive = xvfb.alive()
        s.end_wineserver()
        s.close()
        xvfb.close()
    return verdict_after(xvfb_alive)


if __name__ == "__main__":
    sys.exit(main())
