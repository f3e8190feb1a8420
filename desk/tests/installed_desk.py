#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Starts an installed Tolva6p once, as the menu does, on a private Xvfb display with a virtual
card plugged in by the installed kvtcard: the desk must find its library and its image (no
run-time error), load the image into the card, show the information message and then its window.

Usage: installed_desk.py TOLVA6P KVTCARD
"""
import os
import subprocess
import sys
import tempfile

from private_display import Xvfb, answer, eventually, stop

DESK = sys.argv[1]
KVTCARD = sys.argv[2]
MESSAGE_TITLE = "^KVT DMX-512 PC-Karte: +[0-9]+ Bytes geladen$"
DESK_CAPTION = "^K40B-LC KVT Internet Karte als Demo-Lichtsteuerpult mit Patching$"


def main():
    xvfb = Xvfb()
    env = {k: v for k, v in os.environ.items()
           if k not in ("KVTDMX32_HARDWARE", "KVTDMX32_TRACE", "LD_LIBRARY_PATH",
                        "WAYLAND_DISPLAY")}
    env.update(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb",
               KVTCARD_BUS="installed-desk-%d" % os.getpid())

    def run(*args):
        return subprocess.run(args, capture_output=True, text=True, env=env)

    def window(pattern):
        found = run("xdotool", "search", "--onlyvisible", "--name", pattern).stdout.split()
        return found[0] if found else None

    card = subprocess.Popen([KVTCARD, "run", "--headless", "--base", "0x100"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desk = None
    errors = tempfile.TemporaryFile("w+")
    failure = None
    try:
        if not eventually(lambda: run(KVTCARD, "status", "--base", "0x100").returncode == 0, 5,
                          0.05):
            failure = "the installed kvtcard did not plug in a card"
            return 1
        desk = subprocess.Popen([DESK], env=env, stdout=subprocess.DEVNULL, stderr=errors)
        message = []
        eventually(lambda: desk.poll() is not None or message.append(window(MESSAGE_TITLE))
                   or message[-1], 20, 0.05)
        if not message or not message[-1]:
            failure = "no information message"
            return 1
        # The image came from the desk's own directory, byte for byte.
        with open(os.path.join(os.path.dirname(os.path.realpath(DESK)), "KVTDMX12.BIN"),
                  "rb") as f:
            image = f.read()
        peeked = run(KVTCARD, "peek", "--base", "0x100", "0", str(len(image))).stdout.split()
        if [int(b) for b in peeked] != list(image):
            failure = "card memory does not hold the installed KVTDMX12.BIN"
            return 1
        answer(message[-1], env)
        if not eventually(lambda: window(DESK_CAPTION) is not None, 20, 0.05):
            failure = "the desk window did not show"
            return 1
        print("ok    the installed desk found its library and image and shows its window")
        return 0
    finally:
        if desk is not None:
            stop(desk)
        stop(card)
        xvfb.close()
        if failure:
            errors.seek(0)
            said = errors.read().strip()
            print("FAIL  %s%s" % (failure, "; the desk said: " + said if said else ""))


if __name__ == "__main__":
    sys.exit(main())
