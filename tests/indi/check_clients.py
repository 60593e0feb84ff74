#!/usr/bin/env python3
"""The driver in the hands of a client that behaves as KStars/Ekos does.

   check_clients.py BIN_DIR CASE

Each case records every definition, change, deletion and message the server
sends, and does what KStars does: CONFIG_LOAD while connected, whole vectors
sent from the values of the definition, move requests of Ekos' focus module.
"""

import os
import random
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indi_client import Client, Failure, MOVE_REFUSED, fail, run_cases  # noqa: E402

LARGEST_STEPS = 2147483647
VALUES_FILE = "ZelmarFocus_values.json"
CONFIG_FILE = "ZelmarFocus_config.xml"


def number_with(client, element):
    """The number property that holds the element, wherever the driver keeps it."""
    with client.lock:
        for prop in client.properties.values():
            if prop.kind == "Number" and element in prop.elements:
                return prop.name
    fail("no number property holds %s" % element)


def holds_number(client, element):
    with client.lock:
        return any(p.kind == "Number" and element in p.elements for p in client.properties.values())


def holds_text(client, element):
    with client.lock:
        return any(p.kind == "Text" and element in p.elements for p in client.properties.values())


def holds_setpoints(client):
    """All four setpoints, notes and lights defined: a client that has just
    come gets them one by one, the lights last."""
    return holds_number(client, "SETPOINT_4") and holds_text(client, "NOTE_4") and client.has("SETPOINT_NEARNESS")


def text_with(client, element):
    with client.lock:
        for prop in client.properties.values():
            if prop.kind == "Text" and element in prop.elements:
                return prop.name
    fail("no text property holds %s" % element)


def edit_setpoint(client, index, value):
    """As in KStars' panel: the whole vector, the others from its definition."""
    name = number_with(client, "SETPOINT_%d" % index)
    client.set_number(name, {"SETPOINT_%d" % index: value})
    return name


def edit_note(client, index, text):
    name = text_with(client, "NOTE_%d" % index)
    client.set_text(name, {"NOTE_%d" % index: text})
    return name


def setpoint(client, index):
    return client.prop(number_with(client, "SETPOINT_%d" % index)).number("SETPOINT_%d" % index)


def note(client, index):
    return client.prop(text_with(client, "NOTE_%d" % index)).value("NOTE_%d" % index)


def wait_polls(client, count):
    """Lets the driver poll the unit that many more times."""
    before = client.mark()
    client.wait_until("%d more polls" % count, lambda: sum(
        1 for e in client.events[before:] if e[0] == "set" and e[1] == "READOUT_POSITION") >= count,
        seconds=10 * count + 10)


def steps_are(client, value, state):
    prop = client.prop("ABS_FOCUS_POSITION")
    return prop.number("FOCUS_ABSOLUTE_POSITION") == value and prop.state == state


