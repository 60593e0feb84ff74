#!/usr/bin/env python3
"""CLIENTS threads poll GET position on 127.0.0.1:PORT at RATE Hz each for
SECONDS, each on its own kept-alive connection; prints latency percentiles.

  bench_alpaca_poll.py PORT CLIENTS RATE SECONDS [--after S]

With --after S, latencies of the first S seconds are not counted (the
connections are made and kept meanwhile).
"""
import http.client
import sys
import threading
import time

port, clients, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
after = float(sys.argv[6]) if len(sys.argv) > 6 and sys.argv[5] == "--after" else 0.0
counted_from = time.monotonic() + after
latencies = []
errors = []
lock = threading.Lock()


def poll(number):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    # Connected is each client's own.
    connection.request("PUT", "/api/v1/focuser/0/connected", body=f"Connected=true&ClientID={number + 1}",
                       headers={"Content-Type": "application/x-www-form-urlencoded"})
    connection.getresponse().read()
    mine = []
    transaction = 0
    # Clients start spread over one period, as independent programs would.
    next_at = time.monotonic() + number / (clients * rate)
    deadline = time.monotonic() + seconds
    while next_at < deadline:
        pause = next_at - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        transaction += 1
        start = time.perf_counter()
        try:
            connection.request("GET", f"/api/v1/focuser/0/position?ClientID={number + 1}&ClientTransactionID={transaction}")
            response = connection.getresponse()
            body = response.read()
            if time.monotonic() >= counted_from:
                mine.append(time.perf_counter() - start)
            if response.status != 200 or b'"ErrorNumber":0' not in body:
                errors.append(body[:200])
        except (OSError, http.client.HTTPException) as error:
            errors.append(str(error))
            connection.close()
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        next_at += 1.0 / rate
    connection.close()
    with lock:
        latencies.extend(mine)


threads = [threading.Thread(target=poll, args=(n,)) for n in range(clients)]
for t in threads:
    t.start()
for t in threads:
    t.join()
latencies.sort()


def percentile(p):
    return 1000 * latencies[min(len(latencies) - 1, int(p / 100 * len(latencies)))]


print(f"{len(latencies)} requests from {clients} clients at {rate:g} Hz over {seconds - after:g} s, {len(errors)} errors")
print(f"latency ms: p50 {percentile(50):.2f}, p90 {percentile(90):.2f}, p99 {percentile(99):.2f}, "
      f"p99.9 {percentile(99.9):.2f}, max {1000 * latencies[-1]:.2f}")
if errors:
    print("first error:", errors[0])
