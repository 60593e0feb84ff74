#!/usr/bin/env python3
"""The readout page in a real browser: headless Chromium through Selenium,
against the bridge it starts itself (so that it can restart it), the driver
under indiserver and the simulated unit with a scripted hand.

  readout_page.py BRIDGE INDI_PORT HAND_FIFO UNIT_PID POLL_MS WORK_DIR [SCREENSHOT_DIR]

The numbers are expected in the format of the environment's language: run
with LANG=de_DE.UTF-8 the browser is German and shows "12,34500".
"""
import http.client
import json
import os
import random
import re
import signal
import socket
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import read_png  # noqa: E402

HOST = "127.0.0.1"
PAGE_BUDGET = 50 * 1024
# Night: what a red-only screen may leak in green or blue (antialiasing of
# pure reds on black leaves none at all).
NIGHT_LEAK = 16

bridge_binary, indi_port, hand_fifo, unit_pid, poll_ms, work = sys.argv[1:7]
indi_port, unit_pid, poll_ms = int(indi_port), int(unit_pid), int(poll_ms)
shots = sys.argv[7] if len(sys.argv) > 7 else work
german = os.environ.get("LANG", "").startswith("de_DE")
language = "de-DE" if german else "en-US"


def fail(text):
    raise SystemExit("FAIL: " + text)


# What the page showed, told when a wait fails.
current_page = None


def wait_until(what, seconds, check):
    deadline = time.monotonic() + seconds
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > deadline:
            seen = ""
            if current_page is not None:
                seen = " (the page shows %r, status %r, setpoints %r)" % (
                    current_page.text("reading"), current_page.text("status"), current_page.setpoint_classes())
            fail("waited %g s for: %s%s" % (seconds, what, seen))
        time.sleep(0.05)


def shown(text):
    """A reading as the page must show it in this language."""
    return text.replace(".", ",") if german else text


def free_port(kind):
    """A port below the kernel's range for outgoing connections, free on every
    address as the bridge listens: a port the kernel handed out for a moment
    may be another connection's local port by the time the bridge binds it."""
    first_ephemeral = 32768
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as ports:
            first_ephemeral = int(ports.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    for _ in range(50):
        port = random.randint(20000, max(20001, first_ephemeral - 1))
        try:
            with socket.socket(socket.AF_INET6, kind) as s:
                s.bind(("::", port))
            return port
        except OSError:
            continue
    fail("no free port")


class Bridge:
    def __init__(self):
        self.port = free_port(socket.SOCK_STREAM)
        self.process = None

    def start(self, attempts=5):
        """A first start that loses its port to another program in the
        meantime tries another; a restart keeps the page's port."""
        for attempt in range(attempts):
            log = open(os.path.join(work, "bridge.log"), "a")
            self.process = subprocess.Popen(
                [bridge_binary, "--indi", "%s:%d" % (HOST, indi_port), "--port", str(self.port),
                 "--discovery-port", str(free_port(socket.SOCK_DGRAM))],
                stdout=log, stderr=subprocess.STDOUT)
            log.close()
            ended = []

            def listens():
                if self.process.poll() is not None:
                    ended.append(self.process.returncode)
                    return True
                try:
                    socket.create_connection((HOST, self.port), timeout=1).close()
                    return True
                except OSError:
                    return False
            wait_until("the bridge listening", 20, listens)
            if not ended:
                return
            self.process = None
            self.port = free_port(socket.SOCK_STREAM)
        fail("the bridge ended at start (status %s)" % ended[0])

    def stop(self):
        if self.process is None:
            return
        self.process.terminate()
        status = self.process.wait(timeout=30)
        self.process = None
        if status != 0:
            fail("the bridge ended with status %d on SIGTERM" % status)


def get(port, path):
    connection = http.client.HTTPConnection(HOST, port, timeout=10)
    connection.request("GET", path)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, dict((k.lower(), v) for k, v in response.getheaders()), body


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--window-size=360,640", "--force-device-scale-factor=1",
                     "--hide-scrollbars", "--disable-gpu", "--no-first-run", "--lang=" + language,
                     "--user-data-dir=" + os.path.join(work, "profile")]:
        options.add_argument(argument)
    if os.getuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(30)
    return driver


