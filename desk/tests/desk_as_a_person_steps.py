# SPDX-License-Identifier: Apache-2.0
"""What a person does with the desk, written once for the Linux desk and for Tolva6p.exe under
Wine: the checks, the session's common moves (xdotool, kvtcard peek, a program folder) and the
steps (working the desk, a start that is refused, a start without a card). A platform's session
says only how its programs are started and how long it may take."""
import os
import shutil
import subprocess
import tempfile
import time

from private_display import answer, check, eventually, stop, verdict

LOADED_TITLE = "KVT DMX-512 PC-Karte:  40 Bytes geladen"
DESK_CAPTION = "K40B-LC KVT Internet Karte als Demo-Lichtsteuerpult mit Patching"
FIRST_CAPTION = "PC DMX-512 Steckkarte  als Lichtsteuerpult"
# The layout in pixels at 96 dpi (15 twips a pixel), from the client area's top left corner.
FLASH_1 = (32 + 12, 304 + 12)
PATCH_1 = (32 + 12, 64 + 8)
CLIENT_HEIGHT = 358


class DeskSession:
    """A private bus, trace and program folders for one run. A platform's subclass gives
    DESK and LIBRARY (file names in the build's folder), kvtcard(), start_desk(), plug_card() and
    the waits (WINDOW_WAIT, VALUE_WAIT, END_WAIT, seconds)."""
    WINDOW_WAIT = 20.0
    VALUE_WAIT = 2.0
    END_WAIT = 5.0

    def __init__(self, xvfb, bin_dir, prefix):
        self.bin = bin_dir
        self.env = dict(os.environ)
        self.env.pop("KVTDMX32_HARDWARE", None)  # never real ports
        self.env["DISPLAY"] = xvfb.display
        self.env.setdefault("KVTCARD_BUS", "%s-%d" % (prefix, os.getpid()))
        self.root = tempfile.mkdtemp(prefix="tolva6-%s-" % prefix)
        self.trace = os.path.join(self.root, "trace.txt")

    def run(self, *args):
        return subprocess.run(args, capture_output=True, text=True, env=self.env)

    def xdotool(self, *args):
        return self.run("xdotool", *args).stdout

    def windows(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split()

    def wait_window(self, name):
        found = []
        eventually(lambda: found.extend(self.windows(name)) or found, self.WINDOW_WAIT)
        return found[0] if found else None

    def answer(self, window):
        answer(window, self.env)

    def peek(self, address, count=1):
        return self.kvtcard("peek", "--base", "0x100", str(address), str(count)).stdout.strip()

    def peek_becomes(self, address, expected):
        return eventually(lambda: self.peek(address, len(expected.split())) == expected,
                          self.VALUE_WAIT, 0.05)

    def output_state(self):
        return self.kvtcard("status", "--base", "0x100").stdout

    def trace_lines(self):
        try:
            with open(self.trace) as trace:
                return sum(1 for _ in trace)
        except FileNotFoundError:
            return 0

    def program_dir(self, name, library=True, images=True):
        """A program folder: the desk, the card library (or the one given) and two images."""
        directory = os.path.join(self.root, name)
        os.makedirs(directory)
        shutil.copy2(os.path.join(self.bin, self.DESK), directory)
        if library is True:
            shutil.copy2(os.path.join(self.bin, self.LIBRARY), directory)
        elif library:
            self.put_other_library(library, directory)
        if images:
            with open(os.path.join(directory, "KVTDMX12.BIN"), "wb") as image:
                image.write(bytes([0x12]) * 40)
            with open(os.path.join(directory, "KVTDMX16.BIN"), "wb") as image:
                image.write(bytes([0x16]) * 7)
        return directory

    def put_other_library(self, library, directory):
        shutil.copy2(library, os.path.join(directory, self.LIBRARY))

    def open_desk_err(self, directory):
        self.desk_err = open(os.path.join(directory, "stderr.txt"), "w+")
        return self.desk_err

    def desk_stderr(self):
        self.desk_err.seek(0)
        return self.desk_err.read().replace("\r", "")

    def wait_plugged(self, card, err, limit):
        """The card's own word, not the status: the base may be taken by another program's."""
        def said():
            err.seek(0)
            return err.read()
        eventually(lambda: "virtual card plugged in at" in said() or card.poll() is not None,
                   limit)
        if card.poll() is not None or "virtual card plugged in at" not in said():
            raise RuntimeError("the card did not plug in: " + said())
        return card

    def client_origin(self, window):
        """The top left corner of the client area: under the menu bar, at the window's left."""
        geometry = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in geometry.split())
        x, y, height = int(values["X"]), int(values["Y"]), int(values["HEIGHT"])
        return x, y + height - CLIENT_HEIGHT

    def click_at(self, window, point, button_action=("click", "1")):
        x, y = self.client_origin(window)
        self.xdotool("mousemove", "--sync", str(x + point[0]), str(y + point[1]))
        self.xdotool(*button_action)

    def ended(self, desk, status):
        return eventually(lambda: desk.poll() is not None, self.END_WAIT) and \
            desk.returncode == status

    def check_sent(self, level):
        """What the card's network output received of channel 1: nothing to check without one."""

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def work_the_desk(s):
    """Start-up, fader, flash, patch, stop and start, exit, with the card read after each."""
    card = s.plug_card()
    desk = None
    try:
        s.kvtcard("poke", "--base", "0x100", "1023", "99")
        desk = s.start_desk(s.program_dir("desk"))
        box = s.wait_window(LOADED_TITLE)
        if not check(box is not None, "the information message names the 40 bytes loaded"):
            print(s.desk_stderr())
            return
        check(s.peek(0, 40) == " ".join(["18"] * 40), "the image is in card memory")
        # The patch is still 0 while the message is open: ticks write level 0 to 1023.
        check(s.peek_becomes(1023, "0"), "ticks run while the message is open, writing to 1023")
        check(s.peek(1008) == "0", "the parameter block waits for the message to close")
        s.answer(box)

        window = s.wait_window(DESK_CAPTION)
        if not check(window is not None, "the caption names the card type"):
            return
        check(s.peek(1008, 7) == "60 0 30 100 0 0 0", "the parameter block is written")
        check(s.peek(1024, 6) == "0 0 0 0 0 0", "the channel slots are cleared")

        s.xdotool("windowfocus", "--sync", window)
        for _ in range(5):
            s.xdotool("key", "Prior")  # the focus starts on fader 1
        check(s.peek_becomes(1024, "127"), "fader 1 moved to 50 with Page Up sends 127")
        s.check_sent(127)

        s.click_at(window, FLASH_1, ("mousedown", "1"))
        check(s.peek_becomes(1024, "255"), "holding flash button 1 sends 255")
        s.xdotool("mouseup", "1")
        check(s.peek_becomes(1024, "127"), "releasing it puts channel 1 back to 127")

        s.click_at(window, PATCH_1)
        s.xdotool("key", "Up")  # skips the channels 2..6 the other faders use
        check(s.peek_becomes(1030, "127"), "Up in patch field 1 moves fader 1 to channel 7")
        check(s.peek(1024) == "127", "the slot it left keeps its last value")

        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "F6")
        check(eventually(lambda: "output: stopped" in s.output_state(), s.VALUE_WAIT),
              "DMX Stop stops the card")
        lines = s.trace_lines()
        s.click_at(window, FLASH_1, ("mousedown", "1"))
        time.sleep(0.5)
        check(s.peek(1030) == "127" and s.trace_lines() == lines,
              "after DMX Stop a flash reaches the card no more")
        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "F5")
        check(s.peek_becomes(1030, "255"), "DMX Start sends the level as it is now")
        check("output: running" in s.output_state(), "DMX Start starts the card")
        s.xdotool("mouseup", "1")
        check(s.peek_becomes(1030, "127"), "releasing the flash after DMX Start sends 127")

        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "ctrl+F4")
        if not check(s.ended(desk, 0), "Ende with a card ends the desk without a message, "
                                       "status 0"):
            print(s.desk_stderr())
        check("output: running" in s.output_state() and s.peek(1030) == "127",
              "the card goes on sending after the desk ended")
    finally:
        if desk is not None:
            stop(desk)
        stop(card)


