#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The page's settings panel in headless chromium, inside the sealed network that
kvtcard_sealed_olad made (olad receives sACN universe 1 on 127.0.0.1 there): the panel shows
the outputs the card runs with, a bad target is refused beside its field with the command line's
words and nothing saved, and a new unicast target is saved into the card's configuration file
(its other lines kept) and sent to by the running card, which stays plugged in.

Usage: kvtcard_sealed_olad settings_in_browser.py BIN_DIR [SCREENSHOT_DIR]
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import urllib.request

from private_display import check, eventually, stop, verdict
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

BIN = os.path.abspath(sys.argv[1])
SHOTS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
KVTCARD = os.path.join(BIN, "kvtcard")
OLD_TARGET = "10.201.0.77"  # on the sealed network's bridge, which no host answers on
NEW_TARGET = "127.0.0.1"   # olad's sACN
FILE_BEFORE = "# Pult links\nKVTCARD_WEB_PASSWORD=geheim\nKVTCARD_OPTIONS=--type 1\n"


def olad_channels():
    try:
        with urllib.request.urlopen("http://127.0.0.1:9090/get_dmx?u=1", timeout=2) as answer:
            return json.loads(answer.read().decode()).get("dmx", [])[:3]
    except OSError:
        return []


def browser(width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--disable-gpu")
    options.add_argument("--window-size=%d,%d" % (width, height))
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def field(driver, name):
    return driver.find_element(By.ID, name)


def type_into(driver, name, text):
    element = field(driver, name)
    element.clear()
    element.send_keys(text)


def main():
    root = tempfile.mkdtemp(prefix="kvtcard-settings-")
    env = dict(os.environ)
    env.pop("KVTDMX32_HARDWARE", None)
    env["KVTCARD_BUS"] = "settings-in-browser-%d" % os.getpid()
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "kvtcard"), 0o755)  # as mkdir makes it
    conf = os.path.join(env["XDG_CONFIG_HOME"], "kvtcard", "0x100.conf")
    with open(conf, "w") as f:
        f.write(FILE_BEFORE)
    os.chmod(conf, 0o600)

    def kvtcard(*args):
        return subprocess.run([KVTCARD, *args], capture_output=True, text=True, env=env).stdout

    said = open(os.path.join(root, "card.txt"), "w+")

    def card_said():
        said.seek(0)
        return said.read()

    card = subprocess.Popen([KVTCARD, "run", "--headless", "--sacn", "1", "--sacn-to", OLD_TARGET],
                            env=env, stdout=subprocess.DEVNULL, stderr=said)
    driver = None
    try:
        if not check(eventually(lambda: "the card's page:" in card_said(), 5.0),
                     "the card plugs in and serves its page"):
            return 1
        url = kvtcard("open", "--print").strip()
        kvtcard("poke", "1024", "10", "20", "30")
        driver = browser(1280, 1024)
        driver.get(url)
        check(eventually(lambda: field(driver, "base").text == "0x100", 5.0), "the page shows "
              "the card")
        field(driver, "start").click()
        check(eventually(lambda: "output: running" in kvtcard("status")), "Start on the page")
        time.sleep(0.5)
        check(olad_channels() == [], "olad hears nothing while the card sends to %s: %r" %
              (OLD_TARGET, olad_channels()))

        field(driver, "settings-open").click()
        check(eventually(lambda: field(driver, "sacnTo").get_attribute("value") == OLD_TARGET),
              "the panel shows the target the card runs with")
        check(field(driver, "sacnUniverse").get_attribute("value") == "1" and
              field(driver, "artnetUniverse").get_attribute("value") == "",
              "and its universe, and no Art-Net")
        check("0x100.conf" in field(driver, "settings-file").text, "and where it saves: " +
              field(driver, "settings-file").text)

        # A multicast group is no unicast target: refused as `kvtcard run` refuses it.
        type_into(driver, "sacnTo", "239.255.0.1")
        field(driver, "settings-save").click()
        error = field(driver, "sacnTo-error")
        wanted = subprocess.run([KVTCARD, "run", "--sacn", "1", "--sacn-to", "239.255.0.1",
                                 "--web", "off"], capture_output=True, text=True,
                                env=env).stderr.splitlines()[0].removeprefix("kvtcard: ")
        check(eventually(error.is_displayed) and error.text == wanted,
              "a bad target is refused beside its field in run's words: %r" % error.text)
        with open(conf) as f:
            check(f.read() == FILE_BEFORE, "and nothing is saved")
        if SHOTS:
            driver.save_screenshot(os.path.join(SHOTS, "settings-refused.png"))

        type_into(driver, "sacnTo", NEW_TARGET)
        frames_before = int(kvtcard("status").split("frames: ")[1].split()[0])
        saved_at = time.monotonic()
        field(driver, "settings-save").click()
        arrived = eventually(lambda: olad_channels() == [10, 20, 30], 5.0, 0.005)
        took = time.monotonic() - saved_at
        check(arrived, "after the save olad at %s receives the card's values (%.0f ms from the "
              "click on Speichern)" % (NEW_TARGET, took * 1000))
        message = field(driver, "settings-message")
        check(eventually(lambda: message.text.startswith("Gespeichert")), "the page says it "
              "saved: " + message.text)
        with open(conf) as f:
            text = f.read()
        check(text == FILE_BEFORE.replace(
            "--type 1", "--type 1 --sacn 1 --sacn-to " + NEW_TARGET),
            "the file holds the new target, its comment, password and other options: %r" % text)
        mode = stat.S_IMODE(os.stat(conf).st_mode)
        folder = stat.S_IMODE(os.stat(os.path.dirname(conf)).st_mode)
        check(mode == 0o600 and folder == 0o700, "the file is 0600 in a 0700 folder: %o, %o" %
              (mode, folder))
        # Published at once, and again each second: the first says the new output's state
        # before its first frame.
        sending = "output sACN: %s:5568 (Unicast), Universum 1; sendet" % NEW_TARGET
        check(eventually(lambda: sending in kvtcard("status"), 3.0),
              "status shows the new output sending")
        status = kvtcard("status")
        check(card.poll() is None and int(status.split("frames: ")[1].split()[0]) > frames_before,
              "the same card stays plugged in and its frames go on")
        check(eventually(lambda: NEW_TARGET in field(driver, "outputs").text, 3.0),
              "the page's outputs show the new target: " + field(driver, "outputs").text)
        check("Netzausgang sACN, Ziel %s:5568" % NEW_TARGET in card_said() and
              "page: outputs restarted" in card_said(), "the card says its new output")
        if SHOTS:
            # The README's picture: a desktop's 1280x1024, the panel as the save left it.
            kvtcard("poke", "1120", "255", "200", "150", "100", "50", "0", "255", "128")
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 1280, "height": 1024, "deviceScaleFactor": 1,
                                    "mobile": False})
            driver.execute_script(
                "document.getElementById('settings').scrollIntoView({block: 'end'})")
            time.sleep(0.5)
            driver.save_screenshot(os.path.join(SHOTS, "card-page-settings.png"))
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": 360, "height": 740, "deviceScaleFactor": 2,
                                    "mobile": True})
            driver.get(url.split("?")[0])
            field(driver, "settings-open").click()
            eventually(lambda: field(driver, "sacnTo").get_attribute("value") == NEW_TARGET)
            driver.execute_script("document.getElementById('outputs-panel').scrollIntoView()")
            time.sleep(0.3)
            width = driver.execute_script("return document.documentElement.scrollWidth")
            check(width <= 360, "the panel fits the phone's screen: %d px" % width)
            driver.save_screenshot(os.path.join(SHOTS, "card-page-settings-phone.png"))
    finally:
        if driver is not None:
            driver.quit()
        stop(card)
        text = card_said()
        said.close()
        shutil.rmtree(root, ignore_errors=True)
    return verdict("the card said:\n" + text)


if __name__ == "__main__":
    sys.exit(main())
