#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Opens a card's page (its address with the token) in headless chromium and waits until the
page shows the given values in its channel cells, as a user would read them.

Usage: page_shows.py CHANNEL=VALUE... <URL_FILE   (exit 0 when all are shown within 10 s)
The address comes on stdin, so its token stands on no command line.
"""
import os
import shutil
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def main():
    url, wanted = sys.stdin.readline().strip(), dict(arg.split("=") for arg in sys.argv[1:])
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--window-size=1280,800"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    try:
        driver.get(url)
        shown = {}
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            shown = {channel: driver.execute_script(
                "const c = document.querySelector('.cell[data-channel=\"%s\"] .v');"
                "return c ? c.textContent : null;" % channel) for channel in wanted}
            if shown == wanted:
                print("the page in chromium shows %s" % " ".join(
                    "%s=%s" % item for item in sorted(shown.items(), key=lambda i: int(i[0]))))
                return 0
            time.sleep(0.1)
        print("the page in chromium shows %r, not %r" % (shown, wanted), file=sys.stderr)
        return 1
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
