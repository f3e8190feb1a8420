#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The card's page in a real browser (headless chromium through selenium), with a card and the
real Tolva6p on a private Xvfb display worked with xdotool: the desk's fader shows on the page,
the page's changes reach the card (read back with kvtcard peek and status), the page without its
token is refused, a page of another local web server cannot write the card, and the page works
in a phone's 360x740 window.

Usage: page_in_browser.py BIN_DIR [SCREENSHOT_DIR]
"""
import base64
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from private_display import Xvfb, answer, check, eventually, stop, verdict
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

BIN = os.path.abspath(sys.argv[1])
SHOTS = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
KVTCARD = os.path.join(BIN, "kvtcard")
LOADED_TITLE = "KVT DMX-512 PC-Karte:  40 Bytes geladen"
DESK_CAPTION = "K40B-LC KVT Internet Karte als Demo-Lichtsteuerpult mit Patching"


class Session:
    def __init__(self, xvfb):
        self.root = tempfile.mkdtemp(prefix="kvtcard-page-")
        self.env = dict(os.environ)
        self.env.pop("KVTDMX32_HARDWARE", None)  # never real ports
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.update(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb", QT_FONT_DPI="96")
        self.env.setdefault("KVTCARD_BUS", "page-in-browser-%d" % os.getpid())
        runtime = os.path.join(self.root, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.card_err = open(os.path.join(self.root, "card.txt"), "w+")

    def run(self, *args):
        return subprocess.run(args, capture_output=True, text=True, env=self.env)

    def kvtcard(self, *args):
        return self.run(KVTCARD, *args)

    def peek(self, address, count=1):
        return self.kvtcard("peek", "--base", "0x100", str(address), str(count)).stdout.strip()

    def status(self):
        return self.kvtcard("status", "--base", "0x100").stdout

    def card_said(self):
        self.card_err.seek(0)
        return self.card_err.read()

    def plug_card(self, *options):
        card = subprocess.Popen([KVTCARD, "run", "--headless", "--base", "0x100", *options],
                                env=self.env, stdout=subprocess.DEVNULL, stderr=self.card_err)
        eventually(lambda: "the card's page:" in self.card_said() or card.poll() is not None, 5.0)
        if "the card's page:" not in self.card_said():
            raise RuntimeError("kvtcard served no page: " + self.card_said())
        return card

    def start_desk(self):
        directory = os.path.join(self.root, "desk")
        os.makedirs(directory)
        shutil.copy2(os.path.join(BIN, "Tolva6p"), directory)
        shutil.copy2(os.path.join(BIN, "libKVTDMX32.so"), directory)
        with open(os.path.join(directory, "KVTDMX12.BIN"), "wb") as image:
            image.write(bytes([0x12]) * 40)
        with open(os.path.join(directory, "KVTDMX16.BIN"), "wb") as image:
            image.write(bytes([0x16]) * 7)
        return subprocess.Popen([os.path.join(directory, "Tolva6p")], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xdotool(self, *args):
        return self.run("xdotool", *args).stdout

    def wait_window(self, name, limit=20.0):
        found = []
        eventually(lambda: found.extend(
            self.xdotool("search", "--onlyvisible", "--name", "^%s$" % name).split()) or found,
            limit)
        return found[0] if found else None

    def close(self):
        self.card_err.close()
        shutil.rmtree(self.root, ignore_errors=True)


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--disable-gpu")
    options.add_argument("--window-size=1280,800")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def cell_text(driver, channel):
    return driver.execute_script(
        "const c = document.querySelector('.cell[data-channel=\"%d\"] .v');"
        "return c ? c.textContent : null;" % channel)


def shows(driver, channel, value, limit=3.0):
    return eventually(lambda: cell_text(driver, channel) == str(value), limit)


def status_of(url, headers=None, data=None, method="GET"):
    request = urllib.request.Request(url, data=data, headers=headers or {}, method=method)
    try:
        with urllib.request.urlopen(request, timeout=5) as answer_:
            return answer_.status, answer_.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def another_site(page_origin):
    """A local web server of another origin whose page tries to write the card through the
    browser: a JSON fetch with the browser's cookies, a form post, a WebSocket."""
    page = """<!DOCTYPE html><meta charset="utf-8"><title>andere Seite</title>
<form id="f" method="POST" action="%(o)s/api/blackout" enctype="text/plain">
<input name='{"a":"' value='"}'></form>
<script>
const o = "%(o)s";
document.title = "started";
fetch(o + "/api/slots", {method: "PUT", credentials: "include",
  headers: {"Content-Type": "application/json"}, body: '{"channel":300,"value":99}'})
  .catch(() => {});
fetch(o + "/api/slots", {method: "POST", mode: "no-cors", credentials: "include",
  headers: {"Content-Type": "text/plain"}, body: '{"channel":301,"value":99}'}).catch(() => {});
const ws = new WebSocket(o.replace("http", "ws") + "/ws");
ws.onopen = () => { document.title = "socket open"; };
ws.onclose = () => { document.title = "socket refused"; };
setTimeout(() => document.getElementById("f").submit(), 1500);
</script>""" % {"o": page_origin}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = page.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def with_desk(s, driver, origin):
    """The desk's fader on the page, the page's changes in the card."""
    desk = s.start_desk()
    try:
        box = s.wait_window(LOADED_TITLE)
        if not check(box is not None, "the desk starts and loads its firmware"):
            return
        answer(box, s.env)
        window = s.wait_window(DESK_CAPTION)
        if not check(window is not None, "the desk's window shows"):
            return
        check(eventually(lambda: "KVTDMX" in driver.find_element(By.ID, "firmware").text or
                         "40 Bytes" in driver.find_element(By.ID, "firmware").text),
              "the page shows the firmware bytes the desk loaded: " +
              driver.find_element(By.ID, "firmware").text)
        s.xdotool("windowfocus", "--sync", window)
        for _ in range(5):
            s.xdotool("key", "Prior")  # the focus starts on fader 1
        check(shows(driver, 1, 127), "fader 1 at 50 % on the desk shows 127 in slot 1 of the page")
        check(eventually(lambda: driver.find_element(By.ID, "running").text == "läuft"),
              "the page shows output running while the desk ticks")

        # A channel the desk does not drive: a tap gives the fader, a value goes to the card.
        driver.find_element(By.CSS_SELECTOR, '.cell[data-channel="100"]').click()
        check(driver.find_element(By.ID, "fader").is_displayed(), "a tap on a cell gives a fader")
        field = driver.find_element(By.ID, "fader-value")
        field.clear()
        field.send_keys("200\n")
        check(eventually(lambda: s.peek(1123) == "200"), "a value set on the page is read back "
              "by kvtcard peek")
        check("page: channel 100 set to 200" in s.card_said(), "the card says the page's change")
        driver.find_element(By.ID, "fader-close").click()

        driver.find_element(By.ID, "blackout").click()
        check(eventually(lambda: s.peek(1123) == "0"), "blackout reaches the card")
        # The desk's next tick overwrites the channels it drives, and the page shows that.
        check(shows(driver, 1, 127), "the desk's next tick puts channel 1 back, shown on the page")

        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "F6")  # the desk stops sending
        check(eventually(lambda: "output: stopped" in s.status()), "the desk's DMX Stop stops")
        check(eventually(lambda: driver.find_element(By.ID, "running").text == "gestoppt"),
              "the page shows output stopped")
        driver.find_element(By.ID, "start").click()
        check(eventually(lambda: "output: running" in s.status()), "Start on the page starts "
              "the card's output")
        driver.find_element(By.ID, "stop").click()
        check(eventually(lambda: "output: stopped" in s.status()), "Stop on the page stops it")
        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "ctrl+F4")
        eventually(lambda: desk.poll() is not None, 5.0)
    finally:
        stop(desk)


