#!/usr/bin/env python3
"""The bridge's HTTP at its edges, on 127.0.0.1: requests far over the limits
refused with memory flat, and what HTTP/1.1 clients may do that a careless
server drops (pipelining, a half-close, HEAD, PUT without a length).

  limits.py PORT PID
"""
import os
import socket
import sys
import threading
import time

from process_memory import rss_kib

HOST = "127.0.0.1"
port = int(sys.argv[1])
pid = int(sys.argv[2])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr, flush=True)


def read_response(stream):
    """One response from a buffered socket file: (status, headers, body); None at the end."""
    line = stream.readline()
    if not line:
        return None
    status = int(line.split()[1])
    headers = {}
    while True:
        line = stream.readline()
        if line in (b"\r\n", b""):
            break
        name, _, value = line.decode("latin-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    body = stream.read(int(headers.get("content-length", "0")))
    return status, headers, body


def send_huge(head, total, piece):
    """Sends the head, then up to total bytes of piece after piece, until the
    bridge stops reading; returns the first line of its answer, or None."""
    s = socket.create_connection((HOST, port), timeout=20)
    answer = []

    def reader():
        try:
            data = s.recv(4096)
            answer.append(data)
        except OSError:
            answer.append(b"")

    t = threading.Thread(target=reader)
    t.start()
    sent = 0
    try:
        s.sendall(head)
        while sent < total:
            sent += s.send(piece)
    except OSError:
        pass  # refused before the end: what the bridge should do
    t.join(timeout=20)
    s.close()
    first = answer[0].split(b"\r\n", 1)[0] if answer and answer[0] else None
    return first, sent


def huge_requests():
    # 20,000 headers of 4000 bytes each (80 MB), and a 100 MB body.
    many, sent = send_huge(b"GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\n",
                           20000 * 4000, b"X-Filler: " + b"a" * 3988 + b"\r\n")
    check(many is None or b" 431 " in many, f"20,000 headers: {many}")
    check(sent < 10_000_000, f"20,000 headers: the bridge read {sent} bytes before refusing")
    big, sent = send_huge(b"PUT /api/v1/focuser/0/connected HTTP/1.1\r\nHost: x\r\nContent-Type: "
                          b"application/x-www-form-urlencoded\r\nContent-Length: 100000000\r\n\r\n",
                          100_000_000, b"Connected=true&" * 4096)
    check(big is None or b" 413 " in big, f"100 MB body: {big}")
    check(sent < 10_000_000, f"100 MB body: the bridge read {sent} bytes before refusing")
    return many, big


def pipelined():
    s = socket.create_connection((HOST, port), timeout=10)
    requests = b"".join(
        b"GET /api/v1/focuser/0/interfaceversion?ClientTransactionID=%d HTTP/1.1\r\nHost: x\r\n\r\n" % n
        for n in range(1, 6))
    s.sendall(requests)
    stream = s.makefile("rb")
    ids = []
    for _ in range(5):
        response = read_response(stream)
        if response is None:
            break
        ids.append(int(response[2].split(b'"ClientTransactionID":')[1].split(b",")[0]))
    s.close()
    check(ids == [1, 2, 3, 4, 5], f"pipelined requests answered {ids}")


def half_closed(tries):
    answered = 0
    for n in range(tries):
        s = socket.create_connection((HOST, port), timeout=10)
        s.sendall(b"GET /api/v1/focuser/0/name?ClientTransactionID=%d HTTP/1.1\r\nHost: x\r\n\r\n" % n)
        s.shutdown(socket.SHUT_WR)
        try:
            response = read_response(s.makefile("rb"))
        except OSError:
            response = None
        s.close()
        if response is not None and response[0] == 200 and b"ZelmarFocus" in response[2]:
            answered += 1
    check(answered == tries, f"half-closed requests: {answered} of {tries} answered")


def head_and_bodiless_put():
    s = socket.create_connection((HOST, port), timeout=10)
    s.sendall(b"HEAD /api/v1/focuser/0/name HTTP/1.1\r\nHost: x\r\n\r\n"
              b"PUT /api/v1/focuser/0/connected?ClientTransactionID=4 HTTP/1.1\r\nHost: x\r\n\r\n"
              b"GET /api/v1/focuser/0/name?ClientTransactionID=5 HTTP/1.1\r\nHost: x\r\n\r\n")
    stream = s.makefile("rb")
    # HEAD: the GET's status and length, no body (the next response follows at once).
    line = stream.readline()
    check(b" 200 " in line, f"HEAD: {line}")
    length = None
    while True:
        header = stream.readline()
        if header in (b"\r\n", b""):
            break
        if header.lower().startswith(b"content-length:"):
            length = int(header.split(b":")[1])
    check(length is not None and length > 0, f"HEAD: Content-Length {length}")
    # PUT without Content-Length: an empty body, so Connected is missing: ASCOM's 0x401.
    put = read_response(stream)
    check(put is not None and put[0] == 200 and b'"ErrorNumber":1025' in put[2], f"PUT without a body: {put}")
    after = read_response(stream)
    check(after is not None and b'"ClientTransactionID":5' in after[2], f"the request after them: {after}")
    s.close()


def main():
    before = rss_kib(pid)
    for _ in range(4):
        many, big = huge_requests()
    after = rss_kib(pid)
    print(f"20,000 headers: {many}; 100 MB body: {big}")
    print(f"resident memory: {before} KiB at the start, {after} KiB after ({after - before:+d} KiB)")
    # AddressSanitizer keeps freed memory in quarantine: a sanitized build
    # shows only the absence of crashes and leaks.
    if os.environ.get("ZELMAR_SANITIZED") != "1":
        check(after - before <= 5 * 1024, "memory grew by more than 5 MiB")
    pipelined()
    half_closed(40)
    head_and_bodiless_put()
    if failures:
        raise SystemExit(f"FAIL: {len(failures)} checks failed")
    print("PASS")


if __name__ == "__main__":
    main()
