#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""How long a save of the page's settings takes to reach the new target: a running card sends
sACN universe 1 to one of two addresses of the sealed network's bridge (10.201.0.2, 10.201.0.3,
each with a socket of this script's), and the settings are saved with the other one, again and
again. Measured from the POST leaving this script to its answer, and to the first packet at the
new target (the kernel's receive time stamps, on the same clock); also the data packets at the
old target after the answer, and whether the card's frames went on.

Usage: build/tests/kvtcard_sealed_olad bench/settings_restart.py [--bin build/bin] [--saves 40]
(needs root for the network namespace; kvtcard_sealed_olad exits 77 without it)
"""
import argparse
import json
import os
import random
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

TARGETS = ("10.201.0.2", "10.201.0.3")
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)  # Linux's, which Python 3.11 leaves out


def listen(address):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    s.bind((address, 5568))
    s.setblocking(False)
    return s


def drain(s):
    """Every datagram waiting: (the kernel's arrival time, terminated?)."""
    got = []
    while True:
        try:
            data, ancillary, _, _ = s.recvmsg(2048, socket.CMSG_SPACE(16))
        except BlockingIOError:
            return got
        arrived = time.time()
        for level, kind, value in ancillary:
            if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                seconds, nanoseconds = struct.unpack("qq", value[:16])
                arrived = seconds + nanoseconds / 1e9
        got.append((arrived, len(data) > 112 and bool(data[112] & 0x40)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/bin")
    parser.add_argument("--saves", type=int, default=40)
    args = parser.parse_args()
    kvtcard = os.path.join(os.path.abspath(args.bin), "kvtcard")
    root = tempfile.mkdtemp(prefix="kvtcard-restart-")
    env = dict(os.environ, KVTCARD_BUS="restart-bench-%d" % os.getpid(),
               XDG_RUNTIME_DIR=os.path.join(root, "run"), XDG_CONFIG_HOME=os.path.join(root, "c"))
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    ears = {t: listen(t) for t in TARGETS}
    card = subprocess.Popen([kvtcard, "run", "--headless", "--sacn", "1", "--sacn-to", TARGETS[0]],
                            env=env, stderr=subprocess.DEVNULL)
    try:
        url = ""
        for _ in range(100):
            url = subprocess.run([kvtcard, "open", "--print"], env=env, capture_output=True,
                                 text=True).stdout.strip()
            if url:
                break
            time.sleep(0.05)
        page, token = url.split("?token=")

        def post(path, body):
            request = urllib.request.Request(page + path, data=json.dumps(body).encode(),
                                             headers={"X-Kvtcard-Token": token,
                                                      "Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status

        post("api/start", {})
        answered, first, old_after = [], [], []
        for i in range(args.saves):
            old, new = TARGETS[i % 2], TARGETS[(i + 1) % 2]
            time.sleep(random.uniform(0.2, 0.4))  # at any point of the frame period
            drain(ears[old])
            drain(ears[new])
            sent = time.time()  # the kernel's time stamps are the system's clock
            post("api/settings", {"sacnUniverse": "1", "sacnTo": new})
            done = time.time()
            arrived = None
            while arrived is None and time.time() - sent < 2:
                select.select([ears[new]], [], [], 0.5)
                packets = [t for t, terminated in drain(ears[new]) if not terminated]
                arrived = packets[0] if packets else None
            late = [t for t, terminated in drain(ears[old]) if not terminated and t > done]
            answered.append((done - sent) * 1000)
            first.append((arrived - sent) * 1000 if arrived else float("inf"))
            old_after.append(len(late))
        frames = subprocess.run([kvtcard, "status"], env=env, capture_output=True,
                                text=True).stdout
    finally:
        card.terminate()
        card.wait()
        shutil.rmtree(root, ignore_errors=True)

    def spread(values):
        ordered = sorted(values)
        return "p50 %.1f ms, p90 %.1f ms, max %.1f ms" % (
            statistics.median(ordered), ordered[int(len(ordered) * 0.9) - 1], ordered[-1])

    print("%d saves, each to the other target" % args.saves)
    print("POST to its answer:                  " + spread(answered))
    print("POST to first packet at the new one: " + spread(first))
    print("data packets at the old target after the answer: %d in all" % sum(old_after))
    print("the card after it all: " + " ".join(
        line for line in frames.splitlines() if line.startswith(("output:", "frames:"))))
    return 0 if all(f != float("inf") for f in first) else 1


if __name__ == "__main__":
    sys.exit(main())
