#!/usr/bin/env python3
"""Holds a crowd on the bridge at 127.0.0.1:PORT for SECONDS: SLOW clients
sending their headers a byte a second (from 127.0.0.2) and IDLE connections
sending nothing (63 from each of 127.0.1.1, 127.0.1.2, ...: under the
per-address limit). The bridge ends each after 5 s without whole headers; each
is opened again at once, so the crowd stays about that size. With the
bridge's 1024 connections in all, a crowd of 1050 and the pollers do not all
fit: what the bridge refuses is tried again a second later, not at once.

  bench_alpaca_crowd.py PORT SLOW IDLE SECONDS
"""
import resource
import selectors
import socket
import sys
import time

port, slow, idle, seconds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
if soft < slow + idle + 100:
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, slow + idle + 100), hard))
sel = selectors.DefaultSelector()
reopened = 0
retry = []
opened_at = {}


def open_one(source, kind):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((source, 0))
    s.settimeout(5)
    try:
        s.connect(("127.0.0.1", port))
    except OSError:
        s.close()
        return
    s.setblocking(False)
    if kind == "slow":
        s.send(b"GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\nX-Slow: ")
    sel.register(s, selectors.EVENT_READ, (source, kind))
    opened_at[s] = time.monotonic()


for n in range(slow):
    open_one("127.0.0.2", "slow")
for n in range(idle):
    open_one(f"127.0.1.{n // 63 + 1}", "idle")
deadline = time.monotonic() + seconds
next_byte = time.monotonic()
while time.monotonic() < deadline:
    for key, _ in sel.select(timeout=0.1):
        s = key.fileobj
        try:
            gone = s.recv(1) == b""
        except BlockingIOError:
            gone = False
        except OSError:
            gone = True
        if gone:
            sel.unregister(s)
            s.close()
            reopened += 1
            # Ended after its 5 s: again at once; refused at its start: a second later.
            retry.append((time.monotonic() + (1.0 if time.monotonic() - opened_at.pop(s, 0) < 1.0 else 0.0),
                          key.data))
    now = time.monotonic()
    due = [entry for entry in retry if entry[0] <= now]
    retry[:] = [entry for entry in retry if entry[0] > now]
    for _, data in due:
        open_one(*data)
    if time.monotonic() >= next_byte:
        next_byte += 1
        for key in list(sel.get_map().values()):
            if key.data[1] == "slow":
                try:
                    key.fileobj.send(b"a")
                except OSError:
                    pass
held = len(sel.get_map())
print(f"crowd: {slow} slow and {idle} idle wanted, {held} held at the end, {reopened} opened again after the bridge closed them")
