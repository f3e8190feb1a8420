# SPDX-License-Identifier: Apache-2.0
"""What the tests that drive the real desk and the card's page share: a private Xvfb display,
the list of checks, waiting for a condition, answering the desk's message boxes and stopping the
programs they started."""
import os
import subprocess
import time


class Xvfb:
    """A display of its own. Away from :0 and the numbers xvfb-run tries first, which other
    programs on the machine take for theirs; Xvfb reports through the pipe when it is ready."""

    def __init__(self):
        first = 300 + os.getpid() % 500
        for number in range(first, first + 50):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                # -noreset: an X server resets when its last client leaves, refusing connections
                # meanwhile; between two desks that is exactly when the next one connects.
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                 "1280x1024x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end, "rb") as ready:
                said = ready.readline().strip()
            if said:
                self.display = ":" + said.decode()
                return
            self.process.wait()  # the number was taken after all: the next one
        raise RuntimeError("Xvfb did not start")

    def alive(self):
        return self.process.poll() is None

    def close(self):
        self.process.terminate()
        self.process.wait()


failures = []


def check(condition, what):
    """Says one check's outcome; a failed one is kept for verdict()."""
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def verdict(note=None):
    """The run's last lines and its exit status; note is printed first when a check failed."""
    if failures and note:
        print(note)
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


def eventually(condition, limit=2.0, step=0.02):
    """Whether condition() holds within limit seconds, asking every step seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return condition()


def answer(window, env):
    """Return on a message box, as a person closes it."""
    for args in (["windowfocus", "--sync", window], ["key", "--clearmodifiers", "Return"]):
        subprocess.run(["xdotool", *args], capture_output=True, text=True, env=env)


def stop(process):
    """Terminates a program that still runs; kills it when it does not end within 5 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
