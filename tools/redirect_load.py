#!/usr/bin/env python3
"""A burst of connections to the program's redirect listener, half of them hostile.

    tools/redirect_load.py --port PORT [--connections N] [--open K] [--host 127.0.0.1]

Makes N connections to the listener on loopback, at most K open at once. Every second one is a
well-formed sign-in redirect (GET /?code=...&state=...) that must be answered with 200; the
others take turns at four kinds of trouble:
  silent     connects and sends nothing
  partial    sends half a request line and stops
  garbage    sends a line that is not HTTP
  oversized  sends a header far beyond any sensible limit
The silent and partial ones are held open, without reading, until standard input ends (or the
listener closes them), so they pile up for as long as the burst lasts.

When every well-formed request has its answer or has been closed, prints one JSON line:
  {"connections": N, "good": G, "answered": A, "refused": R, "seconds": S, ...}
where refused counts well-formed requests closed or reset without a 200 answer after two more
tries (as a browser tries again on a connection closed before any answer; retried counts the
tries again), held the stalled
connections still open and stalled_closed those the listener has closed. Then holds the stalled
connections until standard input ends, and exits.
"""

import argparse
import json
import resource
import selectors
import socket
import sys
import time

GOOD = b"GET /?code=load&state=not-this-run HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
TROUBLE = [
    ("silent", b""),
    ("partial", b"GET /?code=stal"),
    ("garbage", b"HELLO THERE\r\n\r\n"),
    ("oversized", b"GET / HTTP/1.1\r\nX-Fill: " + b"x" * 64 * 1024 + b"\r\n\r\n"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--connections", type=int, default=2000)
    parser.add_argument("--open", type=int, default=200)
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    selector = selectors.DefaultSelector()
    held = set()  # stalled connections, kept until the end or until the listener closes them
    counts = {"connections": 0, "good": 0, "answered": 0, "refused": 0, "retried": 0,
              "trouble": 0, "connect_failed": 0, "stalled_closed": 0}
    retries = []  # well-formed requests to try again, with the tries they have left
    active = 0  # connections still waiting for something: good ones and those being sent
    started = time.monotonic()

    def finish(sock):
        nonlocal active
        selector.unregister(sock)
        sock.close()
        active -= 1

    def unanswered(state):
        if state["tries"] > 0:
            counts["retried"] += 1
            retries.append(state["tries"] - 1)
        else:
            counts["refused"] += 1

    def open_one(index, tries=None):
        nonlocal active
        sock = socket.socket(socket.AF_INET6 if ":" in args.host else socket.AF_INET)
        sock.setblocking(False)
        sock.connect_ex((args.host, args.port))
        counts["connections"] += 1
        if tries is not None:
            kind, payload = "good", GOOD
        elif index % 2 == 0:
            counts["good"] += 1
            kind, payload, tries = "good", GOOD, 2
        else:
            counts["trouble"] += 1
            kind, payload = TROUBLE[(index // 2) % len(TROUBLE)]
        state = {"kind": kind, "out": payload, "in": b"", "tries": tries}
        selector.register(sock, selectors.EVENT_WRITE, state)
        active += 1

    next_index = 0
    while next_index < args.connections or active > 0 or retries:
        while retries and active < args.open:
            open_one(None, retries.pop())
        while next_index < args.connections and active < args.open:
            open_one(next_index)
            next_index += 1
        for key, events in selector.select(timeout=1.0):
            sock, state = key.fileobj, key.data
            if events & selectors.EVENT_WRITE:
                if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR):
                    if state["kind"] == "good":
                        unanswered(state)
                    counts["connect_failed"] += 1
                    finish(sock)
                    continue
                try:
                    sent = sock.send(state["out"]) if state["out"] else 0
                except OSError:
                    if state["kind"] == "good":
                        unanswered(state)
                    finish(sock)
                    continue
                state["out"] = state["out"][sent:]
                if not state["out"]:
                    if state["kind"] in ("silent", "partial"):
                        # Held without reading; watched only for the listener closing it.
                        state["kind"] = "held"
                        selector.modify(sock, selectors.EVENT_READ, state)
                        held.add(sock)
                        active -= 1
                    else:
                        selector.modify(sock, selectors.EVENT_READ, state)
            elif events & selectors.EVENT_READ:
                try:
                    data = sock.recv(65536)
                except OSError:
                    data = b""
                if state["kind"] == "held":
                    if not data:
                        selector.unregister(sock)
                        held.discard(sock)
                        sock.close()
                        counts["stalled_closed"] += 1
                    continue
                if data:
                    state["in"] += data
                    continue
                if state["kind"] == "good":
                    if state["in"].startswith(b"HTTP/1.1 200 "):
                        counts["answered"] += 1
                    elif state["in"]:
                        counts["refused"] += 1  # answered, but not as a redirect should be
                    else:
                        unanswered(state)
                finish(sock)

    counts["seconds"] = round(time.monotonic() - started, 3)
    counts["held"] = len(held)
    print(json.dumps(counts), flush=True)
    sys.stdin.read()
    for sock in held:
        sock.close()


if __name__ == "__main__":
    main()
