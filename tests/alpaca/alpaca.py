#!/usr/bin/env python3
"""A small Alpaca client of the standard library for the bridge's tests.

Every address is 127.0.0.1: the tests talk to nothing off this machine.

  alpaca.py members PORT DISCOVERY_PORT   every member, ids, casing, errors, management, discovery
  alpaca.py value PORT MEMBER             prints Value, or "error N" for an ASCOM error
  alpaca.py put PORT MEMBER NAME=VALUE... prints ErrorNumber of a PUT
  alpaca.py hang PORT PID PERIOD_MS NAME   SIGSTOP of PID: position not live in time, live after SIGCONT
  alpaca.py clients PORT                  Connected, Connect and Disconnect of two clients
  alpaca.py uniqueid PORT                 prints the focuser's UniqueID
  alpaca.py discover DISCOVERY_PORT       prints the discovery answer
"""
import http.client
import json
import socket
import sys
import urllib.parse

HOST = "127.0.0.1"
failures = []


def request(port, method, path, params=None, raw_body=None, content_type="application/x-www-form-urlencoded"):
    """Returns (status, content type, body text)."""
    connection = http.client.HTTPConnection(HOST, port, timeout=30)
    body = raw_body
    target = path
    headers = {}
    if params is not None:
        encoded = urllib.parse.urlencode(params)
        if method == "GET":
            target = path + "?" + encoded
        else:
            body = encoded
    if body is not None:
        headers["Content-Type"] = content_type
    connection.request(method, target, body=body, headers=headers)
    response = connection.getresponse()
    text = response.read().decode("utf-8", "replace")
    result = (response.status, response.getheader("Content-Type", ""), text)
    connection.close()
    return result


