#!/usr/bin/env python3
"""What the poll costs in real time: build/bin/tunebeacon, offscreen, against the substitute
services playing a timeline of another device (tracks of three to four minutes with real
progress and length, a skip, a pause), for MINUTES minutes, with the messenger recorder
standing in for a messenger window. It starts with the first-start settings ("Source" absent,
"PoolInterval" 500, start minimized) and signs in through a stand-in browser. Offscreen there is
no notification area, so the window is minimized rather than hidden and counts as seen: the
waits of a line nobody sees are bench/pace_hour's to show.

    bench/pace_cost.py [--minutes 10] [--program build/bin/tunebeacon]

Prints the currently-playing requests (and per hour), the program's CPU seconds (user +
system, and per hour), and each change of the timeline with the time until the messenger's
line showed it.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLIENT_ID = "0123456789abcdef0123456789abcdef"
LENGTHS = [183000, 241000, 207000, 196000, 228000, 214000]


def timeline(minutes):
    tracks = [{"title": "Track %d" % (i + 1), "artists": ["Far Band"],
               "duration_ms": LENGTHS[i % len(LENGTHS)]} for i in range(40)]
    # One skip and one pause in the run, as in an hour of listening.
    skip = int(minutes * 60000 * 0.34) + 37000
    pause = int(minutes * 60000 * 0.69) + 12000
    events = [{"at_ms": skip, "do": "skip"}, {"at_ms": pause, "do": "pause"},
              {"at_ms": pause + 60000, "do": "resume"}]
    return {"tracks": tracks, "events": events, "speed": 1}


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class Run:
    def __init__(self, name, program, recorder, minutes):
        self.name, self.program, self.recorder, self.minutes = name, program, recorder, minutes
        self.work = tempfile.mkdtemp(prefix="tunebeacon-pace.")
        self.seen = []  # (time, text) of each message, as the recorder's file grew

    def start(self):
        w = self.work
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("TUNEBEACON_") and k not in ("DISPLAY", "WAYLAND_DISPLAY",
                                                                "DBUS_SESSION_BUS_ADDRESS")}
        for d in ("home", "config/tunebeacon", "data", "cache", "run"):
            os.makedirs(os.path.join(w, d), exist_ok=True)
        os.chmod(os.path.join(w, "run"), 0o700)
        env.update(HOME=w + "/home", XDG_CONFIG_HOME=w + "/config", XDG_DATA_HOME=w + "/data",
                   XDG_CACHE_HOME=w + "/cache", XDG_RUNTIME_DIR=w + "/run",
                   QT_QPA_PLATFORM="offscreen")
        self.substitute = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tools/substitute_spotify.py"), "--certs",
             w + "/certs", "--log", w + "/requests.jsonl", "--client-id", CLIENT_ID,
             "--exit-with-stdin"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, env=env)
        ports = json.loads(self.substitute.stdout.readline())
        self.control = "http://127.0.0.1:%d" % ports["control"]
        base, ca = ports["base_url"], ports["ca_file"]
        with open(w + "/config/tunebeacon/settings.reg", "w", newline="") as f:
            # The first start's values, but the sign-in through the system browser.
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\r\n\"ExternalAuth\"=dword:00000001\r\n")
        with open(w + "/browser", "w") as f:
            f.write('#!/bin/sh\nexec curl -sS -L --max-time 60 --cacert "%s" -o /dev/null '
                    '"$1&auto_redirect=1"\n' % ca)
        os.chmod(w + "/browser", 0o755)
        env.update(BROWSER=w + "/browser", TUNEBEACON_API_URL=base, TUNEBEACON_ACCOUNTS_URL=base,
                   TUNEBEACON_CA_FILE=ca, TUNEBEACON_CLIENT_ID=CLIENT_ID,
                   TUNEBEACON_REDIRECT_PORT=str(free_port()))
        self.record = w + "/record.txt"
        if self.recorder:
            env["TUNEBEACON_MESSENGER_RECORD"] = self.record
        self.post("/timeline", timeline(self.minutes))
        self.started = time.time()
        self.process = subprocess.Popen([self.program], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)

    def post(self, path, value):
        request = urllib.request.Request(self.control + path, data=json.dumps(value).encode())
        return json.load(urllib.request.urlopen(request))

    def get(self, path):
        return json.load(urllib.request.urlopen(self.control + path))

    def watch(self, until):
        size = 0
        while time.time() < until:
            try:
                now = os.path.getsize(self.record)
            except OSError:
                now = 0
            if now > size:
                stamp = time.time()
                with open(self.record, encoding="ascii") as f:
                    f.seek(size)
                    for line in f.read().splitlines():
                        text = bytes.fromhex(line.split()[2]).decode("utf-16-le").rstrip("\0")
                        self.seen.append((stamp, text))
                size = now
            time.sleep(0.02)

    def finish(self):
        cpu = cpu_seconds(self.process.pid)
        polls = len(self.get("/requests?path=/v1/me/player/currently-playing"))
        changes = self.get("/timeline")["changes"]
        os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait(timeout=20)
        self.substitute.stdin.close()
        self.substitute.wait(timeout=20)
        shutil.rmtree(self.work, ignore_errors=True)
        hours = self.minutes / 60.0
        print("%s: %d requests in %d min (%.0f an hour), CPU %.2f s (%.1f s an hour)" % (
            self.name, polls, self.minutes, polls / hours, cpu, cpu / hours))
        for change in changes[1:] if self.recorder else []:
            before = [t for (s, t) in self.seen if s < change["at"]]
            last = before[-1] if before else None
            after = [(s, t) for (s, t) in self.seen if s >= change["at"] and t != last]
            late = "%.2f s" % (after[0][0] - change["at"]) if after else "never"
            print("  %7.1f s %-6s %-9s line after %s" % (change["at_ms"] / 1000.0, change["why"],
                                                       change["title"], late))


def free_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=int, default=10)
    parser.add_argument("--program", default=os.path.join(ROOT, "build/bin/tunebeacon"))
    args = parser.parse_args()
    runs = [Run("a messenger window (the recorder)", args.program, True, args.minutes)]
    for run in runs:
        run.start()
    until = time.time() + args.minutes * 60
    watcher = threading.Thread(target=runs[0].watch, args=(until,))
    watcher.start()
    watcher.join()
    for run in runs:
        run.finish()


if __name__ == "__main__":
    main()