def case_config_load(setup):
    """Ekos loads the configuration on connect: nothing is deleted while
    connected, and the baud-rate choice is never defined."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    connected = client.mark()
    client.set_switch("CONFIG_PROCESS", {"CONFIG_LOAD": "On"})
    client.wait_until("the configuration loaded", lambda: any(
        e[0] == "set" and e[1] == "CONFIG_PROCESS" for e in client.events[connected:]))
    # As a freshly started driver sees Ekos: once more, from a second client.
    client.set_switch("CONFIG_PROCESS", {"CONFIG_LOAD": "On"})
    edit_setpoint(client, 1, 2.5)
    client.wait_until("the setpoint", lambda: setpoint(client, 1) == 2.5)
    client.sync()
    deleted = [e[1] for e in client.events_since(connected) if e[0] == "del"]
    if deleted:
        fail("deleted while connected: %s" % deleted)
    baud = [e for e in client.events if e[1] == "DEVICE_BAUD_RATE"]
    if baud:
        fail("the baud-rate choice was sent: %s" % baud[:3])
    client.set_switch("CONFIG_PROCESS", {"CONFIG_SAVE": "On"})
    client.wait_until("the configuration saved", lambda: client.prop("CONFIG_PROCESS").state == "Ok")
    with open(os.path.join(setup.config_dir, CONFIG_FILE)) as config:
        if "DEVICE_BAUD_RATE" in config.read():
            fail("the baud rate is in the configuration")
    if not client.prop("CONNECTION").value("CONNECT") == "On":
        fail("the connection was lost")


def case_long_note(setup):
    """A note longer than 4096 characters is refused; nothing stored changes."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    name = edit_note(client, 1, "best focus")
    client.wait_until("the note", lambda: note(client, 1) == "best focus")
    for length, taken in ((50000, False), (4097, False), (4096, True)):
        before = client.mark()
        text = ("Ha filter, 2x barlow; " * (length // 20 + 1))[:length]
        edit_note(client, 1, text)
        client.wait_until("an answer to a note of %d characters" % length, lambda: any(
            e[0] == "set" and e[1] == name for e in client.events[before:]))
        client.sync()
        state = [e[2] for e in client.events_since(before) if e[0] == "set" and e[1] == name][-1]
        if taken:
            if state != "Ok" or note(client, 1) != text:
                fail("a note of %d characters was refused (%s)" % (length, state))
            continue
        if state != "Alert":
            fail("a note of %d characters is %s, not Alert" % (length, state))
        said = client.messages_since(before)
        if len(said) != 1:
            fail("%d messages for a note of %d characters: %s" % (len(said), length, said))
        if note(client, 1) != "best focus":
            fail("the note changed to %d characters" % len(note(client, 1)))
    if client.prop("CONNECTION").value("CONNECT") != "On":
        fail("the driver lost its connection")
    # What is stored comes back after a restart: the 4096 characters.
    setup.stop_server()
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    if len(note(client, 1)) != 4096:
        fail("note 1 has %d characters after a restart" % len(note(client, 1)))


def case_stale_vectors(setup):
    """One setpoint edited from a stale definition leaves the others alone."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    edit_setpoint(client, 1, 1.5)
    client.wait_until("setpoint 1", lambda: setpoint(client, 1) == 1.5)
    edit_setpoint(client, 2, 2.5)
    client.wait_until("setpoint 2", lambda: setpoint(client, 2) == 2.5)
    edit_note(client, 1, "first")
    client.wait_until("note 1", lambda: note(client, 1) == "first")
    edit_note(client, 2, "second")
    client.wait_until("note 2", lambda: note(client, 2) == "second")
    client.set_switch("SETPOINT_SET", {"SET_3": "On"})
    client.wait_until("setpoint 3 from the reading", lambda: abs(setpoint(client, 3) - 12.345) < 1e-7)
    client.sync()
    # A second client sees what is stored, not what the first one shows.
    other = setup.client()
    other.wait_until("the setpoints", lambda: holds_setpoints(other))
    got = [setpoint(other, i) for i in (1, 2)]
    if got != [1.5, 2.5]:
        fail("setpoints 1 and 2 are %s, not [1.5, 2.5]" % got)
    if [note(other, 1), note(other, 2)] != ["first", "second"]:
        fail("notes 1 and 2 are %s" % [note(other, 1), note(other, 2)])
    lights = other.prop("SETPOINT_NEARNESS")
    if sorted(lights.elements) != ["NEARNESS_1", "NEARNESS_2", "NEARNESS_3", "NEARNESS_4"]:
        fail("the nearness lights are %s" % sorted(lights.elements))
    other.wait_until("setpoint 3's light on", lambda: other.prop("SETPOINT_NEARNESS").value("NEARNESS_3") == "Ok")


# What a client with a focuser's usual definitions may send besides: none is
# offered, so none may change anything (Stop too, with guided moves off).
NOT_OFFERED = [
    ("Switch", "FOCUS_ABORT_MOTION", {"ABORT": "On"}),
    ("Number", "REL_FOCUS_POSITION", {"FOCUS_RELATIVE_POSITION": 100}),
    ("Switch", "FOCUS_MOTION", {"FOCUS_INWARD": "Off", "FOCUS_OUTWARD": "On"}),
    ("Number", "FOCUS_SYNC", {"FOCUS_SYNC_VALUE": 0}),
    ("Number", "FOCUS_MAX", {"FOCUS_MAX_VALUE": 100000}),
]


def case_move_requests(setup):
    """With guided moves off, the driver offers no steps to move to, so that
    Ekos takes it for a focuser that cannot move; a client that kept the old
    definition and sends a new position, or any other motion, gets one warning
    each and the steps never follow."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    client.wait_until("the steps", lambda: steps_are(client, 1234500, "Ok"))
    before = client.mark()
    client.set_switch("GUIDED_MOVES", {"INDI_ENABLED": "Off", "INDI_DISABLED": "On"}, stale=False)
    client.wait_until("the steps withdrawn", lambda: not client.has("ABS_FOCUS_POSITION"))
    last = [e for e in client.events_since(before) if e[1] == "ABS_FOCUS_POSITION"]
    if last[-2:] != [("set", "ABS_FOCUS_POSITION", "Alert", {"FOCUS_ABSOLUTE_POSITION": "-1"}),
                     ("del", "ABS_FOCUS_POSITION", None)]:
        fail("a camera was not told \"no position\" before the steps went: %s" % last)
    for gone in ("FOCUS_ABORT_MOTION", "FOCUS_TARGET"):
        if client.has(gone):
            fail("%s is still offered with guided moves off" % gone)
    for target in (2146246548, 1234600, 0):
        before = client.mark()
        client.send_raw("Number", "ABS_FOCUS_POSITION", {"FOCUS_ABSOLUTE_POSITION": target})
        client.wait_until("an answer to a move to %d" % target,
                          lambda: client.messages_since(before, MOVE_REFUSED))
        client.sync()
        said = client.messages_since(before)
        if said != ["[WARNING] " + MOVE_REFUSED]:
            fail("a move to %d was answered with %s" % (target, said))
    before = client.mark()
    for kind, name, values in NOT_OFFERED:
        client.send_raw(kind, name, values)
    client.sync()
    wait_polls(client, 2)
    if client.prop("CONNECTION").value("CONNECT") != "On":
        fail("the driver lost its connection")
    steps = [e[3] for e in client.events_since(before) if e[0] == "set" and e[1] == "READOUT_STEPS"]
    if not steps or any(s.get("STEPS") != "1234500" for s in steps):
        fail("the steps changed: %s" % sorted({s.get("STEPS") for s in steps}))
    if any(e[1] == "ABS_FOCUS_POSITION" for e in client.events_since(before)):
        fail("the withdrawn steps were published")


def case_steps_range(setup):
    """Steps within 0 ... 2^31-1, FOCUS_MAX, and the steps origin."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    client.wait_until("FOCUS_MAX", lambda: client.has("FOCUS_MAX"))
    largest = client.prop("FOCUS_MAX")
    if largest.perm != "ro" or largest.number("FOCUS_MAX_VALUE") != LARGEST_STEPS:
        fail("FOCUS_MAX is %s %s" % (largest.perm, largest.elements))
    low, high = client.prop("ABS_FOCUS_POSITION").limits["FOCUS_ABSOLUTE_POSITION"]
    if float(low) < 0 or float(high) > LARGEST_STEPS:
        fail("the steps range is %s ... %s" % (low, high))
    origin = client.prop("STEPS_ORIGIN")
    if origin.perm != "rw" or origin.number("ORIGIN") != 0:
        fail("STEPS_ORIGIN is %s %s" % (origin.perm, origin.elements))
    client.set_number("STEPS_ORIGIN", {"ORIGIN": 12})
    client.wait_until("steps from the origin 12", lambda: steps_are(client, 34500, "Ok"))
    for settings, what in (({"STEPS_ORIGIN": {"ORIGIN": 13}}, "below the origin"),
                           ({"STEPS_ORIGIN": {"ORIGIN": 0}, "STEPS_PER_UNIT": {"STEPS": 1e9}}, "above the range")):
        before = client.mark()
        for name, values in settings.items():
            client.set_number(name, values, stale=False)
        client.wait_until("-1 with Alert %s" % what, lambda: steps_are(client, -1, "Alert"))
        wait_polls(client, 3)
        said = client.messages_since(before, "STEPS_ORIGIN")
        if len(said) != 1:
            fail("%d messages naming STEPS_ORIGIN %s: %s" % (len(said), what, client.messages_since(before)))
        client.set_number("STEPS_PER_UNIT", {"STEPS": 100000}, stale=False)
        client.set_number("STEPS_ORIGIN", {"ORIGIN": 10}, stale=False)
        client.wait_until("steps in range again", lambda: steps_are(client, 234500, "Ok"))
    # Stored: the origin is there after a restart.
    setup.stop_server()
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    client.wait_until("the origin after a restart", lambda: client.prop("STEPS_ORIGIN").number("ORIGIN") == 10)
    client.wait_until("the steps after a restart", lambda: steps_are(client, 234500, "Ok"))


def case_not_live(setup):
    """No live reading: the steps are -1 with Alert, also once before Disconnect."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    client.set_number("POLLING_PERIOD", {"PERIOD_MS": 200}, stale=False)
    client.wait_until("live steps", lambda: steps_are(client, 1234500, "Ok"))
    setup.signal_unit(signal.SIGUSR1)
    client.wait_until("-1 while the unit is silent", lambda: steps_are(client, -1, "Alert"), seconds=30)
    setup.signal_unit(signal.SIGUSR2)
    client.wait_until("live steps again", lambda: steps_are(client, 1234500, "Ok"), seconds=30)
    setup.stop_unit()
    client.wait_until("-1 on a lost port", lambda: steps_are(client, -1, "Alert"), seconds=30)
    setup.start_unit("--position", "12.345")
    client.wait_until("live steps on the port back", lambda: steps_are(client, 1234500, "Ok"), seconds=30)
    before = client.mark()
    setup.disconnect(client)
    client.wait_until("the steps deleted", lambda: not client.has("ABS_FOCUS_POSITION"))
    last = [e for e in client.events_since(before) if e[1] == "ABS_FOCUS_POSITION"]
    if len(last) < 2 or last[-1][0] != "del" or last[-2][0] != "set" or last[-2][2] != "Alert" \
            or last[-2][3].get("FOCUS_ABSOLUTE_POSITION") != "-1":
        fail("before the steps were deleted: %s" % last[-3:])


def case_port_lost(setup):
    """A pulled adapter: one message when the port is lost, one when it is back."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    before = client.mark()
    setup.stop_unit()
    client.wait_until("the port lost", lambda: client.prop("CONNECTION").state == "Alert")
    # Several reopen attempts: they must say nothing.
    deadline = time.monotonic() + 4
    while time.monotonic() < deadline:
        client.sync()
    setup.start_unit("--position", "4.5")
    client.wait_until("the port back", lambda: client.prop("CONNECTION").state == "Ok", seconds=30)
    client.wait_until("the new reading", lambda: client.prop("READOUT_POSITION").number("POSITION") == 4.5)
    client.sync()
    said = client.messages_since(before)
    if len(said) != 2 or "is gone" not in said[0] or "is back" not in said[1] or "gone" in said[1]:
        fail("messages while the port was away: %r" % said)


def case_reconnect(setup):
    """As a normal user: Disconnect, then Connect to the same unit, still
    running, reads again; so does Connect after one that failed because the
    unit did not answer."""
    setup.as_normal_user()
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    if os.geteuid() == 0 and os.stat("/proc/%d" % setup.driver_pid()).st_uid == 0:
        fail("the driver runs as root")
    setup.connect(client)
    for round_ in range(3):
        setup.disconnect(client)
        before = client.mark()
        setup.connect(client)
        if client.messages_since(before, "Cannot open"):
            fail("round %d: %r" % (round_, client.messages_since(before, "Cannot open")))
    # The unit falls silent: connecting fails at the handshake and closes the line.
    setup.disconnect(client)
    setup.signal_unit(signal.SIGUSR1)
    before = client.mark()
    client.set_switch("CONNECTION", {"CONNECT": "On", "DISCONNECT": "Off"}, stale=False)
    client.wait_until("a refused connection", lambda: any(
        e[0] == "set" and e[1] == "CONNECTION" and e[2] == "Alert" for e in client.events[before:]))
    setup.signal_unit(signal.SIGUSR2)
    before = client.mark()
    setup.connect(client)
    if client.messages_since(before, "Cannot open"):
        fail("after a failed handshake: %r" % client.messages_since(before, "Cannot open"))


OUR_PROPERTIES = ["READOUT_POSITION", "ABS_FOCUS_POSITION", "FOCUS_MAX", "READOUT_RELATIVE", "FOCUS_ZERO",
                  "ZERO_MARK", "SETPOINT_SET", "SETPOINT_NEARNESS", "STEPS_PER_UNIT", "STEPS_ORIGIN"]


def case_quiet_and_labels(setup):
    """Changes are saved without messages; an out-of-range setpoint is refused;
    labels are short and no two properties share one."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    connecting = client.mark()
    setup.connect(client)
    before = client.mark()
    edit_setpoint(client, 1, 1.5)
    edit_note(client, 1, "a note")
    client.set_switch("FOCUS_ZERO", {"SET_ZERO": "On"})
    client.set_switch("SETPOINT_SET", {"SET_2": "On"})
    client.set_number("STEPS_PER_UNIT", {"STEPS": 1000}, stale=False)
    client.wait_until("the changes", lambda: setpoint(client, 1) == 1.5 and note(client, 1) == "a note"
                      and client.prop("STEPS_PER_UNIT").number("STEPS") == 1000)
    client.sync()
    said = client.messages_since(before)
    if said:
        fail("messages for saving: %s" % said)
    said = client.messages_since(connecting, "onfiguration")
    if said:
        fail("messages for saving the port at the first connection: %s" % said)
    stored = os.path.join(setup.config_dir, VALUES_FILE)
    with open(stored, "rb") as values:
        kept = values.read()
    before = client.mark()
    name = edit_setpoint(client, 1, 4e38)
    client.wait_until("the setpoint refused", lambda: client.prop(name).state == "Alert")
    client.sync()
    if setpoint(client, 1) != 1.5:
        fail("setpoint 1 is %s after an out-of-range value" % setpoint(client, 1))
    with open(stored, "rb") as values:
        if values.read() != kept:
            fail("the stored values changed for a refused setpoint")
    with client.lock:
        ours = list(OUR_PROPERTIES) + [n for n in client.properties if n.startswith("SETPOINT_")]
        labels = {n: client.properties[n].label for n in ours}
        every = [p.label for p in client.properties.values()]
    long_labels = {n: lab for n, lab in labels.items() if len(lab) > 12}
    if long_labels:
        fail("labels longer than 12 characters: %s" % long_labels)
    twice = sorted({lab for lab in every if every.count(lab) > 1})
    if twice:
        fail("labels of more than one property: %s" % twice)


OLD_CONFIG = """<INDIDriver>
<newNumberVector device='ZelmarFocus' name='STEPS_PER_UNIT'>
  <oneNumber name='STEPS'>
      1000
  </oneNumber>
</newNumberVector>
<newNumberVector device='ZelmarFocus' name='ZERO_MARK'>
  <oneNumber name='ZERO_MARK_VALUE'>
      3.25
  </oneNumber>
</newNumberVector>
<newSwitchVector device='ZelmarFocus' name='DEVICE_BAUD_RATE'>
  <oneSwitch name='9600'>
      Off
  </oneSwitch>
  <oneSwitch name='19200'>
      On
  </oneSwitch>
</newSwitchVector>
<newNumberVector device='ZelmarFocus' name='SETPOINTS'>
  <oneNumber name='SETPOINT_1'>
      1.5
  </oneNumber>
  <oneNumber name='SETPOINT_2'>
      2.5
  </oneNumber>
  <oneNumber name='SETPOINT_3'>
      3.5
  </oneNumber>
  <oneNumber name='SETPOINT_4'>
      4.5
  </oneNumber>
</newNumberVector>
<newTextVector device='ZelmarFocus' name='SETPOINT_NOTES'>
  <oneText name='NOTE_1'>
      old note one
  </oneText>
  <oneText name='NOTE_2'>
      old note two
  </oneText>
  <oneText name='NOTE_3'>
      Note 3
  </oneText>
  <oneText name='NOTE_4'>
      Note 4
  </oneText>
</newTextVector>
</INDIDriver>
"""


def case_stored_values(setup):
    """An existing user's values come over from INDI's configuration once; a
    damaged file is never taken for an empty one."""
    os.makedirs(setup.config_dir)
    with open(os.path.join(setup.config_dir, CONFIG_FILE), "w") as config:
        config.write(OLD_CONFIG)
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    setup.connect(client)
    client.wait_until("the old setpoints", lambda: [setpoint(client, i) for i in (1, 2, 3, 4)] == [1.5, 2.5, 3.5, 4.5])
    if [note(client, 1), note(client, 2)] != ["old note one", "old note two"]:
        fail("the old notes are %s" % [note(client, 1), note(client, 2)])
    if client.prop("STEPS_PER_UNIT").number("STEPS") != 1000 or client.prop("ZERO_MARK").number("ZERO_MARK_VALUE") != 3.25:
        fail("the old steps per unit and zero mark: %s %s" % (client.prop("STEPS_PER_UNIT").elements,
                                                              client.prop("ZERO_MARK").elements))
    client.set_switch("CONFIG_PROCESS", {"CONFIG_LOAD": "On"})
    edit_setpoint(client, 1, 7.25)
    client.wait_until("setpoint 1", lambda: setpoint(client, 1) == 7.25)
    client.sync()
    if [e for e in client.events if e[1] in ("DEVICE_BAUD_RATE", "SETPOINTS", "SETPOINT_NOTES")]:
        fail("an old property was sent")
    # Carried over once: the old configuration is still there, the new value stays.
    for damage in (None, b"", b"\x00garbage{"):
        setup.stop_server()
        for name in (CONFIG_FILE, VALUES_FILE):
            path = os.path.join(setup.config_dir, name)
            if damage is not None and os.path.exists(path):
                with open(path, "wb") as damaged:
                    damaged.write(damage)
        setup.start_server()
        client = setup.client()
        setup.connect(client)
        what = "after a restart" if damage is None else "after damage %r" % damage
        got = [setpoint(client, i) for i in (1, 2, 3, 4)]
        if got != [7.25, 2.5, 3.5, 4.5]:
            fail("setpoints %s: %s" % (what, got))
        if note(client, 1) != "old note one":
            fail("note 1 %s: %s" % (what, note(client, 1)))
        if damage is not None and client.count_messages("damaged") != 1:
            fail("%d messages of damage %s: %s" % (client.count_messages("damaged"), what, client.messages))


def exchanges_logged(client, mark):
    return client.messages_since(mark, "CMD <") + client.messages_since(mark, "RES ")


def set_debug(client, on):
    """As KStars' Options tab: DEBUG, then the driver's own debug level."""
    client.wait_until("the debug switch", lambda: client.has("DEBUG"))
    client.set_switch("DEBUG", {"ENABLE": "On" if on else "Off", "DISABLE": "Off" if on else "On"}, stale=False)
    if on:
        client.wait_until("the debug levels", lambda: client.has("DEBUG_LEVEL"))
        client.set_switch("DEBUG_LEVEL", {"DBG_DEBUG": "On"}, stale=False)
    client.sync()


def case_exchange_log(setup):
    """With debug on, each query and each reply is in the log, escaped;
    with debug off, none is."""
    setup.start_unit("--position", "12.345")
    setup.start_server()
    client = setup.client()
    quiet = client.mark()
    setup.connect(client)
    wait_polls(client, 2)
    if exchanges_logged(client, quiet):
        fail("exchanges logged with debug off: %s" % exchanges_logged(client, quiet)[:4])
    logged = client.mark()
    set_debug(client, True)
    client.wait_until("a query and its reply in the log", lambda: "[DEBUG] CMD <?>" in client.messages_since(logged)
                      and "[DEBUG] RES <12.345>" in client.messages_since(logged))
    set_debug(client, False)
    quiet = client.mark()
    wait_polls(client, 3)
    if exchanges_logged(client, quiet):
        fail("exchanges logged after debug off: %s" % exchanges_logged(client, quiet)[:4])
    # A unit that sends bytes no terminal prints: the log shows them escaped.
    setup.disconnect(client)
    setup.stop_unit()
    setup.start_unit("--garbage")
    set_debug(client, True)
    logged = client.mark()
    wanted = "[DEBUG] RES <\\x01\\xfe\\xff\\x7f\\x00>"
    for attempt in range(20):
        before = client.mark()
        client.set_switch("CONNECTION", {"CONNECT": "On", "DISCONNECT": "Off"}, stale=False)
        client.wait_until("a refused connection", lambda: any(
            e[0] == "set" and e[1] == "CONNECTION" and e[2] == "Alert" for e in client.events[before:]))
        if wanted in client.messages_since(logged):
            break
    else:
        fail("no %s among %s" % (wanted, exchanges_logged(client, logged)[:20]))
    raw = [m for m in exchanges_logged(client, logged) if any(ord(c) < 0x20 or ord(c) > 0x7e for c in m)]
    if raw:
        fail("raw bytes in the log: %r" % raw[:4])


def case_swapped_unit(setup):
    """A unit on a port named by its device node: when it is gone and another
    program's pseudo-terminal gets its number, the driver never opens that one,
    and says once which device it waits for."""
    setup.start_unit("--position", "12.345")
    node = os.path.realpath(setup.link)
    setup.start_server()
    client = setup.client()
    setup.connect(client, port=node)
    before = client.mark()
    setup.stop_unit()
    client.wait_until("the port lost", lambda: client.prop("CONNECTION").state == "Alert")
    # Other programs' lines until one gets the lost number, as the kernel
    # hands out the lowest free one.
    strangers = []
    try:
        while not any(os.path.realpath(s[1]) == node for s in strangers):
            if len(strangers) == 40:
                fail("no new line got the number of %s" % node)
            link = os.path.join(setup.work, "stranger%d" % len(strangers))
            out = open(link + ".out", "w")
            strangers.append((subprocess.Popen([*setup.run_as, "focuser-sim", "--link", link, "--position", "99.5",
                                                "--times"], env=setup.env, stdout=out, stderr=subprocess.DEVNULL),
                              link, out))
            deadline = time.monotonic() + 10
            while not os.path.lexists(link):
                if time.monotonic() > deadline:
                    fail("the simulated unit made no line")
                time.sleep(0.05)
        stranger = [s for s in strangers if os.path.realpath(s[1]) == node][0]
        awaited = "Another device is at %s now: waiting for the lost %s." % (node, node)
        client.wait_until("the other device told", lambda: client.messages_since(before, awaited))
        # Several more looks at the port: none may open it.
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            client.sync()
        if client.prop("CONNECTION").state != "Alert":
            fail("the connection is %s with another device at the port" % client.prop("CONNECTION").state)
        stranger[2].flush()
        with open(stranger[1] + ".out") as seen:
            if "query" in seen.read():
                fail("the driver queried another program's line")
        said = client.messages_since(before)
        if len(said) != 2 or "is gone" not in said[0] or said[1] != "[WARNING] " + awaited:
            fail("messages while the unit was away: %r" % said)
        # Chosen by the user, the other unit is read as any other.
        setup.disconnect(client)
        setup.connect(client, port=node)
        client.wait_until("the other unit's reading",
                          lambda: client.prop("READOUT_POSITION").number("POSITION") == 99.5)
    finally:
        for process, _, out in strangers:
            process.kill()
            process.wait()
            out.close()


class PipeSetup:
    """The driver on a socket pair as its standard input and output, the way
    indiserver runs it, so that it can be killed and started at once."""

    def __init__(self, setup):
        self.setup = setup
        self.process = None
        self.client = None

    def start(self):
        ours, theirs = socket.socketpair()
        with open(self.setup.server_log, "a") as log:
            self.process = subprocess.Popen(["indi_zelmarfocus"], stdin=theirs, stdout=theirs, stderr=log,
                                            env=self.setup.env)
        theirs.close()
        self.client = Client(sock=ours)
        self.client.wait_until("the driver's connection property", lambda: self.client.has("CONNECTION"))
        return self.client

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()
        self.client.close()


def case_kill_loop(setup):
    """SIGKILL at random moments of a stream of changes never loses a value
    the driver has confirmed."""
    seed = int(os.environ.get("ZELMAR_SEED", str(random.SystemRandom().randrange(1 << 31))))
    print("seed %d (ZELMAR_SEED=%d replays it)" % (seed, seed))
    sys.stdout.flush()
    rng = random.Random(seed)
    kills = int(os.environ.get("ZELMAR_KILLS", "50"))
    setup.start_unit("--position", "12.345")
    driver = PipeSetup(setup)
    confirmed = {i: 0.0 for i in (1, 2, 3, 4)}
    confirmed_notes = {i: "Note %d" % i for i in (1, 2, 3, 4)}
    sent = {i: {0.0} for i in (1, 2, 3, 4)}
    sent_notes = {i: {"Note %d" % i} for i in (1, 2, 3, 4)}
    counter = 0
    for round_ in range(kills):
        client = driver.start()
        setup.connect(client)
        client.wait_until("the setpoints", lambda: holds_setpoints(client))
        for i in (1, 2, 3, 4):
            got, text = setpoint(client, i), note(client, i)
            if got not in sent[i] or got < confirmed[i]:
                fail("round %d (seed %d): setpoint %d is %s, confirmed %s" % (round_, seed, i, got, confirmed[i]))
            if text not in sent_notes[i]:
                fail("round %d (seed %d): note %d is %r" % (round_, seed, i, text))
            confirmed[i] = got
            confirmed_notes[i] = text
        start = client.mark()
        kill_after = rng.uniform(0.0, 0.4)
        changes = rng.randint(1, 12)
        began = time.monotonic()
        for _ in range(changes):
            counter += 1
            index = rng.randint(1, 4)
            value = counter * 0.25
            sent[index].add(value)
            edit_setpoint(client, index, value)
            sent_notes[index].add("note %d" % counter)
            edit_note(client, index, "note %d" % counter)
        # The kill comes at a random moment of the driver's work on the stream.
        while time.monotonic() - began < kill_after:
            time.sleep(0.005)
        driver.kill()
        # What the driver confirmed before it died must survive.
        for event in client.events[start:]:
            if event[0] == "set" and event[2] == "Ok" and event[1].startswith("SETPOINT_"):
                for element, text in event[3].items():
                    if element.startswith("SETPOINT_"):
                        i = int(element[-1])
                        confirmed[i] = max(confirmed[i], float(text))
    print("%d kills, %d changes sent" % (kills, counter * 2))


CASES = {
    "config_load": case_config_load,
    "long_note": case_long_note,
    "stale_vectors": case_stale_vectors,
    "move_requests": case_move_requests,
    "steps_range": case_steps_range,
    "not_live": case_not_live,
    "port_lost": case_port_lost,
    "reconnect": case_reconnect,
    "quiet_and_labels": case_quiet_and_labels,
    "stored_values": case_stored_values,
    "kill_loop": case_kill_loop,
    "exchange_log": case_exchange_log,
    "swapped_unit": case_swapped_unit,
}

if __name__ == "__main__":
    try:
        sys.exit(run_cases(CASES))
    except Failure as failure:
        print("FAIL: %s" % failure)
        sys.exit(1)