def keyboard(s, driver):
    """On a desktop: pick with the arrow keys, widen with Shift, type a value and Enter."""
    driver.find_element(By.CSS_SELECTOR, '.cell[data-channel="20"]').click()
    driver.find_element(By.ID, "fader-close").click()
    right, shift = "\ue014", "\ue008"
    webdriver.ActionChains(driver).send_keys(right).key_down(shift).send_keys(right, right) \
        .key_up(shift).send_keys("64\n").perform()
    check(eventually(lambda: s.peek(1043, 4) == "0 64 64 64"),
          "arrow keys, Shift+arrows and digits with Enter set channels 21..23: " +
          s.peek(1043, 4))


def no_token(s, url, driver):
    base = url.split("?")[0]
    code, body = status_of(base)
    check(code == 403 and "kvtcard open" in body, "the page without its token: 403 that says "
          "how to open it")
    code, body = status_of(base + "api/state")
    check(code == 403 and "error" in json.loads(body), "the API without its token: 403 in JSON")
    driver.delete_all_cookies()
    driver.get(base)
    check("Kein Zugang" in driver.page_source, "a browser without the cookie is shown the 403 page")


def other_origin(s, driver, url):
    before = s.peek(1024 + 299, 2)
    running = "output: running" in s.status()
    site = another_site(url.split("/?")[0])
    try:
        driver.get("http://127.0.0.1:%d/" % site.server_address[1])
        time.sleep(1.0)
        title = driver.title  # before its form leaves the page
        time.sleep(1.5)
    finally:
        site.shutdown()
    check(s.peek(1024 + 299, 2) == before and s.peek(1123) == "0" and
          ("output: running" in s.status()) == running,
          "a page of another local web server cannot write the card (%s)" % title)
    check(title == "socket refused", "its WebSocket is refused: " + title)


