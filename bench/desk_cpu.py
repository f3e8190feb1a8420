#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The desk's CPU use while its output runs: starts Tolva6p (a card must be plugged in), answers
the information message, then reads utime+stime from /proc/PID/stat over a span of seconds.
Tolva6p.exe runs under Wine with kvtcard.exe, and the wineserver's share is given too. Needs an
X display and xdotool (run it through bench/desk_with_card.sh or bench/win32/desk_wine.sh)."""
import os
import subprocess
import sys
import time


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15 of the line; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wineservers():
    """The wineserver of this Wine prefix, as a list of its pid (empty outside Wine)."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm", "rb") as comm, open(f"/proc/{pid}/environ", "rb") as env:
                if comm.read().startswith(b"wineserver") and \
                        b"WINEPREFIX=" + prefix in env.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def frames(status):
    """The frame count from `kvtcard status`, whichever lines come after it."""
    for line in status.splitlines():
        if line.startswith("frames:"):
            return line.split()[1]
    return "?"


def window(name, limit=20):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name],
                         capture_output=True, text=True, timeout=limit).stdout.split()
    return out[0] if out else None


def main():
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    windows = program.lower().endswith(".exe")
    kvtcard = os.path.join(os.path.dirname(program), "kvtcard" + (".exe" if windows else ""))
    run = ["wine"] if windows else []
    desk = subprocess.Popen(run + [program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        box = window("Bytes geladen$")
        subprocess.run(["xdotool", "windowfocus", "--sync", box, "key", "Return"], check=True)
        window("als Demo-Lichtsteuerpult mit Patching$")
        # The pointer away from the desk: under Wine a pointer resting on a control is polled
        # about a hundred times a second (its TrackMouseEvent), which Windows itself does not do.
        subprocess.run(["xdotool", "mousemove", "1279", "1023"], check=True)
        time.sleep(1)  # past the start-up
        frames_before = subprocess.run(run + [kvtcard, "status"], capture_output=True,
                                       text=True).stdout
        servers = wineservers()
        server0 = sum(cpu_seconds(pid) for pid in servers)
        cpu0, wall0 = cpu_seconds(desk.pid), time.monotonic()
        time.sleep(seconds)
        cpu1, wall1 = cpu_seconds(desk.pid), time.monotonic()
        server1 = sum(cpu_seconds(pid) for pid in servers)
        status = subprocess.run(run + [kvtcard, "status"], capture_output=True,
                                text=True).stdout
        if "output: running" not in status or desk.poll() is not None:
            raise RuntimeError("the output did not run all along: " + status)
        share = (cpu1 - cpu0) / (wall1 - wall0) * 100
        print(f"desk CPU over {wall1 - wall0:.0f} s with output running: {share:.2f} % of one core "
              f"({cpu1 - cpu0:.2f} s CPU); card frames {frames(frames_before)} -> "
              f"{frames(status)}")
        if servers:
            print(f"its wineserver meanwhile: {(server1 - server0) / (wall1 - wall0) * 100:.2f} % "
                  f"of one core ({server1 - server0:.2f} s CPU)")
    finally:
        desk.terminate()
        desk.wait()


if __name__ == "__main__":
    main()
