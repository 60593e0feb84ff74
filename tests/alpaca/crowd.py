#!/usr/bin/env python3
"""A crowd against the bridge on loopback, bounded in count and time, while
one ordinary client polls the position:

  - 50 clients sending their headers a byte every half second, from 127.0.0.2,
    each reconnecting when dropped: each must be dropped within the bridge's
    5 s for whole headers (with a second's slack for its check);
  - 64 clients polling once a second on kept-alive connections, from
    127.0.0.3: every poll answered;
  - 5000 idle connections from 127.0.0.4: at most 64 held by the bridge
    (counted in /proc), the rest closed; dropped ones opened again;
  - the ordinary client, from 127.0.0.1, a fresh connection for each request
    at 10 Hz: every position a number, none kept waiting (see NOTICED_MS).

Each attacker comes from an address of its own (all of 127/8 is loopback),
as attackers on a network do; one address's crowd is held to 64 connections.

  crowd.py PORT PID SECONDS
"""
import http.client
import json
import multiprocessing
import os
import resource
import selectors
import socket
import sys
import threading
import time

HOST = "127.0.0.1"
port = int(sys.argv[1])
pid = int(sys.argv[2])
seconds = float(sys.argv[3])
# The ordinary client is served beside the crowd within 100 ms: that figure is
# the benchmark's (bench/bench_alpaca.sh), where the machine is quiet. Here,
# on a shared machine, the check is that it is served at all and without a
# wait a person would notice: a locked-out client gets no answer for seconds.
SERVED_MS = 100
NOTICED_MS = 1000
HEADERS_WITHIN = 5.0
failures = []
lock = threading.Lock()
stop = threading.Event()


def fail(what):
    with lock:
        failures.append(what)
        if len(failures) <= 20:
            print("FAIL:", what, file=sys.stderr, flush=True)