def phone(s, driver, url):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
    driver.get(url)
    check(shows(driver, 100, 0), "the page loads in a 360x740 window")
    width = driver.execute_script("return document.documentElement.scrollWidth")
    check(width <= 360, "nothing wider than the phone's screen: %d px" % width)
    cell = driver.execute_script(
        "const r = document.querySelector('.cell[data-channel=\"1\"]').getBoundingClientRect();"
        "return [r.width, r.height];")
    check(cell[0] >= 30 and cell[1] >= 30, "a channel cell is large enough to tap: %r" % cell)
    driver.find_element(By.CSS_SELECTOR, '.cell[data-channel="7"]').click()
    fader = driver.execute_script(
        "const r = document.getElementById('fader').getBoundingClientRect();"
        "return [r.left, r.right, r.bottom];")
    check(fader[0] >= 0 and fader[1] <= 360 and fader[2] <= 740, "its fader fits the screen")
    driver.find_element(By.CSS_SELECTOR, '#fader button[data-value="255"]').click()
    check(eventually(lambda: s.peek(1030) == "255"), "Voll on the phone's fader sets channel 7")
    if SHOTS:
        driver.find_element(By.ID, "fader-close").click()
        s.kvtcard("poke", "--base", "0x100", "1024", "255", "200", "150", "100", "50", "0", "255")
        time.sleep(0.5)
        driver.save_screenshot(os.path.join(SHOTS, "card-page-phone.png"))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def plugged_again(s, driver, card, url):
    """A card plugged in again at the page's address has a new token: the open page says how to
    get in again instead of trying for ever."""
    driver.get(url)
    shows(driver, 1, cell_text(driver, 1))
    port = url.split("/?")[0].rsplit(":", 1)[1]
    stop(card)
    s.card_err.seek(0)
    s.card_err.truncate(0)
    card = s.plug_card("--web", "127.0.0.1:" + port)
    text = []
    check(eventually(lambda: text.append(driver.find_element(By.ID, "connection").text) or
                     "Kein Zugang mehr" in text[-1], 10.0),
          "the page of a card plugged in again says how to open it again: %r" % text[-1:])
    return card


def page_thread_wakeups(card):
    """The voluntary context switches of the card's page thread so far: its wake-ups."""
    for task in os.listdir("/proc/%d/task" % card.pid):
        with open("/proc/%d/task/%s/comm" % (card.pid, task)) as comm:
            if comm.read().strip() != "kvtcard-page":
                continue
        with open("/proc/%d/task/%s/status" % (card.pid, task)) as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    return None


def quiet_without_browser(card, when):
    before = page_thread_wakeups(card)
    time.sleep(1.5)
    after = page_thread_wakeups(card)
    check(before is not None and before == after,
          "%s the page's thread does not wake (%s, then %s)" % (when, before, after))


