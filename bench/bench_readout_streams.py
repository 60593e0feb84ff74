#!/usr/bin/env python3
"""Pages watching the readout: COUNT Server-Sent Event streams of the bridge
for SECONDS, beside a raw INDI client of indiserver; for each reading the
time from indiserver's update to each stream's event (the same machine's
clock), as percentiles.
  bench_readout_streams.py HTTP_PORT INDI_PORT COUNT SECONDS
"""
import json
import re
import select
import socket
import sys
import time

HOST = "127.0.0.1"
http_port, indi_port, count, seconds = (int(a) for a in sys.argv[1:5])

indi = socket.create_connection((HOST, indi_port))
indi.sendall(b'<getProperties version="1.7" device="ZelmarFocus" name="READOUT_POSITION"/>\n')
streams = []
for _ in range(count):
    s = socket.create_connection((HOST, http_port))
    s.sendall(b"GET /readout/events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n")
    streams.append(s)

indi_seen = {}   # reading text -> when indiserver sent it
page_seen = []   # (reading text, when a stream got it)
buffers = {s: b"" for s in streams + [indi]}
number = re.compile(rb"<setNumberVector[^>]*READOUT_POSITION[^>]*>\s*<oneNumber[^>]*>\s*([-0-9.eE+]+)")
event = re.compile(rb'"reading":"([-0-9.]+)"')
end = time.monotonic() + seconds
while time.monotonic() < end:
    ready, _, _ = select.select(list(buffers), [], [], 0.5)
    now = time.monotonic()
    for s in ready:
        data = s.recv(65536)
        if not data:
            sys.exit("a stream ended")
        buffers[s] += data
        if s is indi:
            for match in number.finditer(buffers[s]):
                text = "%.5f" % float(match.group(1))
                indi_seen.setdefault(text, now)
            buffers[s] = buffers[s][-4096:] if len(buffers[s]) > 65536 else buffers[s]
            cut = buffers[s].rfind(b"</setNumberVector>")
            if cut >= 0:
                buffers[s] = buffers[s][cut:]
        else:
            for match in event.finditer(buffers[s]):
                page_seen.append((match.group(1).decode(), now))
            cut = buffers[s].rfind(b"\n\n")
            if cut >= 0:
                buffers[s] = buffers[s][cut + 2:]

delays = sorted((when - indi_seen[text]) * 1000 for text, when in page_seen if text in indi_seen)
if not delays:
    sys.exit("no reading reached the streams")
pick = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))]
print("%d streams, %d events matched to indiserver's updates: delay median %.1f ms, p95 %.1f ms, max %.1f ms"
      % (count, len(delays), pick(0.5), pick(0.95), delays[-1]))
