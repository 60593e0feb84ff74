"""A recording INDI client for the driver's tests, on Python's standard library.

It sees the server's stream as KStars does: every definition, change, deletion
and message, in order, and it acts as KStars does: a vector is sent whole, with
the values the client kept from the property's definition for every element it
does not change. The XML comes through the standard library's pull parser.

The Setup class starts what a test needs: the simulated unit on a pty, a
private indiserver with the driver, a fresh $HOME for INDI's configuration.
"""

import codecs
import os
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape, quoteattr

DEVICE = "ZelmarFocus"
MOVE_REFUSED = "ZelmarFocus only reads the position: turn the focuser by hand"
# nobody: a user without privileges that every Debian system has.
NORMAL_USER_ID = 65534


class Failure(Exception):
    pass


def fail(text):
    raise Failure(text)


class Property:
    def __init__(self, element):
        kind = element.tag[3:]  # defNumberVector -> NumberVector
        self.kind = kind.replace("Vector", "")
        self.name = element.get("name")
        self.label = element.get("label") or self.name
        self.group = element.get("group")
        self.perm = element.get("perm")
        self.state = element.get("state")
        self.rule = element.get("rule")
        self.elements = {}
        self.labels = {}
        self.limits = {}
        for child in element:
            name = child.get("name")
            self.elements[name] = (child.text or "").strip()
            self.labels[name] = child.get("label") or name
            if self.kind == "Number":
                self.limits[name] = (child.get("min"), child.get("max"))
        # What KStars' panel keeps in its "set" column: the definition's values.
        self.defined = dict(self.elements)

    def value(self, element):
        return self.elements[element]

    def number(self, element):
        return float(self.elements[element])


class Client:
    """One connection to the server, recording everything it sends."""

    def __init__(self, port=None, timeout=30, sock=None):
        self.events = []  # (kind, property name or None, state or text)
        self.properties = {}
        self.deleted = []
        self.messages = []
        self.lock = threading.Condition()
        self.socket = sock or socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.socket.settimeout(None)
        self.closed = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.send('<getProperties version="1.7"/>')

    def close(self):
        self.closed = True
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        self.reader.join(10)

    def send(self, text):
        self.socket.sendall(text.encode("utf-8") + b"\n")

    def _read(self):
        parser = ElementTree.XMLPullParser(events=("end",))
        parser.feed("<stream>")
        decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        depth_tags = {"defNumberVector", "defTextVector", "defSwitchVector", "defLightVector",
                      "defBLOBVector", "setNumberVector", "setTextVector", "setSwitchVector",
                      "setLightVector", "setBLOBVector", "delProperty", "message"}
        while True:
            try:
                data = self.socket.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            # A driver run without indiserver starts its stream with an XML declaration.
            parser.feed(re.sub(r"<\?xml[^>]*\?>", "", decoder.decode(data)))
            for _, element in parser.read_events():
                if element.tag in depth_tags:
                    self._take(element)
                    element.clear()
        with self.lock:
            self.closed = True
            self.lock.notify_all()

    def _take(self, element):
        tag = element.tag
        with self.lock:
            if element.get("device") not in (None, DEVICE):
                self.events.append(("other", element.get("device"), tag, element.get("name")))
            elif tag.startswith("def"):
                prop = Property(element)
                self.properties[prop.name] = prop
                self.events.append(("def", prop.name, prop.state))
            elif tag.startswith("set"):
                prop = self.properties.get(element.get("name"))
                if prop is not None:
                    for child in element:
                        if child.get("name") in prop.elements:
                            prop.elements[child.get("name")] = (child.text or "").strip()
                    if element.get("state"):
                        prop.state = element.get("state")
                    values = {c.get("name"): (c.text or "").strip() for c in element}
                    self.events.append(("set", prop.name, element.get("state"), values))
            elif tag == "delProperty":
                name = element.get("name")
                self.events.append(("del", name, None))
                if name is None:
                    self.properties.clear()
                else:
                    self.properties.pop(name, None)
                self.deleted.append(name)
            if element.get("message") and element.get("device") in (None, DEVICE):
                self.messages.append(element.get("message"))
                self.events.append(("message", element.get("name"), element.get("message")))
            self.lock.notify_all()

    # Waiting, always on a condition with a deadline.
    def wait_until(self, what, predicate, seconds=20):
        deadline = time.monotonic() + seconds
        with self.lock:
            while True:
                try:
                    if predicate():
                        return
                except (KeyError, ValueError):
                    pass
                left = deadline - time.monotonic()
                if left <= 0:
                    fail("waited %d s for: %s" % (seconds, what))
                self.lock.wait(min(left, 0.5))

    def has(self, name):
        return name in self.properties

    def prop(self, name):
        with self.lock:
            if name not in self.properties:
                fail("no property %s" % name)
            return self.properties[name]

    def count_messages(self, part):
        with self.lock:
            return sum(1 for m in self.messages if part in m)

    def mark(self):
        """The position in the record from which the next checks look."""
        with self.lock:
            return len(self.events)

    def events_since(self, mark):
        with self.lock:
            return list(self.events[mark:])

    def messages_since(self, mark, part=""):
        return [e[2] for e in self.events_since(mark) if e[0] == "message" and part in e[2]]

    def sync(self):
        """Returns once the driver has handled everything sent before: a
        getProperties of one property is answered after them."""
        before = self.mark()
        self.send('<getProperties version="1.7" device="%s" name="DRIVER_INFO"/>' % DEVICE)
        self.wait_until("the driver's answer", lambda: any(
            e[0] == "def" and e[1] == "DRIVER_INFO" for e in self.events[before:]))

    # Sending as KStars does: the whole vector, the definition's values for the rest.
    def _vector(self, kind, name, changes, stale):
        prop = self.prop(name)
        values = dict(prop.defined if stale else prop.elements)
        values.update(changes)
        body = "".join('<one%s name=%s>%s</one%s>' % (kind, quoteattr(k), escape(str(v)), kind)
                       for k, v in values.items())
        self.send('<new%sVector device="%s" name=%s>%s</new%sVector>' % (kind, DEVICE, quoteattr(name), body, kind))

    def set_number(self, name, changes, stale=True):
        self._vector("Number", name, changes, stale)

    def set_text(self, name, changes, stale=True):
        self._vector("Text", name, changes, stale)

    def set_switch(self, name, changes, stale=True):
        self._vector("Switch", name, changes, stale)

    def send_raw(self, kind, name, values):
        """A vector of a property the driver may not offer, as a client with
        an old definition would send it."""
        body = "".join('<one%s name=%s>%s</one%s>' % (kind, quoteattr(k), escape(str(v)), kind)
                       for k, v in values.items())
        self.send('<new%sVector device="%s" name=%s>%s</new%sVector>' % (kind, DEVICE, quoteattr(name), body, kind))


