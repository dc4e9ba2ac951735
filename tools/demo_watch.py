#!/usr/bin/env python3
"""Tells on standard error what a demo run does while it runs: when the program opens the
sign-in page and when it has signed in (from the substitute services' request log), and each
Now Playing message that the messenger recorder appends, as text, once: the program sends the
line again now and then while it stays the same, and only a change is news to the watcher:

    demo: Now Playing: Ida Marsh - Northern Lanterns
    demo: Now Playing: cleared

    tools/demo_watch.py --record FILE --requests FILE --while-pid PID

--record is the TUNEBEACON_MESSENGER_RECORD file (a line "1351 256 <512 hex digits>" per
message), --requests the JSONL log of tools/substitute_spotify.py. Both may not exist yet.
When the process PID has ended, or on SIGTERM, it takes a last look at both files and ends.
"""

import argparse
import json
import os
import signal
import sys
import time


def message_text(payload):
    """The message as a reader sees it. The payload is UTF-16LE up to its first NUL:
    \\0Category\\0Enabled\\0Format\\0Arg0\\0Arg1\\0Arg2\\0WMContentID, "\\0" being two
    characters, a backslash and a zero."""
    text = payload.decode("utf-16-le", "replace").split("\0", 1)[0]
    if not text:
        return "Now Playing: (an empty message)"
    fields = text.split("\\0")
    if len(fields) < 7:
        return f"Now Playing: (a message of another form: {text!r})"
    category, enabled, shape, args = fields[1], fields[2], fields[3], fields[4:7]
    if enabled != "1":
        return "Now Playing: cleared"
    shown = shape
    for i, arg in enumerate(args):
        shown = shown.replace("{%d}" % i, arg)
    return f"Now Playing: {shown}" if category == "Music" else f"Now Playing ({category}): {shown}"


def record_line_text(line):
    parts = line.split()
    try:
        return message_text(bytes.fromhex(parts[2]))
    except (IndexError, ValueError):
        return f"Now Playing: (an unreadable record line: {line[:40]!r})"


def request_text(request, said):
    """A line for the requests that tell how the sign-in goes; None for the others. The
    request's body and query hold codes and tokens, so nothing of them is shown."""
    path, status = request.get("path"), request.get("status")
    if path == "/authorize" and "page" not in said:
        said.add("page")
        return "demo: the program opened the sign-in page"
    if path == "/api/token":
        renewal = request.get("body", "").startswith("grant_type=refresh_token")
        if status != 200:
            return f"demo: the accounts service refused the token request (status {status})"
        if renewal:
            return "demo: the program renewed its access token"
        return "demo: signed in: the program exchanged its sign-in code for an access token"
    return None


class Follower:
    """The complete lines appended to a file since the last look."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = b""

    def new_lines(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        *lines, self.partial = (self.partial + data).split(b"\n")
        return [line.decode("utf-8", "replace") for line in lines if line.strip()]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A child of ours that has ended but is not reaped yet still answers; its state says.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--requests", required=True)
    parser.add_argument("--while-pid", type=int, required=True)
    args = parser.parse_args()

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    record, requests = Follower(args.record), Follower(args.requests)
    said = set()
    last_message = [None]

    def look():
        for line in requests.new_lines():
            try:
                text = request_text(json.loads(line), said)
            except (ValueError, AttributeError):
                continue
            if text:
                print(text, file=sys.stderr, flush=True)
        for line in record.new_lines():
            text = record_line_text(line)
            if text != last_message[0]:
                last_message[0] = text
                print("demo: " + text, file=sys.stderr, flush=True)

    while not stopping and alive(args.while_pid):
        look()
        time.sleep(0.1)
    look()
    return 0


if __name__ == "__main__":
    sys.exit(main())
