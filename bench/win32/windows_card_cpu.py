#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""What the Windows card costs under Wine, beside the Linux card in the same run:

  - CPU (share of one core) and wake-ups per second of `kvtcard run` with an sACN output to a
    receiver on 127.0.0.1, output stopped and output running, for the Linux card, the 32-bit
    kvtcard.exe and the 64-bit one; for Wine also the wineserver's CPU, which every Windows wait
    goes through;
  - frames per second while running, counted at the receiver, and the smallest gap between two
    (the kernel's receive time stamps; a DMX-512 line carries none closer than 22.668 ms, and
    the card's rule allows none under 21.7 ms);
  - resident memory of the background card kvtcardw.exe beside the console card kvtcard.exe;
  - time from starting the logon entry's command (kvtcardw.exe --base 0x100) to
    `kvtcard.exe status` answering;
  - the sizes of the downloads, when a folder of them is given.

CPU is the runtime the scheduler accounted to every thread of the process
(/proc/PID/task/*/schedstat), wake-ups the threads' voluntary context switches.

Usage: bench/win32/windows_card_cpu.py --linux build/bin --win32 build-mingw
           [--win64 build-mingw64/bin/kvtcard.exe] [--downloads DIR] [--seconds 10]
The 32-bit build's tests/win32_old_program.exe starts the output through KVTDMX32.DLL.
"""
import argparse
import ctypes
import glob
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time


SO_TIMESTAMPNS = 35


class Receiver:
    """Counts sACN data packets arriving on 127.0.0.1:5568, with the smallest gap between two."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.bind(("127.0.0.1", 5568))
        self.count = 0
        self.last = None
        self.smallest_gap = None
        self.lock = threading.Lock()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            data, ancillary, _, _ = self.sock.recvmsg(2048, 64)
            # Data packets only (E1.31 root vector 4): universe discovery is no frame.
            if len(data) < 22 or data[18:22] != b"\0\0\0\x04":
                continue
            stamp = None
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = int.from_bytes(value[:8], "little"), \
                        int.from_bytes(value[8:16], "little")
                    stamp = seconds + nanoseconds / 1e9
            with self.lock:
                self.count += 1
                if stamp is not None and self.last is not None:
                    gap = stamp - self.last
                    if self.smallest_gap is None or gap < self.smallest_gap:
                        self.smallest_gap = gap
                self.last = stamp

    def packets(self):
        with self.lock:
            return self.count

    def restart_gaps(self):
        with self.lock:
            self.smallest_gap = None
            self.last = None

    def gap_ms(self):
        with self.lock:
            return None if self.smallest_gap is None else self.smallest_gap * 1000


def threads_of(pids):
    for pid in pids:
        for task in glob.glob(f"/proc/{pid}/task/*"):
            yield task


def cpu_ns(pids):
    total = 0
    for task in threads_of(pids):
        try:
            with open(f"{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def wakeups(pids):
    total = 0
    for task in threads_of(pids):
        try:
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS"):
                return int(line.split()[1])
    return 0


def measure(pids, receiver, seconds, extra_pids=()):
    receiver.restart_gaps()
    c0, w0, p0, x0 = cpu_ns(pids), wakeups(pids), receiver.packets(), cpu_ns(extra_pids)
    time.sleep(seconds)
    c1, w1, p1, x1 = cpu_ns(pids), wakeups(pids), receiver.packets(), cpu_ns(extra_pids)
    return {
        "cpu": 100.0 * (c1 - c0) / (seconds * 1e9),
        "wakeups": (w1 - w0) / seconds,
        "frames": (p1 - p0) / seconds,
        "server": 100.0 * (x1 - x0) / (seconds * 1e9),
        "gap": receiver.gap_ms(),
    }


def answers(command, env):
    """Whether `command` exits 0 within 10 s."""
    try:
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def wait_until(check, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.02)
    sys.exit(f"windows_card_cpu: {what} within {timeout} s")


def row(name, stopped, running, wine):
    server = (f" (wineserver {stopped['server']:.2f} % / {running['server']:.2f} %)"
              if wine else "")
    gap = f", smallest gap {running['gap']:.2f} ms" if running["gap"] is not None else ""
    print(f"{name:28} stopped {stopped['cpu']:5.2f} % {stopped['wakeups']:6.1f} wake-ups/s"
          f"   running {running['cpu']:5.2f} % {running['wakeups']:6.1f} wake-ups/s"
          f" {running['frames']:5.1f} frames/s{gap}{server}")


def linux_card(args, receiver):
    env = dict(os.environ, KVTCARD_BUS=f"bench-{os.getpid()}")
    card = subprocess.Popen([f"{args.linux}/kvtcard", "run", "--headless", "--sacn", "1",
                             "--sacn-to", "127.0.0.1"], env=env, stderr=subprocess.DEVNULL)
    try:
        status = [f"{args.linux}/kvtcard", "status"]
        wait_until(lambda: answers(status, env),
                   10, "the Linux card did not answer")
        time.sleep(1)
        stopped = measure([card.pid], receiver, args.seconds)
        os.environ["KVTCARD_BUS"] = env["KVTCARD_BUS"]
        lib = ctypes.CDLL(f"{args.linux}/libKVTDMX32.so")
        wait_until(lambda: lib.vbCardAdr(0) == 0x100, 2, "the library found no card")
        lib.vbDMXStart(0x100)
        time.sleep(1)
        running = measure([card.pid], receiver, args.seconds)
        row("Linux kvtcard", stopped, running, False)
    finally:
        card.terminate()
        card.wait()


def wine_env(prefix, arch):
    return dict(os.environ, WINEPREFIX=prefix, WINEARCH=arch, WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="", KVTCARD_BUS="",
                KVTDMX32_TRACE="", KVTDMX32_HARDWARE="")


def process_named(name, env):
    """The Linux pids of the Wine processes of this prefix whose name is `name`."""
    found = []
    for comm in glob.glob("/proc/[0-9]*/comm"):
        pid = comm.split("/")[2]
        try:
            if open(comm).read().strip() != name:
                continue
            environ = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={env['WINEPREFIX']}".encode() in environ:
            found.append(int(pid))
    return found


def wineserver_pids(env):
    # Debian's wine64 runs it as wineserver64.
    return process_named("wineserver", env) + process_named("wineserver64", env)


def windows_card(args, receiver, exe, name, env, work):
    status = ["wine", exe, "status"]
    card = subprocess.Popen(["wine", exe, "run", "--sacn", "1", "--sacn-to", "127.0.0.1"],
                            env=env, stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: answers(status, env),
                   30, f"{name} did not answer")
        pids = process_named("kvtcard.exe", env)
        time.sleep(1)
        stopped = measure(pids, receiver, args.seconds, wineserver_pids(env))
        subprocess.run(["wine", "win32_old_program.exe", "start"], cwd=work, env=env,
                       stdout=subprocess.DEVNULL, check=True, timeout=30)
        time.sleep(1)
        running = measure(pids, receiver, args.seconds, wineserver_pids(env))
        row(name, stopped, running, True)
        return rss_kb(pids[0])
    finally:
        subprocess.run(["wine", exe, "stop"], env=env, stdout=subprocess.DEVNULL, timeout=30)
        card.wait(30)


def background_card(exe, env, console_rss):
    """Memory of kvtcardw.exe beside kvtcard.exe, and the time to an answering card."""
    status = ["wine", os.path.join(os.path.dirname(exe), "kvtcard.exe"), "status"]
    times = []
    rss = 0
    for _ in range(5):
        started = time.monotonic()
        card = subprocess.Popen(["wine", exe, "--base", "0x100"], env=env)
        wait_until(lambda: answers(status, env),
                   30, "kvtcardw.exe did not answer")
        times.append((time.monotonic() - started) * 1000)
        time.sleep(1)
        pids = process_named("kvtcardw.exe", env)
        rss = rss_kb(pids[0]) if pids else 0
        subprocess.run(["wine", exe, "stop"], env=env, stdout=subprocess.DEVNULL, timeout=30)
        card.wait(30)
    times.sort()
    print(f"logon entry's command to `kvtcard.exe status` answering: median {times[2]:.0f} ms "
          f"(min {times[0]:.0f}, max {times[-1]:.0f}; 5 runs, wineserver running)")
    print(f"resident memory: kvtcardw.exe {rss / 1024:.1f} MB,"
          f" kvtcard.exe {console_rss / 1024:.1f} MB"
          " (64-bit, output stopped, one sACN output)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", default="build/bin")
    parser.add_argument("--win32", default="build-mingw")
    parser.add_argument("--win64", default="")
    parser.add_argument("--downloads", default="")
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    args.linux = os.path.abspath(args.linux)
    args.win32 = os.path.abspath(args.win32)

    if args.downloads:
        for path in sorted(glob.glob(os.path.join(args.downloads, "tolva6-kvtcard-*"))):
            print(f"{os.path.basename(path)}: {os.path.getsize(path) / 1e6:.2f} MB")

    receiver = Receiver()
    linux_card(args, receiver)

    with tempfile.TemporaryDirectory() as work:
        for file in ("KVTDMX32.DLL",):
            shutil.copy(f"{args.win32}/bin/{file}", work)
        shutil.copy(f"{args.win32}/tests/win32_old_program.exe", work)
        arch = "win64" if args.win64 else "win32"
        env = wine_env(os.path.join(work, "prefix"), arch)
        # A wineserver of the prefix's own from the start, with no pipe of ours: one that a
        # `wine` call started would inherit that call's output and keep the call from ending.
        subprocess.run(["wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=120)
        subprocess.Popen(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            windows_card(args, receiver, f"{args.win32}/bin/kvtcard.exe", "kvtcard.exe (32-bit)",
                         env, work)
            if args.win64:
                win64 = os.path.abspath(args.win64)
                console_rss = windows_card(args, receiver, win64, "kvtcard.exe (64-bit)", env,
                                           work)
                config = subprocess.run(["wine", "cmd", "/c", "echo %APPDATA%"], env=env,
                                        capture_output=True, text=True,
                                        timeout=30).stdout.strip()
                folder = subprocess.run(["winepath", "-u", config], env=env,
                                        capture_output=True, text=True).stdout.strip()
                os.makedirs(f"{folder}/kvtcard", exist_ok=True)
                with open(f"{folder}/kvtcard/0x100.conf", "w") as f:
                    f.write("KVTCARD_OPTIONS=--sacn 1 --sacn-to 127.0.0.1\n")
                background_card(os.path.join(os.path.dirname(win64), "kvtcardw.exe"), env,
                                console_rss)
        finally:
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True)


if __name__ == "__main__":
    main()
