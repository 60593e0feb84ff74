"""The bridge's resident memory, as the memory checks of the abuse runs read it."""


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise SystemExit("FAIL: the bridge is gone")
