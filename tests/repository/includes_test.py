#!/usr/bin/env python3
"""Fails when a source file includes a folder of the program that its own folder may not
reach: the front ends speak only to the shell, and each room of spotify/ stays inside what it
is (the transport knows nothing of Spotify; the Web API nothing of the sign-in).

    includes_test.py SOURCE_DIR

Every "..." include under src/ is checked against the first rule whose folder holds the file.
"""

import os
import re
import sys

FRONT_END = ("shell/", "common/")
RULES = [
    # folder                      may include (prefixes of the included path)
    ("shell/qt/", FRONT_END),
    ("shell/win32/", FRONT_END),
    ("common/", ("common/",)),
    ("spotify/session_bus/", ("common/", "spotify/session_bus/")),
    ("spotify/transport/", ("common/", "spotify/transport/")),
    ("spotify/web_api/", ("common/", "spotify/transport/", "spotify/web_api/")),
    ("spotify/sign_in/", ("common/", "spotify/transport/", "spotify/web_api/",
                          "spotify/sign_in/", "spotify/session_bus/", "settings/registry.h")),
    ("spotify/local_player/", ("common/", "spotify/local_player/", "spotify/session_bus/")),
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main():
    src = os.path.join(sys.argv[1], "src")
    faults = []
    for folder, _, names in os.walk(src):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            rule = next((r for r in RULES if relative.startswith(r[0])), None)
            if rule is None:
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                if "/" not in included:
                    continue  # a generated or a toolkit's own header beside the file
                if not included.startswith(rule[1]):
                    faults.append(f"src/{relative}: includes {included}, which {rule[0]} may not")
    for fault in sorted(faults):
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
