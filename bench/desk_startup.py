#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Times whole runs of Tolva6p: process start until its first window (the card message) maps,
until the desk window maps with that message answered at once, and the resident and private
memory after start. Tolva6p.exe runs under Wine (WINEPREFIX from the environment). For a peer
given as `qlcplus` (Debian's QLC+, for comparison only): start until its main window maps, and
its memory then. Needs an X display (run it through bench/desk_startup.sh or
bench/win32/desk_wine.sh) and xev and xdotool."""
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import time

MAP = re.compile(r"^MapNotify event")
WINDOW = re.compile(r"window (0x[0-9a-f]+)")


class Lines:
    """Lines of a pipe as they arrive; select() on the descriptor sees no buffered text."""

    def __init__(self, pipe):
        self.fd = pipe.fileno()
        self.pending = b""
        self.lines = []

    def next(self, deadline):
        while not self.lines:
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            chunk = os.read(self.fd, 65536)
            if not chunk:
                return None
            *complete, self.pending = (self.pending + chunk).split(b"\n")
            self.lines.extend(line.decode(errors="replace") for line in complete)
        return self.lines.pop(0)


def next_map(xev, deadline):
    """The id of the next window that maps, or None at the deadline."""
    seen_map = False
    while (line := xev.next(deadline)) is not None:
        if MAP.search(line):
            seen_map = True
        elif seen_map and (m := WINDOW.search(line)):
            return m.group(1)
        else:
            seen_map = False
    return None


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def private_mb(pid):
    """The pages the process holds that no other process shares."""
    total = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total / 1024


def command(program):
    """A Windows program runs under Wine; the Wine loader becomes the program's process."""
    return ["wine", program] if program.lower().endswith(".exe") else [program]


def one_run(program, xev):
    start = time.perf_counter()
    desk = subprocess.Popen(command(program), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        box = next_map(xev, start + 10)
        box_at = time.perf_counter()
        # Answer the message at once, again until the desk window maps.
        answered = None
        main = None
        while main is None and time.perf_counter() < start + 10:
            # From here on the run waits for the key, which costs a process start of xdotool:
            # the figure below is an upper bound.
            answered = answered or time.perf_counter()
            # Without a window manager nothing gives the box the focus: the key goes to it.
            subprocess.run(["xdotool", "windowfocus", box, "key", "Return"],
                           stderr=subprocess.DEVNULL)
            main = next_map(xev, time.perf_counter() + 0.2)
        main_at = time.perf_counter()
        time.sleep(0.5)  # let it settle, then measure what it keeps
        memory = rss_mb(desk.pid)
        private = private_mb(desk.pid)
        if box is None or main is None:
            raise RuntimeError(f"Tolva6p did not show its windows: box {box}, desk {main}")
        return ((box_at - start) * 1000, (main_at - start - (answered - box_at)) * 1000, memory,
                private)
    finally:
        desk.send_signal(signal.SIGTERM)
        desk.wait()


def peer_run(program, xev):
    """QLC+ shows a splash screen first: the time counts until the window with its name maps."""
    start = time.perf_counter()
    peer = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while (window := next_map(xev, start + 30)) is not None:
            name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                  text=True).stdout
            if "Q Light Controller" in name:
                break
        if window is None:
            raise RuntimeError(f"{program} did not show its main window")
        shown_at = time.perf_counter()
        time.sleep(2)  # let it settle, then measure what it keeps
        shown = (shown_at - start) * 1000
        return shown, shown, rss_mb(peer.pid), private_mb(peer.pid)
    finally:
        peer.send_signal(signal.SIGTERM)
        peer.wait()


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/bin/Tolva6p"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    xev_process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                   stdout=subprocess.PIPE, bufsize=0)
    xev = Lines(xev_process.stdout)
    time.sleep(0.5)
    results = []
    run = peer_run if os.path.basename(program) == "qlcplus" else one_run
    try:
        run(program, xev)  # warm the file cache
        for _ in range(runs):
            results.append(run(program, xev))
    finally:
        xev_process.terminate()
        xev_process.wait()
    figures = (("start until the card message shows", 0, "ms"),
               ("start until the desk window shows (message answered at once, upper bound)", 1,
                "ms"),
               ("resident memory after start", 2, "MB"),
               ("private memory after start", 3, "MB"))
    if run is peer_run:
        figures = (("start until the main window shows", 0, "ms"),) + figures[2:]
    for name, index, unit in figures:
        values = [r[index] for r in results]
        print(f"{name}: median {statistics.median(values):.1f} {unit}, "
              f"min {min(values):.1f}, max {max(values):.1f} ({len(values)} runs)")


if __name__ == "__main__":
    main()
