#!/usr/bin/env python3
"""ASCOM's own Python client library, alpyca, over every member of the
bridge's focuser at 127.0.0.1:PORT: Connect, Connecting and Disconnect as
Platform 7 clients use them, DeviceState, every property and method, the
management API. alpyca is run from its source folder ALPYCA_DIR (with the
requests module of Debian's python3-requests).

  /usr/bin/python3 alpyca_walk.py ALPYCA_DIR PORT
"""
import sys
import time

sys.path.insert(0, sys.argv[1])
from alpaca import management  # noqa: E402
from alpaca.exceptions import NotConnectedException, NotImplementedException  # noqa: E402
from alpaca.focuser import Focuser  # noqa: E402

address = f"127.0.0.1:{sys.argv[2]}"
failures = []


def check(condition, what):
    print(("ok:   " if condition else "FAIL: ") + what, flush=True)
    if not condition:
        failures.append(what)


def raises(kind, call, what):
    try:
        call()
    except kind:
        check(True, what)
        return
    except Exception as error:  # noqa: BLE001 - any other kind is the failure shown
        check(False, f"{what}: {type(error).__name__} {error}")
        return
    check(False, f"{what}: no {kind.__name__}")


def wait_connecting(focuser):
    deadline = time.monotonic() + 10
    while focuser.Connecting and time.monotonic() < deadline:
        time.sleep(0.1)
    return not focuser.Connecting


focuser = Focuser(address, 0)
check(management.apiversions(address) == [1], "management apiversions [1]")
description = management.description(address)
check(description["ServerName"] and description["Manufacturer"], f"management description {description}")
devices = management.configureddevices(address)
check(len(devices) == 1 and devices[0]["DeviceType"] == "Focuser", f"configureddevices {devices}")

check(focuser.InterfaceVersion == 4, f"InterfaceVersion {focuser.InterfaceVersion}")
check(focuser.Connected is False, "not connected before Connect")
raises(NotConnectedException, lambda: focuser.Position, "Position before Connect: NotConnectedException")
focuser.Connect()
check(wait_connecting(focuser), "Connecting false after Connect")
check(focuser.Connected is True, "Connected after Connect")
check(focuser.Name == "ZelmarFocus", f"Name {focuser.Name}")
for member in ("Description", "DriverVersion"):
    value = getattr(focuser, member)
    check(isinstance(value, str) and value != "", f"{member} {value!r}")
check(focuser.DriverInfo, f"DriverInfo {focuser.DriverInfo!r}")
check(focuser.SupportedActions == [], f"SupportedActions {focuser.SupportedActions}")
check(focuser.Absolute is True, "Absolute")
check(focuser.IsMoving is False, "IsMoving")
check(isinstance(focuser.MaxStep, int) and focuser.MaxStep > 0, f"MaxStep {focuser.MaxStep}")
check(focuser.MaxIncrement == focuser.MaxStep, f"MaxIncrement {focuser.MaxIncrement}")
check(focuser.TempCompAvailable is False, "TempCompAvailable")
check(focuser.TempComp is False, "TempComp")
position = focuser.Position
check(isinstance(position, int) and 0 <= position <= focuser.MaxStep, f"Position {position}")
state = {entry["Name"]: entry["Value"] for entry in focuser.DeviceState}
check(isinstance(state.get("Position"), int) and state.get("IsMoving") is False and state.get("TimeStamp"),
      f"DeviceState {state}")
raises(NotImplementedException, lambda: focuser.StepSize, "StepSize: NotImplementedException")
raises(NotImplementedException, lambda: focuser.Temperature, "Temperature: NotImplementedException")
raises(NotImplementedException, lambda: focuser.Move(1000), "Move: NotImplementedException")
raises(NotImplementedException, focuser.Halt, "Halt: NotImplementedException")
raises(NotImplementedException, lambda: setattr(focuser, "TempComp", True), "TempComp = True: NotImplementedException")
raises(NotImplementedException, lambda: focuser.CommandBlind("x", True), "CommandBlind: NotImplementedException")
raises(NotImplementedException, lambda: focuser.Action("x"), "Action: NotImplementedException")
focuser.Disconnect()
check(wait_connecting(focuser), "Connecting false after Disconnect")
check(focuser.Connected is False, "not connected after Disconnect")
raises(NotConnectedException, lambda: focuser.Position, "Position after Disconnect: NotConnectedException")
# Version 3's way still works.
focuser.Connected = True
check(focuser.Connected is True and isinstance(focuser.Position, int), "Connected = True, then Position")
focuser.Connected = False
print(f"alpyca: {len(failures)} failed")
sys.exit(1 if failures else 0)