def free_port():
    for _ in range(20):
        port = random.randint(20000, 60000)
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) != 0:
                return port
    fail("no free port")


class Setup:
    """The simulated unit, indiserver with the driver, a fresh $HOME."""

    def __init__(self, bin_dir):
        self.bin_dir = os.path.abspath(bin_dir)
        self.work = tempfile.mkdtemp()
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.env = dict(os.environ)
        self.env["HOME"] = self.home
        self.env["PATH"] = self.bin_dir + os.pathsep + self.env.get("PATH", "")
        self.unit = None
        self.server = None
        self.port = None
        self.link = os.path.join(self.work, "unit")
        self.clients = []
        self.server_log = os.path.join(self.work, "server.log")
        self.run_as = []  # what starts the unit and the server as another user

    def as_normal_user(self):
        """The unit and the server run as a user other than root from here on,
        as users run them: root passes what holds a line for one program
        alone, so a test run by root would not see that hold outlive its owner."""
        if os.geteuid() != 0:
            return
        uid = gid = NORMAL_USER_ID
        for folder in (self.work, self.home):
            os.chown(folder, uid, gid)
        os.chmod(self.work, 0o755)
        self.run_as = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups"]
        # A checkout under a private folder (root's home) is out of that
        # user's reach: the driver and the unit then run from copies it can reach.
        driver = shutil.which("indi_zelmarfocus", path=self.env["PATH"])
        if subprocess.call([*self.run_as, "test", "-x", driver]) != 0:
            copies = os.path.join(self.work, "bin")
            os.makedirs(copies, exist_ok=True)
            for program in ("indi_zelmarfocus", "focuser-sim"):
                shutil.copy2(shutil.which(program, path=self.env["PATH"]), copies)
            os.chmod(copies, 0o755)
            self.env["PATH"] = copies + os.pathsep + self.env["PATH"]

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        for client in self.clients:
            client.close()
        self.stop_unit()
        self.stop_server()
        report = ""
        if os.path.exists(self.server_log):
            with open(self.server_log, errors="replace") as log:
                report = log.read()
        shutil.rmtree(self.work, ignore_errors=True)
        if kind is None and ("Sanitizer" in report or "runtime error:" in report):
            print(report[-4000:])
            fail("a sanitizer reported in the driver")
        if kind is not None:
            print("--- indiserver log")
            print("\n".join(report.splitlines()[-40:]))
        return False

    @property
    def config_dir(self):
        return os.path.join(self.home, ".indi")

    def start_unit(self, *args, hand=False):
        """hand: the unit takes its positions from turn_to(), as from a hand on the knob."""
        if os.path.lexists(self.link):
            os.unlink(self.link)
        self.unit = subprocess.Popen([*self.run_as, "focuser-sim", "--link", self.link, *args,
                                      *(["--hand"] if hand else [])], env=self.env,
                                     stdin=subprocess.PIPE if hand else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.link):
            if time.monotonic() > deadline:
                fail("the simulated unit made no line")
            time.sleep(0.05)

    def stop_unit(self):
        """As an adapter pulled: the device and its link vanish together (a
        link left behind could lead to another program's pseudo-terminal)."""
        if self.unit is not None:
            self.unit.kill()
            self.unit.wait()
            for pipe in (self.unit.stdin, self.unit.stdout):
                if pipe is not None:
                    pipe.close()
            self.unit = None
        if os.path.lexists(self.link):
            os.unlink(self.link)

    def turn_to(self, position):
        self.unit.stdin.write(b"%.3f\n" % position)
        self.unit.stdin.flush()

    def signal_unit(self, number):
        """SIGUSR1 silences the unit, SIGUSR2 makes it answer again; returns
        once the unit says the switch holds, so the next step meets it."""
        said = {signal.SIGUSR1: b"silent", signal.SIGUSR2: b"answering"}[number]
        self.unit.send_signal(number)
        # Read from the descriptor itself: a buffered reader could hold the
        # line while select() waits on the empty pipe behind it.
        out = self.unit.stdout.fileno()
        heard = b""
        deadline = time.monotonic() + 20
        while said not in heard.split(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                fail("the simulated unit did not say %s" % said.decode())
            chunk = os.read(out, 4096)
            if not chunk:
                fail("the simulated unit ended before it said %s" % said.decode())
            heard += chunk

    def start_server(self, *drivers, restarts=0):
        drivers = drivers or ("indi_zelmarfocus",)
        for _ in range(10):
            self.port = free_port()
            with open(self.server_log, "a") as log:
                self.server = subprocess.Popen(
                    [*self.run_as, "indiserver", "-p", str(self.port), "-u", os.path.join(self.work, "indiserver.socket"),
                     "-r", str(restarts), *drivers], env=self.env, stdout=log, stderr=log)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and self.server.poll() is None:
                with socket.socket() as probe:
                    if probe.connect_ex(("127.0.0.1", self.port)) == 0:
                        return
                time.sleep(0.05)
            self.stop_server()
        fail("indiserver did not start")

    def stop_server(self):
        if self.server is not None:
            self.server.terminate()
            self.server.wait()
            self.server = None

    def driver_pid(self):
        """The driver process indiserver runs now."""
        out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(self.server.pid)],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            pid, comm = line.split(None, 1)
            if comm.strip().startswith("indi_zelmarfoc"):
                return int(pid)
        return None

    def client(self):
        client = Client(self.port)
        self.clients.append(client)
        client.wait_until("the driver's connection property", lambda: client.has("CONNECTION"))
        return client

    def connect(self, client, port=None):
        client.wait_until("the port property", lambda: client.has("DEVICE_PORT"))
        client.set_text("DEVICE_PORT", {"PORT": port or self.link}, stale=False)
        # The unit must answer within the 150 ms reply window; on a machine
        # busy enough to delay it, connecting fails and is tried again, as a
        # user would.
        for attempt in range(5):
            before = client.mark()
            client.set_switch("CONNECTION", {"CONNECT": "On", "DISCONNECT": "Off"}, stale=False)
            client.wait_until("an answer to connecting", lambda: any(
                e[0] == "set" and e[1] == "CONNECTION" and e[2] in ("Ok", "Alert") for e in client.events[before:]))
            if client.prop("CONNECTION").state == "Ok":
                break
        client.wait_until("the connection", lambda: client.prop("CONNECTION").state == "Ok"
                          and client.prop("CONNECTION").value("CONNECT") == "On")
        client.wait_until("the reading", lambda: client.has("READOUT_POSITION")
                          and client.prop("READOUT_POSITION").state == "Ok")

    def disconnect(self, client):
        client.set_switch("CONNECTION", {"CONNECT": "Off", "DISCONNECT": "On"}, stale=False)
        client.wait_until("the disconnection", lambda: client.prop("CONNECTION").value("CONNECT") == "Off")


def run_cases(cases):
    """check_clients.py BIN_DIR CASE: runs one case by name; a seed in
    ZELMAR_SEED replays a random one."""
    bin_dir, name = sys.argv[1], sys.argv[2]
    if name not in cases:
        print("unknown case %s; known: %s" % (name, ", ".join(sorted(cases))))
        return 2
    try:
        with Setup(bin_dir) as setup:
            cases[name](setup)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    print("PASS: %s" % name)
    return 0


__all__ = ["Client", "Setup", "Failure", "fail", "run_cases", "DEVICE", "MOVE_REFUSED", "signal"]