def connect_from(source, timeout=5.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect((HOST, port))
    return s


def closed_by_peer(s):
    """True when the bridge has closed the socket (end of stream or reset)."""
    try:
        return s.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def slow_headers(source, count, stats):
    """count clients that never finish their headers; each dropped one reconnects."""
    sel = selectors.DefaultSelector()
    clients = {}

    def open_one():
        try:
            s = connect_from(source)
        except OSError:
            return
        s.setblocking(False)
        s.send(b"GET /api/v1/focuser/0/position HTTP/1.1\r\nHost: x\r\nX-Slow: ")
        clients[s] = time.monotonic()
        sel.register(s, selectors.EVENT_READ)

    for _ in range(count):
        open_one()
    next_byte = time.monotonic()
    while not stop.is_set():
        for key, _ in sel.select(timeout=0.1):
            s = key.fileobj
            if closed_by_peer(s):
                lived = time.monotonic() - clients.pop(s)
                sel.unregister(s)
                s.close()
                stats["dropped"] += 1
                stats["longest"] = max(stats["longest"], lived)
                if lived > HEADERS_WITHIN + 1.5:
                    fail(f"a slow-header client was held {lived:.1f} s")
                open_one()
        if time.monotonic() >= next_byte:
            next_byte += 0.5
            for s in list(clients):
                try:
                    s.send(b"a")
                except OSError:
                    pass
    for s in clients:
        s.close()


def pollers(source, count, stats):
    """count kept-alive clients, each polling once a second, one after another."""
    connections = []
    for _ in range(count):
        c = http.client.HTTPConnection(HOST, port, timeout=10, source_address=(source, 0))
        connections.append(c)
    while not stop.is_set():
        started = time.monotonic()
        for c in connections:
            if stop.is_set():
                break
            try:
                c.request("GET", "/api/v1/focuser/0/interfaceversion?ClientID=9&ClientTransactionID=1")
                r = c.getresponse()
                r.read()
                if r.status != 200:
                    fail(f"a poller got HTTP {r.status}")
                stats["answered"] += 1
            except (OSError, http.client.HTTPException) as error:
                fail(f"a kept-alive poller got no answer: {error!r}")
                c.close()
        stop.wait(max(0.0, 1.0 - (time.monotonic() - started)))
    for c in connections:
        c.close()


def idle(source, count, stats):
    """count connections that send nothing; those the bridge closes are opened again, a few at a time."""
    held = []

    def open_some(n):
        for _ in range(n):
            if stop.is_set():
                return
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind((source, 0))
            s.setblocking(False)
            try:
                s.connect((HOST, port))
            except BlockingIOError:
                pass
            except OSError:
                s.close()
                continue
            held.append((s, time.monotonic()))
        stats["opened"] += n

    open_some(count)
    while not stop.is_set():
        stop.wait(0.5)
        now = time.monotonic()
        kept = []
        for s, since in held:
            try:
                s.getpeername()
            except OSError:
                # Not yet through the kernel's queue (its SYN waits for room
                # in the backlog): still connecting, or refused.
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                    kept.append((s, since))
                else:
                    s.close()
                    stats["closed"] += 1
                continue
            if closed_by_peer(s):
                s.close()
                stats["closed"] += 1
                continue
            kept.append((s, since))
        held[:] = kept
        # What the bridge itself holds: a socket the client sees connected
        # may still wait in the kernel's queue, or for its handshake to end.
        stats["most_held"] = max(stats["most_held"], bridge_connections_from(source))
        open_some(min(200, count - len(held)))
    for s, _ in held:
        s.close()


def bridge_connections_from(address):
    """The bridge's own open TCP connections from that IPv4 address (on an
    IPv6 socket too, as a mapped address), from /proc."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    four = socket.inet_aton(address)[::-1].hex().upper()
    peers = {f"{four}:", f"0000000000000000FFFF0000{four}:"}
    count = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as lines:
            next(lines)
            for line in lines:
                fields = line.split()
                local, remote, state, inode = fields[1], fields[2], fields[3], fields[9]
                # 01: established
                if state == "01" and int(local.split(":")[1], 16) == port and inode in inodes \
                        and any(remote.startswith(peer) for peer in peers):
                    count += 1
    return count


def ordinary(seconds, results):
    """In a process of its own: the crowd's threads never hold its interpreter."""
    times, problems = [], []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        started = time.monotonic()
        try:
            c = http.client.HTTPConnection(HOST, port, timeout=5)
            c.request("GET", "/api/v1/focuser/0/position?ClientID=1&ClientTransactionID=2")
            r = c.getresponse()
            reply = json.loads(r.read())
            c.close()
            took = (time.monotonic() - started) * 1000
            times.append(took)
            if r.status != 200 or reply["ErrorNumber"] != 0 or not isinstance(reply.get("Value"), int):
                problems.append(f"the ordinary client's position: HTTP {r.status} {reply}")
            if took > NOTICED_MS:
                problems.append(f"the ordinary client waited {took:.0f} ms for its position")
        except (OSError, http.client.HTTPException, ValueError) as error:
            problems.append(f"the ordinary client got no answer: {error!r}")
        time.sleep(max(0.0, 0.1 - (time.monotonic() - started)))
    results.send((times, problems))


def main():
    # The crowd's own descriptors: 5000 idle ones and the rest.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < 6000:
        if hard != resource.RLIM_INFINITY and hard < 6000:
            raise SystemExit(f"FAIL: this test needs 6000 open files; the hard limit is {hard}")
        resource.setrlimit(resource.RLIMIT_NOFILE, (6000, hard))

    slow = {"dropped": 0, "longest": 0.0}
    polls = {"answered": 0}
    idles = {"opened": 0, "closed": 0, "most_held": 0}
    receiver, sender = multiprocessing.Pipe(duplex=False)
    plain_client = multiprocessing.Process(target=ordinary, args=(seconds, sender))
    plain_client.start()
    threads = [threading.Thread(target=slow_headers, args=("127.0.0.2", 50, slow)),
               threading.Thread(target=pollers, args=("127.0.0.3", 64, polls)),
               threading.Thread(target=idle, args=("127.0.0.4", 5000, idles))]
    for t in threads:
        t.start()
    times, problems = receiver.recv() if receiver.poll(seconds + 30) else ([], ["the ordinary client did not end"])
    plain_client.join(timeout=30)
    for problem in problems:
        fail(problem)
    stop.set()
    for t in threads:
        t.join(timeout=60)
        if t.is_alive():
            fail("a client thread did not end")

    times = sorted(times)
    if times:
        late = sum(1 for took in times if took > SERVED_MS)
        print(f"ordinary client: {len(times)} positions, median {times[len(times) // 2]:.1f} ms, "
              f"slowest {times[-1]:.1f} ms, {late} over {SERVED_MS} ms (none may pass {NOTICED_MS} ms)")
    print(f"slow-header clients: {slow['dropped']} dropped, held at most {slow['longest']:.1f} s")
    print(f"kept-alive pollers: {polls['answered']} polls answered")
    print(f"idle connections: {idles['opened']} opened, {idles['closed']} closed by the bridge, "
          f"at most {idles['most_held']} held by the bridge at once")
    if len(times) < seconds * 5:
        fail(f"only {len(times)} positions in {seconds} s")
    if slow["dropped"] < 50:
        fail(f"only {slow['dropped']} slow-header clients dropped")
    # A connection the bridge has let go is closed a moment later, and /proc
    # is read a file at a time: one or two more may show for an instant.
    if idles["most_held"] > 64 + 2:
        fail(f"{idles['most_held']} idle connections from one address held")
    if idles["closed"] < 4900:
        fail(f"only {idles['closed']} of the idle connections closed")
    if polls["answered"] < 64 * (seconds - 2):
        fail(f"only {polls['answered']} polls answered")
    if failures:
        raise SystemExit(f"FAIL: {len(failures)} checks failed")
    print("PASS")


if __name__ == "__main__":
    main()
