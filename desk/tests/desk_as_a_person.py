#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Works the real Tolva6p on a private Xvfb display with a virtual card, as a person would:
answers its messages, moves a fader with the keyboard, presses a flash button with the mouse,
steps a patch field with the arrow keys and switches the output off and on, and after each step
reads the card's memory with kvtcard peek. Then the ways the desk refuses to start.

Usage: desk_as_a_person.py BIN_DIR WITHOUT_DMXSTART_LIBRARY
"""
import os
import subprocess
import sys
import tempfile

from desk_as_a_person_steps import DeskSession, refused_start, verdict_after, without_card, \
    work_the_desk
from private_display import Xvfb

BIN = os.path.abspath(sys.argv[1])
WITHOUT_DMXSTART = os.path.abspath(sys.argv[2])
KVTCARD = os.path.join(BIN, "kvtcard")


class LinuxSession(DeskSession):
    DESK = "Tolva6p"
    LIBRARY = "libKVTDMX32.so"

    def __init__(self, xvfb):
        super().__init__(xvfb, BIN, "desk-as-a-person")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(QT_QPA_PLATFORM="xcb", QT_FONT_DPI="96", KVTDMX32_TRACE=self.trace)

    def kvtcard(self, *args):
        return self.run(KVTCARD, *args)

    def start_desk(self, directory):
        return subprocess.Popen([os.path.join(directory, self.DESK)], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=self.open_desk_err(directory))

    def plug_card(self):
        err = tempfile.TemporaryFile("w+", dir=self.root)
        card = subprocess.Popen([KVTCARD, "run", "--headless", "--base", "0x100"], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=err)
        return self.wait_plugged(card, err, 5.0)


def main():
    xvfb = Xvfb()
    s = LinuxSession(xvfb)
    try:
        work_the_desk(s)
        without_card(s)
        refused_start(s, "library missing", s.program_dir("no-library", library=False),
                      "Laufzeitfehler '53': Datei nicht gefunden: libKVTDMX32.so", False)
        refused_start(s, "export missing", s.program_dir("no-export", library=WITHOUT_DMXSTART),
                      "Laufzeitfehler '453': DLL-Einsprungpunkt vbDMXStart in libKVTDMX32.so "
                      "nicht gefunden", True)
        no_image = s.program_dir("no-image", images=False)
        refused_start(s, "image missing", no_image,
                      "Laufzeitfehler '53': Datei nicht gefunden: %s/KVTDMX12.BIN" % no_image, True)
    finally:
        xvfb_alive = xvfb.alive()
        s.close()
        xvfb.close()
    return verdict_after(xvfb_alive)


if __name__ == "__main__":
    sys.exit(main())
