#!/usr/bin/env python3
"""Runs a command beside the substitute Spotify services, for test programs that cannot start
them themselves (a Windows program under Wine).

    with_substitute.py --certs DIR [--trust PROGRAM...] -- COMMAND...

Starts tools/substitute_spotify.py, runs the --trust command with the test CA's file as its
last argument when one is given (it adds the CA to the Wine prefix's store), then runs COMMAND
with the server's ready line in TUNEBEACON_SUBSTITUTE_READY, stops the server and exits with
COMMAND's status.
"""

import argparse
import json
import os
import subprocess
import sys

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "substitute_spotify.py")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True)
    parser.add_argument("--trust", nargs="+", default=[])
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    server = subprocess.Popen([sys.executable, SCRIPT, "--certs", args.certs,
                               "--exit-with-stdin"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        ready = json.loads(line)
        if args.trust:
            subprocess.run(args.trust + [ready["ca_file"]], check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        env = dict(os.environ, TUNEBEACON_SUBSTITUTE_READY=line.strip())
        return subprocess.run(args.command, env=env).returncode
    finally:
        server.stdin.close()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


if __name__ == "__main__":
    sys.exit(main())
