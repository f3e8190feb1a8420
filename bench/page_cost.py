#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""What the card's page costs and how fast it shows a change, with a real kvtcard, headless
chromium (selenium) and the real desk on a private Xvfb screen:

  latency: from a library write (vbWByte through libKVTDMX32.so, here in this script) to the value
           shown in the page, measured in the page (the time its cell took the value, on the
           same clock): while values keep changing (every 100-350 ms, as a fader moves) and
           for a first change after a quiet spell (3-3.25 s apart), p50 and p99;
  cost:    the card's CPU (% of one core) and wake-ups per second, all its threads: page off;
           page on with no browser; one browser on a quiet card; with the desk running (fader
           held) under the Qt monitor and under one browser instead;
  memory:  the card's resident set with the page on and off.

Usage: bench/page_cost.py [--bin build/bin] [--seconds 10] [--samples 300]
Needs Debian's chromium, chromium-driver, python3-selenium, Xvfb and xdotool.
"""
import argparse
import ctypes
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desk", "tests"))
from private_display import Xvfb, eventually  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

LOADED_TITLE = "Bytes geladen$"
DESK_CAPTION = "als Demo-Lichtsteuerpult mit Patching$"


def task_totals(pid):
    """(CPU seconds, wake-ups) over the live threads of a process."""
    cpu_ns = switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                cpu_ns += int(stat.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])  # each sleep is one wake-up
        except (FileNotFoundError, ProcessLookupError):
            pass
    return cpu_ns / 1e9, switches


def cost(pid, seconds):
    before = task_totals(pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    after = task_totals(pid)
    span = time.monotonic() - t0
    return 100 * (after[0] - before[0]) / span, (after[1] - before[1]) / span


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


class Bench:
    def __init__(self, args):
        self.bin = os.path.abspath(args.bin)
        self.root = tempfile.mkdtemp(prefix="kvtcard-page-bench-")
        self.xvfb = Xvfb()
        self.env = dict(os.environ)
        self.env.pop("KVTDMX32_HARDWARE", None)
        self.env.pop("KVTDMX32_TRACE", None)
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        self.env.update(XDG_RUNTIME_DIR=runtime, DISPLAY=self.xvfb.display, QT_QPA_PLATFORM="xcb",
                        KVTCARD_BUS="page-bench-%d" % os.getpid())
        os.environ.update(KVTCARD_BUS=self.env["KVTCARD_BUS"], XDG_RUNTIME_DIR=runtime)
        self.processes = []

    def spawn(self, argv):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def kvtcard(self, *args):
        return subprocess.run([os.path.join(self.bin, "kvtcard"), *args], env=self.env,
                              capture_output=True, text=True)

    def plug(self, *options):
        card = self.spawn([os.path.join(self.bin, "kvtcard"), "run", "--base", "0x100", *options])
        if not eventually(
                lambda: "output:" in self.kvtcard("status", "--base", "0x100").stdout, 10):
            raise RuntimeError("no card")
        time.sleep(1.0)  # settled: the page listening, the monitor shown
        return card

    def stop(self, process):
        process.terminate()
        process.wait(10)

    def browser(self):
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for argument in ("--headless=new", "--disable-gpu", "--window-size=1280,800"):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        driver.get(self.kvtcard("open", "--base", "0x100", "--print").stdout.strip())
        if not eventually(lambda: driver.execute_script(
                "return window.kvtcard && window.kvtcard.state !== null"), 10):
            raise RuntimeError("the page shows no card")
        return driver

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True).stdout

    def desk(self):
        """The desk with output running and fader 1 held at 50 %."""
        directory = os.path.join(self.root, "desk")
        os.makedirs(directory, exist_ok=True)
        for name in ("Tolva6p", "libKVTDMX32.so", "KVTDMX12.BIN", "KVTDMX16.BIN"):
            shutil.copy2(os.path.join(self.bin, name), directory)
        desk = self.spawn([os.path.join(directory, "Tolva6p")])

        def window(name):
            found = []
            eventually(lambda: found.extend(
                self.xdotool("search", "--onlyvisible", "--name", name).split()) or found, 20)
            return found[0]
        self.xdotool("windowfocus", "--sync", window(LOADED_TITLE), "key", "--clearmodifiers",
                     "Return")
        self.xdotool("windowfocus", "--sync", window(DESK_CAPTION))
        for _ in range(5):
            self.xdotool("key", "Prior")
        if not eventually(lambda: self.kvtcard("peek", "--base", "0x100", "1024").stdout.strip()
                          == "127", 5):
            raise RuntimeError("fader 1 did not reach the card")
        time.sleep(2.5)  # past the monitor's lively spell
        return desk

    def latency(self, samples, gap):
        """Milliseconds from vbWByte to the page's cell showing the value."""
        card = self.plug("--headless")
        library = ctypes.CDLL(os.path.join(self.bin, "libKVTDMX32.so"))
        base = library.vbCardAdr(0)
        if base != 0x100:
            raise RuntimeError("the library finds no card at 0x100: %d" % base)
        driver = self.browser()
        delays = []
        jitter = random.Random(4711)
        try:
            for i in range(samples):
                channel = 1 + (i * 37) % 512
                value = 1 + i % 254
                driver.execute_script("window.kvtcard.shownAt.delete(%d)" % channel)
                written = time.time() * 1000
                library.vbWByte(base, 1023 + channel, value)
                shown = None
                deadline = time.monotonic() + 2
                while shown is None and time.monotonic() < deadline:
                    shown = driver.execute_script(
                        "const c = window.kvtcard; return c.state.slots &&"
                        " c.state.slots[%d] === %d ? c.shownAt.get(%d) || null : null;"
                        % (channel - 1, value, channel))
                if shown is None:
                    raise RuntimeError("the page never showed channel %d at %d" % (channel, value))
                delays.append(shown - written)
                # A random part of a quiet look's 250 ms, so the writes do not keep one phase
                # of the card's looks, which would show one delay again and again.
                time.sleep(gap + jitter.uniform(0, 0.25))
        finally:
            driver.quit()
            self.stop(card)
        return delays

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.xvfb.close()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--samples", type=int, default=300)
    args = parser.parse_args()
    bench = Bench(args)
    rows = []
    try:
        quiet_samples = max(40, args.samples // 8)
        for what, gap, samples in (("while values change (every 100-350 ms)", 0.1, args.samples),
                                   ("first change after 3 s quiet", 3.0, quiet_samples)):
            delays = bench.latency(samples, gap)
            print("latency %-40s n=%4d  p50 %6.1f ms  p99 %6.1f ms  max %6.1f ms" % (
                what, len(delays), statistics.median(delays), percentile(delays, 99),
                max(delays)), flush=True)

        card = bench.plug("--headless", "--web", "off")
        rows.append(("page off, no browser", *cost(card.pid, args.seconds), rss_mb(card.pid)))
        bench.stop(card)
        card = bench.plug("--headless")
        rows.append(("page on, no browser", *cost(card.pid, args.seconds), rss_mb(card.pid)))
        driver = bench.browser()
        time.sleep(2.5)
        rows.append(("one browser, quiet card", *cost(card.pid, args.seconds), rss_mb(card.pid)))
        driver.quit()
        bench.stop(card)

        card = bench.plug("--web", "off")  # with its Qt monitor
        desk = bench.desk()
        rows.append(("desk running, Qt monitor, no page", *cost(card.pid, args.seconds),
                     rss_mb(card.pid)))
        bench.stop(desk)
        bench.stop(card)
        card = bench.plug("--headless")
        desk = bench.desk()
        driver = bench.browser()
        time.sleep(2.5)
        rows.append(("desk running, one browser, headless", *cost(card.pid, args.seconds),
                     rss_mb(card.pid)))
        driver.quit()
        bench.stop(desk)
        bench.stop(card)
    finally:
        bench.close()
    print("%-38s %8s %11s %9s" % ("kvtcard", "CPU %", "wake-ups/s", "RSS MB"))
    for what, cpu, wakes, rss in rows:
        print("%-38s %8.2f %11.1f %9.1f" % (what, cpu, wakes, rss))


if __name__ == "__main__":
    main()
