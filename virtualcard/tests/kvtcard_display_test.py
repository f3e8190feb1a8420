#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""kvtcard run asked for its window where none can open: a DISPLAY naming no server, a stale X
socket, an X socket that accepts nothing, only a WAYLAND_DISPLAY. Each run exits 2 with its
reason before it takes the base, which stays free. And a run with its window at a base that is
taken says so in a message box (on a private Xvfb display), as the desktop's menu entry needs.

Usage: kvtcard_display_test.py KVTCARD"""
import os
import socket
import subprocess
import sys
import tempfile
import time

KVTCARD = sys.argv[1]
BASE = "0x160"
SOCKETS = "/tmp/.X11-unix"


def free_display_number():
    for number in range(400 + os.getpid() % 400, 1000):
        if not os.path.exists("/tmp/.X%d-lock" % number) and \
                not os.path.exists("%s/X%d" % (SOCKETS, number)):
            return number
    raise RuntimeError("no free display number")


class XSocket:
    """An X socket with nobody behind it: bound only (stale) or listening and never accepting."""

    def __init__(self, listening):
        os.makedirs(SOCKETS, mode=0o1777, exist_ok=True)
        self.number = free_display_number()
        self.path = "%s/X%d" % (SOCKETS, self.number)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(self.path)
        if listening:
            self.sock.listen(8)
        else:
            self.sock.close()  # the file stays, as after a crashed server

    def close(self):
        self.sock.close()
        os.unlink(self.path)


def base_env():
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    return env


def status_code(env):
    return subprocess.run([KVTCARD, "status", "--base", BASE], env=env,
                          capture_output=True).returncode


def dead_display_cases():
    missing = free_display_number()
    return [
        ("a DISPLAY naming a missing server", {"DISPLAY": ":%d" % missing}, None),
        ("a stale X socket", None, False),
        ("an X socket that accepts nothing", None, True),
        ("only WAYLAND_DISPLAY", {"WAYLAND_DISPLAY": "wayland-kvtcard-test-%d" % os.getpid()},
         None),
    ]


def check_dead_displays(failures):
    for name, extra, listening in dead_display_cases():
        env = base_env()
        x = None
        if listening is not None:
            x = XSocket(listening)
            env["DISPLAY"] = ":%d" % x.number
        else:
            env.update(extra)
        try:
            started = time.monotonic()
            run = subprocess.run([KVTCARD, "run", "--base", BASE], env=env,
                                 capture_output=True, text=True, timeout=30)
            took = time.monotonic() - started
        finally:
            if x:
                x.close()
        said = run.stderr.strip()
        if run.returncode != 2:
            failures.append("%s: exit %d, not 2: %s" % (name, run.returncode, said))
        if "the monitor cannot open its window" not in said or "use --headless" not in said:
            failures.append("%s: does not say why: %r" % (name, said))
        if "plugged in" in said:
            failures.append("%s: plugged a card in first: %r" % (name, said))
        if status_code(env) != 1:
            failures.append("%s: the base %s is not free afterwards" % (name, BASE))
        print("ok    %s: exit %d after %.1f s: %s" % (name, run.returncode, took, said)
              if run.returncode == 2 else "FAIL  %s" % name)


class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as ready:
            self.display = ":" + ready.readline().strip().decode()

    def close(self):
        self.process.terminate()
        self.process.wait()


def windows(env, name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=env,
                           capture_output=True, text=True)
    return found.stdout.split()


def check_taken_base_box(failures):
    xvfb = Xvfb()
    env = base_env()
    env.update(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb")
    first = subprocess.Popen([KVTCARD, "run", "--headless", "--base", BASE], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    second = None
    err = tempfile.TemporaryFile("w+")
    try:
        deadline = time.monotonic() + 5
        while status_code(env) != 0 and time.monotonic() < deadline:
            time.sleep(0.05)
        # stderr goes to a file, as from the menu, not a terminal.
        second = subprocess.Popen([KVTCARD, "run", "--base", BASE], env=env,
                                  stdout=subprocess.DEVNULL, stderr=err)
        box = []
        deadline = time.monotonic() + 15
        while not box and second.poll() is None and time.monotonic() < deadline:
            box = windows(env, "^Virtuelle DMX-Karte$")
            time.sleep(0.05)
        if not box:
            err.seek(0)
            failures.append("a taken base shows no message box (exit %s): %r" %
                            (second.poll(), err.read()))
            return
        for args in (["windowfocus", "--sync", box[0]], ["key", "--clearmodifiers", "Return"]):
            subprocess.run(["xdotool", *args], env=env, capture_output=True)
        try:
            code = second.wait(10)
        except subprocess.TimeoutExpired:
            failures.append("the message box does not close with Return")
            return
        err.seek(0)
        said = err.read()
        if code != 1 or "already plugged in" not in said:
            failures.append("a taken base with a window: exit %d, %r" % (code, said))
        if status_code(env) != 0:
            failures.append("the first card at %s went" % BASE)
        print("ok    a taken base with a window says so in a message box, then exits 1")
    finally:
        for process in (second, first):
            if process and process.poll() is None:
                process.terminate()
                process.wait()
        xvfb.close()


def main():
    failures = []
    check_dead_displays(failures)
    check_taken_base_box(failures)
    for failure in failures:
        print("FAIL  " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