def alpaca(port, method, member, params=None):
    status, kind, text = request(port, method, "/api/v1/focuser/0/" + member, params)
    if status != 200:
        raise AssertionError(f"{method} {member}: HTTP {status} {text!r}")
    if not kind.startswith("application/json"):
        raise AssertionError(f"{method} {member}: content type {kind}")
    return json.loads(text)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def discover(discovery_port, payload=b"alpacadiscovery1", timeout=3.0):
    """Unicast to 127.0.0.1 only: a test never broadcasts."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        udp.settimeout(timeout)
        udp.bind((HOST, 0))
        udp.sendto(payload, (HOST, discovery_port))
        try:
            data, sender = udp.recvfrom(1024)
        except socket.timeout:
            return None
        return json.loads(data.decode()), sender


def members(port, discovery_port):
    ids = {"ClientID": "77", "ClientTransactionID": "1"}

    # Before any client asked for it the device is not connected: members say so.
    reply = alpaca(port, "GET", "connected", ids)
    check(reply["Value"] is False, f"connected before PUT: {reply}")
    reply = alpaca(port, "GET", "position", ids)
    check(reply["ErrorNumber"] == 0x407 and "Value" not in reply, f"position before PUT: {reply}")

    # Bad Connected values: 0x401, and no change.
    for params in ({}, {"Connected": ""}, {"Connected": "123456"}, {"Connected": "asdqwe"}):
        reply = alpaca(port, "PUT", "connected", dict(ids, **params))
        check(reply["ErrorNumber"] == 0x401 and reply["ErrorMessage"], f"PUT connected {params}: {reply}")
    # Parameter names in any casing, in the form body.
    reply = alpaca(port, "PUT", "connected", {"clientid": "77", "CLIENTTRANSACTIONID": "5", "cOnNeCtEd": "True"})
    check(reply["ErrorNumber"] == 0 and reply["ClientTransactionID"] == 5, f"PUT connected True: {reply}")
    check(alpaca(port, "GET", "connected", ids)["Value"] is True, "connected after PUT true")

    # Every member; the position is checked apart, as the unit moves.
    expected = {
        "absolute": (0, True), "ismoving": (0, False), "maxstep": (0, None), "maxincrement": (0, None),
        "stepsize": (0x400, None), "tempcompavailable": (0, False), "tempcomp": (0, False),
        "temperature": (0x400, None), "interfaceversion": (0, 4), "connecting": (0, False), "supportedactions": (0, []),
        "name": (0, "ZelmarFocus"), "driverversion": (0, "1.0"), "connected": (0, True),
    }
    for member, (error, value) in expected.items():
        reply = alpaca(port, "GET", member, ids)
        check(reply["ErrorNumber"] == error, f"{member}: ErrorNumber {reply}")
        check((reply["ErrorMessage"] == "") == (error == 0), f"{member}: ErrorMessage {reply}")
        if error == 0 and value is not None:
            check(reply["Value"] == value, f"{member}: Value {reply}")
        if error != 0:
            check("Value" not in reply, f"{member}: a Value with an error {reply}")
    for member in ("description", "driverinfo"):
        reply = alpaca(port, "GET", member, ids)
        check(isinstance(reply["Value"], str) and reply["Value"], f"{member}: {reply}")
    maxstep = alpaca(port, "GET", "maxstep", ids)["Value"]
    check(isinstance(maxstep, int) and 1 <= maxstep <= 2147483647, f"maxstep {maxstep}")
    check(alpaca(port, "GET", "maxincrement", ids)["Value"] == maxstep, "maxincrement is maxstep")
    position = alpaca(port, "GET", "position", ids)
    check(position["ErrorNumber"] == 0 and isinstance(position["Value"], int), f"position {position}")
    check(0 <= position["Value"] <= maxstep, f"position {position} within 0 … maxstep")

    # Methods the readout cannot do, and TempComp, which it has not.
    for member, params in (("move", {"Position": "1000"}), ("halt", {})):
        reply = alpaca(port, "PUT", member, dict(ids, **params))
        check(reply["ErrorNumber"] == 0x400 and reply["ErrorMessage"] == "turn the focuser by hand",
              f"{member}: {reply}")
    reply = alpaca(port, "PUT", "tempcomp", dict(ids, TempComp="true"))
    check(reply["ErrorNumber"] == 0x400, f"PUT tempcomp: {reply}")

    # Transaction ids: the client's echoed in any casing, 0 when none; the server's counting up.
    last = 0
    for name, value, echoed in (("ClientTransactionID", "4294967295", 4294967295), ("clienttransactionid", "17", 17),
                                ("CLIENTTRANSACTIONID", "18", 18), ("Other", "19", 0)):
        reply = alpaca(port, "GET", "absolute", {"ClientID": "77", name: value})
        check(reply["ClientTransactionID"] == echoed, f"{name}={value}: {reply}")
        check(reply["ServerTransactionID"] > last, f"ServerTransactionID {reply['ServerTransactionID']} after {last}")
        last = reply["ServerTransactionID"]
    # A request without ids is a client of its own (its connection): a member
    # that needs no connection shows every field.
    status, kind, text = request(port, "GET", "/api/v1/focuser/0/interfaceversion")
    reply = json.loads(text)
    check(status == 200 and reply["ClientTransactionID"] == 0 and reply["ServerTransactionID"] == last + 1,
          f"no ids: {reply}")
    # JSON field names exactly as ASCOM spells them.
    check(set(reply) == {"Value", "ClientTransactionID", "ServerTransactionID", "ErrorNumber", "ErrorMessage"},
          f"fields {sorted(reply)}")

    # Requests the API does not know: HTTP 400 with a plain text message.
    for method, path in (("GET", "/api/v1/focuser/0/descrip"), ("GET", "/api/v1/FOCUSER/0/position"),
                         ("GET", "/api/v1/focuser/1/position"), ("GET", "/api/v1/baddevicetype/0/description"),
                         ("GET", "/api/v2/focuser/0/position"), ("GET", "/nothing"), ("PUT", "/api/v1/focuser/0/position"),
                         ("GET", "/api/v1/focuser/0/position?ClientTransactionID=abc"),
                         ("GET", "/api/v1/focuser/0/position?ClientID=-1"),
                         ("GET", "/api/v1/focuser/0/position?ClientTransactionID=%20%20")):
        status, kind, text = request(port, method, path)
        check(status == 400 and kind.startswith("text/plain") and text.strip(), f"{method} {path}: {status} {kind}")

    # The management API.
    status, kind, text = request(port, "GET", "/management/apiversions", {"ClientTransactionID": "3"})
    reply = json.loads(text)
    check(status == 200 and reply["Value"] == [1] and reply["ClientTransactionID"] == 3, f"apiversions {reply}")
    reply = json.loads(request(port, "GET", "/management/v1/description")[2])["Value"]
    check(all(isinstance(reply.get(k), str) for k in ("ServerName", "Manufacturer", "ManufacturerVersion", "Location")),
          f"description {reply}")
    devices = json.loads(request(port, "GET", "/management/v1/configureddevices")[2])["Value"]
    check(len(devices) == 1, f"configureddevices {devices}")
    device = devices[0]
    check(device["DeviceName"] == "ZelmarFocus" and device["DeviceType"] == "Focuser" and device["DeviceNumber"] == 0
          and len(device["UniqueID"]) >= 32, f"configured device {device}")
    status, kind, _ = request(port, "GET", "/setup")
    check(status == 200 and kind.startswith("text/html"), f"/setup {status} {kind}")

    # Discovery, by unicast to 127.0.0.1; a datagram without the query gets no answer.
    answer = discover(discovery_port)
    check(answer is not None and answer[0] == {"AlpacaPort": port}, f"discovery answer {answer}")
    check(discover(discovery_port, b"hello", timeout=1.0) is None, "an answer to a datagram without the query")

    # PUT Connected=false detaches: members say not connected; true again brings them back.
    check(alpaca(port, "PUT", "connected", dict(ids, Connected="false"))["ErrorNumber"] == 0, "PUT connected false")
    check(alpaca(port, "GET", "connected", ids)["Value"] is False, "connected after PUT false")
    check(alpaca(port, "GET", "position", ids)["ErrorNumber"] == 0x407, "position after PUT false")
    check(alpaca(port, "PUT", "connected", dict(ids, Connected="true"))["ErrorNumber"] == 0, "PUT connected again")


def hang(port, pid, period_ms, name):
    """Stops the process (SIGSTOP) while polling position every 50 ms: "not
    live" (0x500) within three poll periods (at least a second) and never a
    number after it, devicestate too; after SIGCONT a number again."""
    import os
    import signal
    import time
    limit = max(3 * period_ms, 1000) / 1000
    # For the poll itself and a busy machine; printed, so a machine near it shows.
    slack = 0.5
    connection = http.client.HTTPConnection(HOST, port, timeout=30)

    def get(member):
        connection.request("GET", f"/api/v1/focuser/0/{member}?ClientID=1&ClientTransactionID=1")
        response = connection.getresponse()
        return json.loads(response.read())

    check(get("position")["ErrorNumber"] == 0, f"{name}: position not live before the stop")
    os.kill(pid, signal.SIGSTOP)
    stopped = time.monotonic()
    try:
        while get("position")["ErrorNumber"] != 0x500:
            if time.monotonic() - stopped > 30:
                check(False, f"{name} stopped: still a number after 30 s")
                return
            time.sleep(0.05)
        waited = time.monotonic() - stopped
        print(f"{name} stopped: position not live after {waited * 1000:.0f} ms "
              f"(three poll periods: {limit * 1000:.0f} ms)")
        check(waited <= limit + slack, f"{name} stopped: a number for {waited * 1000:.0f} ms")
        until = time.monotonic() + 2
        while time.monotonic() < until:
            reply = get("position")
            check(reply["ErrorNumber"] == 0x500 and "Value" not in reply, f"{name} stopped: {reply}")
            time.sleep(0.1)
        reply = get("devicestate")
        check(reply["ErrorNumber"] == 0x500 and "Value" not in reply, f"{name} stopped: devicestate {reply}")
        check(get("connected")["Value"] is True, f"{name} stopped: connected false")
    finally:
        os.kill(pid, signal.SIGCONT)
    resumed = time.monotonic()
    while get("position")["ErrorNumber"] != 0:
        if time.monotonic() - resumed > 30:
            check(False, f"{name} went on: no number after 30 s")
            return
        time.sleep(0.05)
    state = {entry["Name"]: entry["Value"] for entry in get("devicestate")["Value"]}
    check(isinstance(state.get("Position"), int) and state.get("IsMoving") is False and state.get("TimeStamp"),
          f"{name} went on: devicestate {state}")


def clients(port):
    """Connected is each client's own: by ClientID, or by connection without one."""
    import time

    def get(member, client, connection=None):
        params = {"ClientTransactionID": "1"}
        if client is not None:
            params["ClientID"] = client
        if connection is None:
            return alpaca(port, "GET", member, params)
        connection.request("GET", f"/api/v1/focuser/0/{member}?" + urllib.parse.urlencode(params))
        return json.loads(connection.getresponse().read())

    def put(member, client, connection=None, **form):
        params = dict({"ClientTransactionID": "1"}, **form)
        if client is not None:
            params["ClientID"] = client
        if connection is None:
            return alpaca(port, "PUT", member, params)
        connection.request("PUT", f"/api/v1/focuser/0/{member}", body=urllib.parse.urlencode(params),
                           headers={"Content-Type": "application/x-www-form-urlencoded"})
        return json.loads(connection.getresponse().read())

    for client in ("11", "12"):
        check(put("connected", client, Connected="true")["ErrorNumber"] == 0, f"client {client} connects")
    check(put("connected", "12", Connected="false")["ErrorNumber"] == 0, "client 12 disconnects")
    for _ in range(5):
        reply = get("position", "11")
        check(reply["ErrorNumber"] == 0 and isinstance(reply.get("Value"), int),
              f"client 11 after client 12 disconnected: {reply}")
    check(get("connected", "11")["Value"] is True, "client 11 not connected after client 12's false")
    check(get("connected", "12")["Value"] is False, "client 12 connected after its false")
    check(get("position", "12")["ErrorNumber"] == 0x407, "client 12 reads after its false")
    # Interface version 4: Connect, Connecting, DeviceState, Disconnect.
    check(put("connect", "12")["ErrorNumber"] == 0, "client 12 Connect")
    deadline = time.monotonic() + 10
    while get("connecting", "12")["Value"] is True and time.monotonic() < deadline:
        time.sleep(0.05)
    check(get("connecting", "12")["Value"] is False, "client 12 still connecting")
    check(get("connected", "12")["Value"] is True, "client 12 not connected after Connect")
    state = get("devicestate", "12")
    names = {entry["Name"]: entry["Value"] for entry in state.get("Value", [])}
    check(state["ErrorNumber"] == 0 and isinstance(names.get("Position"), int) and names.get("IsMoving") is False
          and isinstance(names.get("TimeStamp"), str), f"devicestate {state}")
    check(put("disconnect", "12")["ErrorNumber"] == 0, "client 12 Disconnect")
    check(get("connected", "12")["Value"] is False, "client 12 connected after Disconnect")
    check(get("connected", "11")["Value"] is True, "client 11 not connected after client 12's Disconnect")
    # Without a ClientID a client is its connection: connected on it, on no other.
    mine = http.client.HTTPConnection(HOST, port, timeout=30)
    check(put("connected", None, mine, Connected="true")["ErrorNumber"] == 0, "a client without ClientID connects")
    check(get("connected", None, mine)["Value"] is True, "not connected on its own connection")
    check(isinstance(get("position", None, mine).get("Value"), int), "no position on its own connection")
    check(get("connected", None)["Value"] is False, "connected on another connection without ClientID")
    check(get("connected", "11")["Value"] is True, "client 11 lost its connection")
    mine.close()


