#!/usr/bin/env python3
"""Counts the Wine server requests of one program run, by kind, per message.

    wine_requests.py LOG BASELINE_LOG MESSAGES IMAGE

IMAGE is the program's file name (quorvex-cli.exe).

LOG is the request trace of a Wine server started with "wineserver -f -d1" (its
stderr) while the program converted MESSAGES messages; BASELINE_LOG the same for the
program run on an empty folder, whose requests (starting and ending the process) are
taken off, so that what is left is the cost of the messages and their folders.

The program's own requests are those of its threads: the first thread that asks
for the program's image file by name, and every thread that one makes. A request
of the program that Wine hands to another process (the mount manager, for a
volume's serial number or a drive's type, answered by winedevice.exe) also counts
in "device requests served": each is a trip into that process and back.
"""
import collections
import re
import sys

LINE = re.compile(r"^([0-9a-f]{4}): (\w+)\((.*)$")


def count(path, image):
    """(requests by kind, device requests served by kind) of the program in the log."""
    main = None
    threads = set()
    pending_new_thread = set()
    requests = collections.Counter()
    served = collections.Counter()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            tid, name, rest = m.groups()
            if main is None:
                if name == "get_key_value" and image.lower() in rest.lower():
                    main = tid
                    threads.add(tid)
                else:
                    continue
            is_reply = rest.startswith(") = ")
            if name == "get_next_device_request" and is_reply:
                client = re.search(r"client_tid=([0-9a-f]{4})", rest)
                kind = re.search(r"params=\{(\w+)", rest)
                if client and kind and client.group(1) in threads and kind.group(1) in ("CREATE", "IOCTL", "CLOSE"):
                    served[kind.group(1)] += 1
                continue
            if tid not in threads:
                continue
            if name == "new_thread":
                if is_reply:
                    made = re.search(r"tid=([0-9a-f]{4})", rest)
                    if made and tid in pending_new_thread:
                        threads.add(made.group(1))
                    pending_new_thread.discard(tid)
                elif "process=ffffffff" in rest:
                    pending_new_thread.add(tid)
            if not is_reply:
                requests[name] += 1
            if name == "terminate_process" and tid == main and is_reply:
                break
    if main is None:
        sys.exit("%s: no request of %s found" % (path, image))
    return requests, served


def main():
    log, baseline_log, messages, image = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    requests, served = count(log, image)
    base_requests, base_served = count(baseline_log, image)
    requests.subtract(base_requests)
    served.subtract(base_served)
    total = sum(requests.values())
    total_served = sum(served.values())
    print("%s: %.1f Wine server requests per message, %.2f of them served by another process "
          "(the mount manager), over %d messages" % (image, total / messages, total_served / messages, messages))
    print("  %10s  %s" % ("per message", "request"))
    for name, n in requests.most_common():
        if n / messages >= 0.005:
            print("  %10.2f  %s" % (n / messages, name))
    for kind, n in served.most_common():
        if n / messages >= 0.005:
            print("  %10.2f  (device request %s, in the mount manager's process)" % (n / messages, kind))
    print()


if __name__ == "__main__":
    main()