def network_page_needs_password(s):
    """Off the loopback address without a usable password the card runs, without its page; with
    one from its configuration file the page asks for it, and open --print gives the address."""
    config = os.path.join(s.root, "config")
    os.makedirs(os.path.join(config, "kvtcard"))
    s.env["XDG_CONFIG_HOME"] = config
    conf = os.path.join(config, "kvtcard", "0x120.conf")
    for mode, reason in ((None, "needs a password"), (0o644, "may be read by others"),
                         (0o600, "with its password")):
        if mode is not None:
            with open(conf, "w") as f:
                f.write("KVTCARD_WEB_PASSWORD=geheim\n")
            os.chmod(conf, mode)
        err = tempfile.TemporaryFile("w+", dir=s.root)
        card = subprocess.Popen([KVTCARD, "run", "--headless", "--base", "0x120", "--web",
                                 "0.0.0.0:8288"], env=s.env, stderr=err)
        try:
            def said():
                err.seek(0)
                return err.read()
            if mode != 0o600:
                check(eventually(lambda: "runs without its page" in said(), 5.0) and
                      reason in said() and card.poll() is None,
                      "a page on the network without a usable password: the card runs without "
                      "it (%s)" % reason)
                check(s.kvtcard("open", "--base", "0x120", "--print").returncode == 1 and
                      "page:" not in s.kvtcard("status", "--base", "0x120").stdout,
                      "and open and status know of no page")
                continue
            eventually(lambda: "the card's page:" in said(), 5.0)
            line = [x for x in said().splitlines() if "the card's page:" in x]
            check(line and reason in line[0], "with a private password file the page is on the "
                  "network: %s" % line)
            url = s.kvtcard("open", "--base", "0x120", "--print").stdout.strip()
            page, token = url.split("?token=")
            basic = "Basic " + base64.b64encode(b"kvt:geheim").decode()
            asked = [status_of(page + "api/slots/1", {"X-Kvtcard-Token": token, **extra})[0]
                     for extra in ({}, {"Authorization": "Basic a3Z0OmZhbHNjaA=="},
                                   {"Authorization": basic})]
            check(asked == [401, 401, 200], "at %s the page answers 401 without its password, "
                  "401 with a wrong one, 200 with it: %r" % (page, asked))
        finally:
            stop(card)


def main():
    xvfb = Xvfb()
    s = Session(xvfb)
    card = None
    driver = None
    try:
        card = s.plug_card()
        url = s.kvtcard("open", "--base", "0x100", "--print").stdout.strip()
        if not check("?token=" in url, "kvtcard open --print gives the address with the token"):
            return 1
        check(url.split("?")[0] in s.status(), "status shows the page's address without token")
        quiet_without_browser(card, "with no browser")
        network_page_needs_password(s)
        driver = browser()
        driver.get(url)
        check(eventually(lambda: driver.current_url == url.split("?")[0]),
              "the token leaves the address bar: " + driver.current_url)
        # "kvtcard-<bus>-0x100": cookies are per host, so each card's has a name of its own.
        cookie = [c for c in driver.get_cookies()
                  if c["name"].startswith("kvtcard-") and c["name"].endswith("0x100")]
        check(cookie and cookie[0]["httpOnly"] and cookie[0].get("sameSite") == "Strict",
              "the token became an HttpOnly, SameSite=Strict cookie")
        check(eventually(lambda: driver.find_element(By.ID, "base").text == "0x100"),
              "the page shows the card")
        with_desk(s, driver, url)
        keyboard(s, driver)
        if SHOTS:
            s.kvtcard("poke", "--base", "0x100", "1024", "255", "200", "150", "100", "50", "0",
                      "255")
            time.sleep(0.5)
            driver.save_screenshot(os.path.join(SHOTS, "card-page-desktop.png"))
        phone(s, driver, url)
        other_origin(s, driver, url)
        no_token(s, url, driver)
        check(card.poll() is None and "output:" in s.status(), "the card runs on after it all")
        card = plugged_again(s, driver, card, url)
        driver.quit()
        driver = None
        quiet_without_browser(card, "once the browser has gone")
    finally:
        if driver is not None:
            driver.quit()
        if card is not None:
            stop(card)
        said = s.card_said()
        s.close()
        xvfb.close()
    return verdict("the card said:\n" + said)


if __name__ == "__main__":
    sys.exit(main())
