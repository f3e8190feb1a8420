#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs one command on a private Xvfb display and ends the Wine prefix's processes after it.

Usage: run_on_xvfb.py COMMAND [ARGS...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from private_display import Xvfb  # noqa: E402


def main():
    xvfb = Xvfb()
    env = dict(os.environ, DISPLAY=xvfb.display)
    try:
        return subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
        xvfb.close()


if __name__ == "__main__":
    sys.exit(main())