class Page:
    def __init__(self, driver, port):
        self.driver = driver
        self.url = "http://%s:%d/" % (HOST, port)

    def phone(self, width, height=640):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})

    def scheme(self, value):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": value}]})

    def load(self):
        self.driver.get(self.url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def text(self, element_id):
        return self.js("return document.getElementById(arguments[0]).textContent;", element_id)

    def live(self):
        return not self.js("return document.getElementById('readout').classList.contains('notlive');")

    def night(self):
        return self.js("return document.documentElement.classList.contains('night');")

    def setpoint_classes(self):
        return self.js("return Array.from(document.querySelectorAll('#setpoints li')).map(li => li.className);")

    def screenshot(self, name):
        data = self.driver.get_screenshot_as_png()
        with open(os.path.join(shots, name), "wb") as f:
            f.write(data)
        return data


hand = open(hand_fifo, "w")


def turn(value):
    hand.write("%s\n" % value)
    hand.flush()


def shows_reading(page, text):
    return page.text("reading") == shown(text) and page.live()


def check_reading_follows(page):
    turn("12.345")
    page.load()
    wait_until("the page showing 12.34500", 30, lambda: shows_reading(page, "12.34500"))
    if page.text("status") != "Live":
        fail("status %r with a live reading" % page.text("status"))
    if page.js("return navigator.language;") != language:
        fail("the browser's language is %r, not %s" % (page.js("return navigator.language;"), language))
    # The unit answers with three decimals.
    for value in ["12.35", "12.347", "-0.5", "12.345"]:
        turn(value)
        expected = "%.5f" % float(value)
        wait_until("the page following the unit to " + expected, 30, lambda: shows_reading(page, expected))
    steps = page.text("steps")
    if not steps.isdigit():
        fail("steps shown as %r" % steps)


def check_setpoints(page):
    # Set by the shell: 12.345 "Camera", 12.346 "Filter", 12.5 and 0 without notes.
    cases = [("12.345", ["on", "near", "away", "away"]),
             ("12.346", ["near", "on", "away", "away"]),
             ("12.349", ["away", "away", "away", "away"]),
             ("12.5", ["away", "away", "on", "away"]),
             ("12.345", ["on", "near", "away", "away"])]
    for position, expected in cases:
        turn(position)
        wait_until("setpoint colours %s at %s" % (expected, position), 30,
                   lambda: page.setpoint_classes() == expected and shows_reading(page, "%.5f" % float(position)))
    notes = page.js("return Array.from(document.querySelectorAll('#setpoints .note')).map(n => n.textContent);")
    if notes[:2] != ["Camera", "Filter"]:
        fail("notes shown as %r" % notes)
    values = page.js("return Array.from(document.querySelectorAll('#setpoints .value')).map(n => n.textContent);")
    if values != [shown("12.34500"), shown("12.34600"), shown("12.50000"), shown("0.00000")]:
        fail("setpoints shown as %r" % values)
    colours = page.js("""return Array.from(document.querySelectorAll('#setpoints li'))
        .map(li => getComputedStyle(li).backgroundColor);""")
    if colours[0] != "rgb(0, 255, 0)" or colours[1] != "rgb(255, 255, 0)" or colours[2] not in ("rgb(255, 255, 255)", "rgba(0, 0, 0, 0)"):
        fail("setpoint colours by day %r" % colours)


LAYOUT = """
const width = window.innerWidth;
const readingElement = document.getElementById('reading');
const reading = readingElement.getBoundingClientRect();
let smallest = 1000;
for (const element of document.querySelectorAll('body *')) {
  if (element.offsetParent === null && getComputedStyle(element).position !== 'fixed') continue;
  const own = Array.from(element.childNodes).some(n => n.nodeType === 3 && n.textContent.trim() !== '');
  if (own) smallest = Math.min(smallest, parseFloat(getComputedStyle(element).fontSize));
}
const button = document.getElementById('mode').getBoundingClientRect();
return {width: width, scrollWidth: document.documentElement.scrollWidth,
        readingSize: parseFloat(getComputedStyle(readingElement).fontSize),
        readingCut: readingElement.scrollWidth > readingElement.clientWidth, smallest: smallest,
        buttonHeight: button.height, buttonWidth: button.width};
"""


def check_layout(page, width):
    page.phone(width)
    page.load()
    wait_until("the reading at %d px" % width, 30, lambda: shows_reading(page, "12.34500"))
    layout = page.js(LAYOUT)
    if layout["scrollWidth"] > layout["width"]:
        fail("sideways scrolling at %d px: %r" % (width, layout))
    if layout["readingSize"] < layout["width"] / 5 or layout["readingCut"]:
        fail("the reading is smaller than a fifth of the width, or cut, at %d px: %r" % (width, layout))
    if layout["smallest"] < 16:
        fail("text smaller than the phone's default at %d px: %r" % (width, layout))
    if layout["buttonHeight"] < 48:
        fail("the mode button is a small touch target at %d px: %r" % (width, layout))
    # The widest reading the unit gives is made to fit, not cut or scrolled.
    turn("-888.888")
    wait_until("a long reading at %d px" % width, 30, lambda: shows_reading(page, "-888.88800"))
    layout = page.js(LAYOUT)
    if layout["scrollWidth"] > layout["width"] or layout["readingCut"]:
        fail("a long reading does not fit at %d px: %r" % (width, layout))
    turn("12.345")
    wait_until("the reading back at %d px" % width, 30, lambda: shows_reading(page, "12.34500"))


CONTRAST = """
function rgb(text) { const m = text.match(/[\\d.]+/g).map(Number); return m; }
function lum(c) {
  const f = v => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
}
function background(element) {
  for (let e = element; e; e = e.parentElement) {
    const c = rgb(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] > 0) return c;
  }
  return [255, 255, 255];
}
let worst = 100, where = '';
for (const element of document.querySelectorAll('body *')) {
  if (element.offsetParent === null) continue;
  const own = Array.from(element.childNodes).some(n => n.nodeType === 3 && n.textContent.trim() !== '');
  if (!own) continue;
  const a = lum(rgb(getComputedStyle(element).color)), b = lum(background(element));
  const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  if (ratio < worst) { worst = ratio; where = element.id || element.className || element.tagName; }
}
return [worst, where];
"""


def check_night_pixels(page, name):
    width, height, rows = read_png(page.screenshot(name))
    worst = 0
    for row in rows:
        for i in range(0, len(row), 3):
            worst = max(worst, row[i + 1], row[i + 2])
    if worst > NIGHT_LEAK:
        fail("%s: a pixel with green or blue at %d (at most %d in night mode)" % (name, worst, NIGHT_LEAK))
    worst_ratio, where = page.js(CONTRAST)
    if worst_ratio < 4.5:
        fail("%s: text at %.2f:1 against its background (%s)" % (name, worst_ratio, where))


def check_night(page):
    page.phone(360)
    page.scheme("light")
    page.load()
    wait_until("the reading by day", 30, lambda: shows_reading(page, "12.34500"))
    if page.night():
        fail("night mode on a light phone that never asked for it")
    page.screenshot("readout-day.png")
    page.driver.find_element(By.ID, "mode").click()
    wait_until("night mode after the control", 10, page.night)
    check_night_pixels(page, "readout-night.png")
    page.load()
    wait_until("the reading after a reload", 30, lambda: shows_reading(page, "12.34500"))
    if not page.night():
        fail("night mode forgotten on reload")
    page.driver.find_element(By.ID, "mode").click()
    wait_until("day mode after the control", 10, lambda: not page.night())
    # A phone in its dark scheme, on a first visit, starts in night mode.
    page.js("localStorage.clear();")
    page.scheme("dark")
    page.load()
    if not page.night():
        fail("a phone asking for a dark scheme does not start in night mode")
    page.scheme("light")
    page.load()
    if page.night():
        fail("a phone asking for a light scheme starts in night mode")


def check_not_live(page):
    page.load()
    wait_until("the reading before the silence", 30, lambda: shows_reading(page, "12.34500"))
    page.driver.find_element(By.ID, "mode").click()
    wait_until("night mode", 10, page.night)
    os.kill(unit_pid, signal.SIGUSR1)
    silent = time.monotonic()
    wait_until("the page not live after the unit fell silent", 30, lambda: not page.live())
    took = time.monotonic() - silent
    # The driver says so three poll periods after the last answer, which came
    # before the signal; its word reaches the page within 300 ms.
    if took > 3 * poll_ms / 1000 + 0.5:
        fail("not live %.2f s after the unit fell silent: more than three poll periods and the way to the page"
             % took)
    wait_until("the age of the last reading growing", 10,
               lambda: re.search(r"Last reading [1-9][0-9]* s ago", page.text("status")))
    check_night_pixels(page, "readout-night-not-live.png")
    os.kill(unit_pid, signal.SIGUSR2)
    wait_until("the page live again", 30, page.live)
    page.driver.find_element(By.ID, "mode").click()
    wait_until("day mode", 10, lambda: not page.night())


def check_bridge_restart(page, bridge):
    page.load()
    wait_until("the reading before the restart", 30, lambda: shows_reading(page, "12.34500"))
    bridge.stop()
    wait_until("the page not live without the bridge", 30,
               lambda: not page.live() and "bridge" in page.text("status"))
    page.screenshot("readout-bridge-lost.png")
    bridge.start(attempts=1)
    wait_until("the page live again by itself", 60, lambda: shows_reading(page, "12.34500"))


def check_weight_and_policy(page, port):
    total = 0
    for path in ["/", "/readout.js", "/readout.css"]:
        status, headers, body = get(port, path)
        if status != 200:
            fail("GET %s: %d" % (path, status))
        policy = headers.get("content-security-policy", "")
        for part in ["default-src 'none'", "script-src 'self'", "style-src 'self'", "frame-ancestors 'none'"]:
            if part not in policy:
                fail("GET %s: the policy %r lacks %s" % (path, policy, part))
        total += len(body)
    if total > PAGE_BUDGET:
        fail("the page weighs %d bytes, more than %d" % (total, PAGE_BUDGET))
    html = get(port, "/")[2].decode()
    if "<style" in html or " style=" in html or "<script>" in html or "http://" in html or "https://" in html:
        fail("inline script or style, or an outside address, in the page")
    # Only its own files and the stream: nothing from elsewhere, no writes.
    entries = page.js("return performance.getEntriesByType('resource').map(e => e.name);")
    origin = "http://%s:%d/" % (HOST, port)
    for name in entries:
        if not name.startswith(origin):
            fail("the page loaded %s" % name)
    problems = [entry["message"] for entry in page.driver.get_log("browser")
                if "Content Security Policy" in entry["message"] or "Uncaught" in entry["message"]]
    if problems:
        fail("the browser reported: %r" % problems)
    print("page weight %d bytes" % total)


def indi_has(name):
    result = subprocess.run(["indi_getprop", "-h", HOST, "-p", str(indi_port), "-t", "3", "-1",
                             "ZelmarFocus.%s._STATE" % name], capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.strip() != ""


def check_guided_move(page):
    if not indi_has("FOCUS_TARGET"):
        print("note: this driver has no guided moves (FOCUS_TARGET): their display is not checked")
        return
    page.load()
    wait_until("the reading before the move", 30, lambda: shows_reading(page, "12.34500"))
    subprocess.run(["indi_setprop", "-h", HOST, "-p", str(indi_port), "-t", "3",
                    "ZelmarFocus.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION=1239500"], check=True)
    wait_until("the target on the page", 30,
               lambda: page.js("return !document.getElementById('move').hidden;") and
               shown("12.39500") in page.text("turn") and shown("0.05000") in page.text("left"))
    if page.text("arrow") != "↑" or "out" not in page.text("turn"):
        fail("the move out shown as %r %r" % (page.text("arrow"), page.text("turn")))
    page.screenshot("readout-move.png")
    turn("12.395")
    # The driver waits two readings and a second for the reading to settle.
    wait_until("hold still on the page", 30, lambda: page.text("stage") == "Hold still")
    wait_until("done on the page", 60, lambda: page.text("stage") == "Done")
    if page.text("arrow") != "✓":
        fail("done shown with %r" % page.text("arrow"))
    turn("12.345")
    wait_until("the reading after the move", 30, lambda: shows_reading(page, "12.34500"))


def main():
    global current_page
    bridge = Bridge()
    driver = None
    try:
        bridge.start()
        driver = browser()
        page = Page(driver, bridge.port)
        current_page = page
        page.phone(360)
        page.scheme("light")
        check_reading_follows(page)
        check_setpoints(page)
        check_layout(page, 360)
        check_layout(page, 320)
        page.phone(360)
        check_night(page)
        check_not_live(page)
        check_guided_move(page)
        check_weight_and_policy(page, bridge.port)
        check_bridge_restart(page, bridge)
    finally:
        if driver is not None:
            driver.quit()
        bridge.stop()
    print("PASS")


main()