def refused_start(s, name, directory, line, with_card):
    """A desk that cannot start: its run-time error on stderr and in a box, then status 1."""
    card = s.plug_card() if with_card else None
    desk = s.start_desk(directory)
    try:
        box = s.wait_window("Tolva6p")
        if not check(box is not None, name + ": the run-time error box titled Tolva6p"):
            print(s.desk_stderr())
        check(eventually(lambda: line in s.desk_stderr(), s.VALUE_WAIT),
              name + ": " + line + " on stderr")
        check(not s.windows(".*Lichtsteuerpult.*"), name + ": the desk window never shows")
        if box is not None:
            s.answer(box)
        check(s.ended(desk, 1), name + ": the desk ends with status 1")
        if with_card:
            got = s.peek(1008)
            check(got == "0", name + ": the card initialisation went no further " + got)
    finally:
        stop(desk)
        if card is not None:
            stop(card)


def without_card(s):
    """One question, both items disabled and no library call after the two probes."""
    if "output:" in s.output_state():
        print("skip  without a card: another program's card is plugged in on this bus")
        return
    before = s.trace_lines()
    desk = s.start_desk(s.program_dir("no-card"))
    try:
        box = s.wait_window("KVT DMX-512 PC-Karte")
        if not check(box is not None, "without a card: the question message"):
            print(s.desk_stderr())
            return
        lines = s.trace_lines()
        check(lines - before == 2 * 4 * 4, "without a card: two probes at four bases, nothing else")
        s.answer(box)
        window = s.wait_window(FIRST_CAPTION)
        check(window is not None, "without a card: the caption stays as the window was created")
        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "F5")
        s.xdotool("key", "F6")
        time.sleep(0.3)
        check(s.trace_lines() == lines, "without a card: F5, F6 and the timer call nothing")
        s.xdotool("key", "ctrl+F4")
        goodbye = s.wait_window("KORVANT DMX-512 PC-Karte")
        check(goodbye is not None, "without a card: Ende shows the exit message")
        if goodbye is not None:
            s.answer(goodbye)
        if not check(s.ended(desk, 0), "without a card: the desk ends with status 0"):
            print(s.desk_stderr())
    finally:
        stop(desk)


def verdict_after(xvfb_alive):
    """The run's last lines and its exit status."""
    return verdict(None if xvfb_alive else
                   "the Xvfb display ended under the test; the failures above follow from that")