def main():
    command = sys.argv[1]
    if command == "members":
        members(int(sys.argv[2]), int(sys.argv[3]))
    elif command == "value":
        reply = alpaca(int(sys.argv[2]), "GET", sys.argv[3], {"ClientID": "1", "ClientTransactionID": "1"})
        print(reply["Value"] if reply["ErrorNumber"] == 0 else f"error {reply['ErrorNumber']}")
    elif command == "put":
        # The same client as "value": Connected is each client's own.
        params = dict({"ClientID": "1"}, **dict(arg.split("=", 1) for arg in sys.argv[4:]))
        print(alpaca(int(sys.argv[2]), "PUT", sys.argv[3], params)["ErrorNumber"])
    elif command == "hang":
        hang(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    elif command == "clients":
        clients(int(sys.argv[2]))
    elif command == "uniqueid":
        print(json.loads(request(int(sys.argv[2]), "GET", "/management/v1/configureddevices")[2])["Value"][0]["UniqueID"])
    elif command == "discover":
        answer = discover(int(sys.argv[2]))
        print(json.dumps(answer[0]) if answer else "no answer")
    else:
        raise SystemExit(f"unknown command {command}")
    if failures:
        raise SystemExit(f"{len(failures)} checks failed")


if __name__ == "__main__":
    main()
