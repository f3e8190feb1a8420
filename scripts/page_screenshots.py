#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The README's pictures of the card's page: a card with an sACN output, output running and a
few channels up, in headless chromium at 360x740 (a phone) and 1280x800 (a desktop).

Usage: scripts/page_screenshots.py [BIN_DIR] [OUT_DIR]   (defaults: build/bin docs)
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
OUT = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "docs")


def main():
    root = tempfile.mkdtemp(prefix="kvtcard-shots-")
    os.mkdir(os.path.join(root, "run"), 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(root, "run"),
               KVTCARD_BUS="shots-%d" % os.getpid())
    os.environ.update(XDG_RUNTIME_DIR=env["XDG_RUNTIME_DIR"], KVTCARD_BUS=env["KVTCARD_BUS"])
    kvtcard = os.path.join(BIN, "kvtcard")
    card = subprocess.Popen([kvtcard, "run", "--headless", "--sacn", "1", "--sacn-to",
                             "127.0.0.1"], env=env, stderr=subprocess.DEVNULL)
    driver = None
    try:
        time.sleep(1)
        library = ctypes.CDLL(os.path.join(BIN, "libKVTDMX32.so"))
        base = library.vbCardAdr(0)
        image = open(os.path.join(BIN, "KVTDMX12.BIN"), "rb").read()
        for address, byte in enumerate(image):
            library.vbWByte(base, address, byte)
        scene = [255, 255, 200, 127, 64, 0, 0, 0, 180, 180, 180, 180, 90, 30, 0, 255]
        for i, value in enumerate(scene + [0] * 16 + [127] * 6):
            library.vbWByte(base, 1024 + i, value)
        library.vbDMXStart(base)
        url = subprocess.run([kvtcard, "open", "--print"], env=env, capture_output=True,
                             text=True).stdout.strip()
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium")
        for argument in ("--headless=new", "--disable-gpu", "--window-size=1280,800",
                         "--hide-scrollbars"):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 1280, "height": 800, "deviceScaleFactor": 1,
                                "mobile": False})
        driver.get(url)
        time.sleep(2.5)
        driver.save_screenshot(os.path.join(OUT, "card-page-desktop.png"))
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": 360, "height": 740, "deviceScaleFactor": 1,
                                "mobile": True})
        driver.get(url.split("?")[0])
        time.sleep(1.5)
        # The channels at the top of the phone's screen, a fader open below them.
        driver.execute_script(
            "document.getElementById('channels-panel').scrollIntoView();"
            "document.querySelector('.cell[data-channel=\"4\"]').click()")
        time.sleep(0.5)
        driver.save_screenshot(os.path.join(OUT, "card-page-phone.png"))
    finally:
        if driver is not None:
            driver.quit()
        card.terminate()
        card.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
