#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""CPU and resident memory of the whole system beside QLC+, in one run on one private Xvfb screen:

  (a) `kvtcard run --headless`: output stopped, running without outputs, running with sACN to
      127.0.0.1;
  (b) the system as `./run.sh --sacn 1 --sacn-to 127.0.0.1` starts it: the card with its monitor
      and the desk with output running and fader 1 up;

sACN goes to a receiver on 127.0.0.1:5568 (a thread of this script that reads every packet, as a
node or olad would); (a) also shows the card sending there with nobody listening, where the kernel
answers every packet with an ICMP "port unreachable" on the card's time.
  (c) QLC+ (Debian's `qlcplus`, a peer here, not a dependency) idle with a new workspace.

CPU is the runtime the scheduler accounted to every thread of a process
(/proc/PID/task/*/schedstat, nanoseconds), wake-ups the threads' voluntary context switches, both
over the same span for each part. Memory is each process's RSS and PSS; for (b) also the
physical pages card and desk hold between them, a library page both map counted once (frame
numbers from /proc/PID/pagemap, which needs root). The X server's share is shown for (b) and
(c), since drawing costs the server too. The parts run one after another on the same screen.
Beside them, bench/wake_floor (a thread that only wakes 50 times a second; the card's heartbeat
wakes 5 times) shows what a wake-up costs on the machine at hand.

Usage: bench/system_cpu.py [--bin build/bin] [--seconds 20] [--headless-seconds 10]
Needs Xvfb and xdotool (debian-packages.txt); as root it installs qlcplus when it is missing.
"""
import argparse
import ctypes
import os
import shutil
import subprocess
import sys
import socket
import tempfile
import threading
import time

LOADED_TITLE = "Bytes geladen$"
DESK_CAPTION = "als Demo-Lichtsteuerpult mit Patching$"


class Xvfb:
    """A private X screen; the server picks a free display number and says it on a pipe."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as ready:
            number = ready.readline().strip().decode()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait()


def task_totals(pid):
    """(CPU seconds, wake-ups) summed over the live threads of a process."""
    cpu_ns = 0
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                cpu_ns += int(stat.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    # Each voluntary switch is a sleep, and so one wake-up.
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return cpu_ns / 1e9, switches


def memory_mb(pid):
    """Resident and proportional set size in MB."""
    rss = pss = float("nan")
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return rss, pss


def resident_frames(pid):
    """The physical pages a process has resident, by frame number; None where the kernel hides
    frame numbers (they need root). Two processes that map the same library share its pages, so
    the union of their frames is the memory they hold together, which summed RSS overstates."""
    frames = set()
    ranges = []
    with open(f"/proc/{pid}/smaps") as smaps:
        start = end = 0
        for line in smaps:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = (int(x, 16) for x in head.split("-"))
            elif head == "Rss:" and int(line.split()[1]) > 0:
                ranges.append((start, end))
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end in ranges:
            pagemap.seek(start // 4096 * 8)
            entries = pagemap.read((end - start) // 4096 * 8)
            for i in range(0, len(entries), 8):
                entry = int.from_bytes(entries[i:i + 8], "little")
                if entry >> 63:
                    frames.add(entry & ((1 << 55) - 1))
    if frames and frames <= {0}:
        return None
    return frames


def resident_together_mb(pids):
    """MB of physical memory the processes hold between them, each shared page counted once."""
    union = set()
    for pid in pids:
        frames = resident_frames(pid)
        if frames is None:
            return float("nan")
        union |= frames
    return len(union) * 4096 / 2**20


def measure(pids, seconds):
    """CPU share in % of one core and wake-ups per second for each pid over the same span."""
    before = {pid: task_totals(pid) for pid in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    after = {pid: task_totals(pid) for pid in pids}
    span = time.monotonic() - t0
    return {pid: (100 * (after[pid][0] - before[pid][0]) / span,
                  (after[pid][1] - before[pid][1]) / span) for pid in pids}


class SacnReceiver:
    """Reads every datagram sent to 127.0.0.1:5568 on a thread of its own, as a receiver does."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 5568))
        self.socket.settimeout(0.2)
        self.packets = 0
        self.running = True
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while self.running:
            try:
                self.socket.recv(2048)
                self.packets += 1
            except socket.timeout:
                pass

    def close(self):
        self.running = False
        self.thread.join()
        self.socket.close()


class Bench:
    def __init__(self, args, xvfb):
        self.bin = args.bin
        self.kvtcard_path = os.path.join(args.bin, "kvtcard")
        self.env = dict(os.environ)
        for name in ("KVTDMX32_HARDWARE", "KVTDMX32_TRACE", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb",
                        KVTCARD_BUS=f"system-cpu-{os.getpid()}")
        os.environ["KVTCARD_BUS"] = self.env["KVTCARD_BUS"]  # for the library loaded here
        os.environ.pop("KVTDMX32_HARDWARE", None)
        os.environ.pop("KVTDMX32_TRACE", None)
        self.home = tempfile.mkdtemp(prefix="system-cpu-")
        self.env["HOME"] = self.home  # fresh settings for the desk, the card and QLC+
        self.env["XDG_STATE_HOME"] = os.path.join(self.home, "state")
        self.library = ctypes.CDLL(os.path.join(args.bin, "libKVTDMX32.so"))
        self.processes = []
        self.rows = []
        self.rates = []
        self.together_mb = self.qlc_frames_mb = float("nan")

    def spawn(self, argv):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def kvtcard(self, *args):
        return subprocess.run([self.kvtcard_path, *args], env=self.env, capture_output=True,
                              text=True)

    def plug(self, base, *options):
        card = self.spawn([self.kvtcard_path, "run", "--base", base, *options])
        for _ in range(100):
            if self.kvtcard("status", "--base", base).returncode == 0:
                return card
            if card.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"kvtcard did not plug in a card at {base}")

    def start_output(self, base):
        deadline = time.monotonic() + 2
        while self.kvtcard("status", "--base", hex(base)).returncode != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("no card")
        # The library looks for a card at most every 50 ms: call until it is seen running.
        while "output: running" not in self.kvtcard("status", "--base", hex(base)).stdout:
            self.library.vbDMXStart(base)
            time.sleep(0.06)
            if time.monotonic() > deadline:
                raise RuntimeError("output does not start")

    def stop(self, process):
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def row(self, what, pid, share, seconds):
        cpu, wakes = share
        rss, pss = memory_mb(pid)
        self.rows.append((what, cpu, wakes, rss, pss, seconds))

    def check_rate(self, receiver, received_before, seconds):
        # Universe discovery adds a packet every 10 s; frames come 44 a second.
        rate = (receiver.packets - received_before) / seconds
        if not 43 <= rate <= 46:
            raise RuntimeError(f"the receiver got {rate:.1f} packets a second, not 44")
        self.rates.append(rate)

    def xdotool(self, *args, timeout=20):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout).stdout

    def window(self, name):
        found = self.xdotool("search", "--sync", "--onlyvisible", "--name", name).split()
        if not found:
            raise RuntimeError(f"no window named {name!r}")
        return found[0]

    def headless(self, seconds):
        card = self.plug("0x120", "--headless")
        floor_path = os.path.join(os.path.dirname(os.path.abspath(self.bin)), "bench", "wake_floor")
        floor = self.spawn([floor_path]) if os.path.exists(floor_path) else None
        time.sleep(0.5)
        pids = [card.pid] + ([floor.pid] if floor else [])
        shares = measure(pids, seconds)
        self.row("(a) kvtcard --headless, output stopped", card.pid, shares[card.pid], seconds)
        if floor:
            self.row("(ref) a bare thread waking 50 times a second", floor.pid, shares[floor.pid],
                     seconds)
            self.stop(floor)
        self.start_output(0x120)
        time.sleep(0.5)
        self.row("(a) kvtcard --headless, running, no outputs", card.pid,
                 measure([card.pid], seconds)[card.pid], seconds)
        self.stop(card)
        card = self.plug("0x120", "--headless", "--sacn", "1", "--sacn-to", "127.0.0.1")
        self.start_output(0x120)
        time.sleep(0.5)
        self.row("(a) kvtcard --headless, running, sACN, nobody listens", card.pid,
                 measure([card.pid], seconds)[card.pid], seconds)
        receiver = SacnReceiver()
        try:
            time.sleep(0.5)
            received = receiver.packets
            share = measure([card.pid], seconds)[card.pid]
            self.check_rate(receiver, received, seconds)
            self.row("(a) kvtcard --headless, running, sACN to 127.0.0.1", card.pid, share,
                     seconds)
        finally:
            receiver.close()
        self.stop(card)

    def system(self, seconds, xserver):
        receiver = SacnReceiver()
        try:
            return self.system_beside(receiver, seconds, xserver)
        finally:
            receiver.close()

    def system_beside(self, receiver, seconds, xserver):
        card = self.plug("0x100", "--sacn", "1", "--sacn-to", "127.0.0.1")
        desk = self.spawn([os.path.join(self.bin, "Tolva6p")])
        box = self.window(LOADED_TITLE)
        self.xdotool("windowfocus", "--sync", box, "key", "--clearmodifiers", "Return")
        window = self.window(DESK_CAPTION)
        self.xdotool("windowfocus", "--sync", window)
        for _ in range(5):
            self.xdotool("key", "Prior")  # fader 1 to 50 %
        time.sleep(1.5)
        if self.kvtcard("peek", "--base", "0x100", "1024").stdout.strip() != "127":
            raise RuntimeError("fader 1 did not reach the card")
        received = receiver.packets
        shares = measure([card.pid, desk.pid, xserver], seconds)
        self.check_rate(receiver, received, seconds)
        if "output: running" not in self.kvtcard("status", "--base", "0x100").stdout:
            raise RuntimeError("the desk's output did not run all along")
        self.row("(b) kvtcard run with monitor, sACN", card.pid, shares[card.pid], seconds)
        self.row("(b) Tolva6p, output running, fader 1 up", desk.pid, shares[desk.pid], seconds)
        cpu = shares[card.pid][0] + shares[desk.pid][0]
        wakes = shares[card.pid][1] + shares[desk.pid][1]
        rss = memory_mb(card.pid)[0] + memory_mb(desk.pid)[0]
        pss = memory_mb(card.pid)[1] + memory_mb(desk.pid)[1]
        self.together_mb = resident_together_mb([card.pid, desk.pid])
        self.rows.append(("(b) card and desk together", cpu, wakes, rss, pss, seconds))
        self.rows.append(("(b) Xvfb meanwhile", shares[xserver][0], shares[xserver][1],
                          float("nan"), float("nan"), seconds))
        self.stop(desk)
        self.stop(card)
        return cpu, rss, wakes

    def qlcplus(self, seconds, xserver):
        if shutil.which("qlcplus") is None:
            if os.geteuid() != 0:
                print("system_cpu.py: qlcplus is not installed (apt-get install qlcplus); "
                      "(c) left out", file=sys.stderr)
                return None
            subprocess.run(["apt-get", "install", "-y", "qlcplus"], check=True,
                           stdout=subprocess.DEVNULL,
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        qlc = self.spawn(["qlcplus"])
        self.window("Q Light Controller Plus")
        time.sleep(3)  # past its start-up
        shares = measure([qlc.pid, xserver], seconds)
        self.row("(c) QLC+ idle, new workspace", qlc.pid, shares[qlc.pid], seconds)
        self.rows.append(("(c) Xvfb meanwhile", shares[xserver][0], shares[xserver][1],
                          float("nan"), float("nan"), seconds))
        rss = memory_mb(qlc.pid)[0]
        self.qlc_frames_mb = resident_together_mb([qlc.pid])
        self.stop(qlc)
        return shares[qlc.pid][0], rss, shares[qlc.pid][1]

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                self.stop(process)
        shutil.rmtree(self.home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--headless-seconds", type=float, default=10)
    args = parser.parse_args()
    xvfb = Xvfb()
    bench = Bench(args, xvfb)
    try:
        bench.headless(args.headless_seconds)
        system_cpu, system_rss, system_wakes = bench.system(args.seconds, xvfb.process.pid)
        qlc = bench.qlcplus(args.seconds, xvfb.process.pid)
    finally:
        bench.close()
        xvfb.close()
    print(f"{'':54} {'CPU %':>7} {'wakes/s':>8} {'RSS MB':>7} {'PSS MB':>7}  span")
    for what, cpu, wakes, rss, pss, seconds in bench.rows:
        print(f"{what:54} {cpu:7.3f} {wakes:8.1f} {rss:7.1f} {pss:7.1f}  {seconds:.0f} s")
    print("sACN packets a second at the receiver: " +
          ", ".join(f"{rate:.1f}" for rate in bench.rates))
    if qlc is not None:
        qlc_cpu, qlc_rss, qlc_wakes = qlc
        # On a virtual machine a wake-up can cost more than the work it does: the wake-ups show
        # what the CPU share would be where they are cheap.
        print(f"card and desk against QLC+: CPU {system_cpu / qlc_cpu:.2f} x", end="")
        if qlc_wakes:
            print(f", wake-ups {system_wakes / qlc_wakes:.2f} x", end="")
        if qlc_rss:
            print(f", resident memory {system_rss / qlc_rss:.2f} x")
        else:
            print()
        if bench.together_mb == bench.together_mb and bench.qlc_frames_mb:
            print(f"physical pages held, a page shared by card and desk counted once: "
                  f"{bench.together_mb:.1f} MB against QLC+'s {bench.qlc_frames_mb:.1f} MB, "
                  f"{bench.together_mb / bench.qlc_frames_mb:.2f} x")
        else:
            print("physical pages held: needs root to read frame numbers, left out")


if __name__ == "__main__":
    main()
