#!/usr/bin/env python3
"""A bounded abuse run against the bridge on 127.0.0.1: bad requests of every
kind, then 1000 requests a second for 10 s. Checks that the bridge lives,
still answers, and that its memory is flat (resident size before and after).

  abuse.py PORT PID
"""
import http.client
import os
import socket
import sys
import threading
import time

from process_memory import rss_kib

HOST = "127.0.0.1"
port = int(sys.argv[1])
pid = int(sys.argv[2])


def raw(data, timeout=10.0):
    """Sends bytes as they are; returns the start of what came back (maybe nothing)."""
    with socket.create_connection((HOST, port), timeout=timeout) as s:
        try:
            s.sendall(data)
        except OSError:
            pass  # the bridge may refuse before it has read everything
        try:
            return s.recv(65536)
        except OSError:
            return b""


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def position(connection):
    connection.request("GET", "/api/v1/focuser/0/position?ClientID=1&ClientTransactionID=1")
    response = connection.getresponse()
    response.read()
    return response.status


def flood(seconds, rate, statuses, lock):
    """rate requests a second on kept-alive connections, mixed good and bad."""
    paths = ["/api/v1/focuser/0/position?ClientTransactionID=1", "/api/v1/focuser/0/nosuch",
             "/management/v1/configureddevices", "/api/v1/focuser/0/position?ClientTransactionID=%zz%00",
             "/api/v1/focuser/0/connected?ClientID=%FF%C3%28"]
    connection = http.client.HTTPConnection(HOST, port, timeout=10)
    deadline = time.monotonic() + seconds
    interval = 1.0 / rate
    next_at = time.monotonic()
    n = 0
    while time.monotonic() < deadline:
        path = paths[n % len(paths)]
        n += 1
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            response.read()
            code = response.status
        except (OSError, http.client.HTTPException):
            code = "failed"
            connection.close()
            connection = http.client.HTTPConnection(HOST, port, timeout=10)
        with lock:
            statuses[code] = statuses.get(code, 0) + 1
        next_at += interval
        pause = next_at - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    connection.close()


def main():
    # Warm up: the buffers a busy bridge has anyway, 32 clients at once.
    lock = threading.Lock()
    warm = {}
    threads = [threading.Thread(target=flood, args=(2, 50, warm, lock)) for _ in range(32)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    before = rss_kib(pid)

    kinds = {
        "huge body (20 MB)": b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 20000000\r\n\r\n" + b"Connected=true&" * 200000,
        "body longer than said": b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nConnected=true" + b"x" * 100000,
        "huge chunked body (50 MB)": b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + (b"10000\r\n" + b"a" * 0x10000 + b"\r\n") * 800 + b"0\r\n\r\n",
        "bad chunk sizes": b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n",
        "negative length": b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
        "long URI": b"GET /api/v1/focuser/0/position?" + b"a" * 200000 + b" HTTP/1.1\r\nHost: x\r\n\r\n",
        "many headers": b"GET /api/v1/focuser/0/position HTTP/1.1\r\n" + b"X-A: b\r\n" * 20000 + b"\r\n",
        "101 headers": b"GET /api/v1/focuser/0/position HTTP/1.1\r\n" + b"X-A: b\r\n" * 101 + b"\r\n",
        "long header": b"GET /api/v1/focuser/0/position HTTP/1.1\r\nX-A: " + b"b" * 200000 + b"\r\n\r\n",
        "garbage": bytes(range(256)) * 64,
        "no HTTP version": b"GET /api/v1/focuser/0/position\r\n\r\n",
        "bad method": b"FROB /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n\r\n",
        "bad percent escapes": b"GET /api/v1/focuser/0/position?ClientTransactionID=%zz%%%0 HTTP/1.1\r\nHost: x\r\n\r\n",
        "NUL and bad UTF-8": b"GET /api/v1/focuser/0/position?Client\x00ID=\xc3\x28\xff HTTP/1.1\r\nHost: x\r\n\r\n",
        "bad UTF-8 in form": b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 14\r\n\r\nConnected=\xff\xfe\x00%",
        "HTTP/0.9 request": b"GET /\r\n",
        "only a request line": b"GET / HTTP/1.1\r\n",
    }
    def bad_requests():
        for name, data in kinds.items():
            answer = raw(data)
            first_line = answer.split(b"\r\n", 1)[0].decode("latin-1") if answer else "(connection closed)"
            print(f"{name}: {first_line}")
        # A request that never finishes is dropped by the bridge's read time-out, not kept.
        stalled = socket.create_connection((HOST, port), timeout=30)
        stalled.sendall(b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nConn")
        start = time.monotonic()
        try:
            stalled.recv(1024)
        except OSError:
            pass
        print(f"stalled request: closed after {time.monotonic() - start:.1f} s")
        stalled.close()

    def flood_at_1000(seconds):
        """1000 requests a second: 10 clients at 100 each."""
        statuses = {}
        threads = [threading.Thread(target=flood, args=(seconds, 100, statuses, lock)) for _ in range(10)]
        started = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.monotonic() - started
        total = sum(statuses.values())
        print(f"flood: {total} requests in {took:.1f} s ({total / took:.0f}/s): {statuses}")
        if statuses.get("failed", 0):
            raise SystemExit(f"FAIL: {statuses['failed']} requests of the flood got no answer")
        if total < 900 * seconds:
            raise SystemExit(f"FAIL: only {total} requests in {seconds} s")

    bad_requests()
    flood_at_1000(10)
    middle = rss_kib(pid)
    # Once more: what a leak would add shows apart from what a first run settles.
    bad_requests()
    flood_at_1000(3)

    # The bridge still answers, and its memory is where it was.
    connection = http.client.HTTPConnection(HOST, port, timeout=10)
    if position(connection) != 200:
        raise SystemExit("FAIL: no answer after the abuse")
    connection.close()
    after = rss_kib(pid)
    print(f"resident memory: {before} KiB before, {middle} KiB after the first run ({middle - before:+d} KiB), "
          f"{after} KiB after the second ({after - middle:+d} KiB)")
    # Flat: a few MiB for what a first run settles (the huge bodies alone were
    # 70 MB), and next to nothing for a second.
    # AddressSanitizer keeps freed memory in quarantine: a sanitized build
    # shows no flatness, only the absence of crashes and leaks.
    sanitized = os.environ.get("ZELMAR_SANITIZED") == "1"
    if not sanitized and (middle - before > 4096 or after - middle > 1024):
        raise SystemExit("FAIL: memory is not flat")
    print("PASS")


if __name__ == "__main__":
    main()
