#!/usr/bin/env python3
"""Fails when a file of the repository reaches for a folder named shared beside the
repository: everything the project builds, tests and demonstrates with lives in it, so a
fresh clone into an empty folder works.

    stands_alone_test.py SOURCE_DIR

Scans the files git knows of (tracked, and new ones not ignored) in a checkout, else every
file under SOURCE_DIR but build*/ and .git. The patterns are put together from pieces, so
this file does not match them itself.
"""

import os
import re
import subprocess
import sys

UP = r"\.\."
SEP = r"[/\\]"
NAME = "sha" + "red"
QUOTE = "[\"']"
PATTERNS = [
    # the relative path, with either separator, however many levels up
    re.compile(UP + SEP + NAME + r"\b"),
    # the same as the parts of a path joined in Python
    re.compile(QUOTE + UP + QUOTE + r"\s*,\s*(?:" + QUOTE + UP + QUOTE + r"\s*,\s*)*"
               + QUOTE + NAME + QUOTE),
    # the same through pathlib, from the repository's parent
    re.compile(r"\.parent\s*/\s*" + QUOTE + NAME + QUOTE),
]


def files(root):
    try:
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], check=True,
                             capture_output=True, text=True).stdout.strip()
        if os.path.realpath(top) == os.path.realpath(root):
            return sorted({name.decode() for name in listed.split(b"\0") if name})
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for folder, dirs, names in os.walk(root):
        if folder == root:
            dirs[:] = [d for d in dirs if d != ".git" and not d.startswith("build")]
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def main():
    root = os.path.abspath(sys.argv[1])
    names = files(root)
    hits = []
    for name in names:
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            continue  # deleted in the work tree
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        for number, line in enumerate(text.splitlines(), 1):
            if any(p.search(line) for p in PATTERNS):
                hits.append(f"{name}:{number}: {line.strip()}")
    if not names:
        print(f"stands_alone_test: no files found under {root}", file=sys.stderr)
        return 1
    for hit in hits:
        print(hit, file=sys.stderr)
    if hits:
        print(f"stands_alone_test: {len(hits)} line(s) reach for a folder beside the "
              "repository; its data belongs in the repository (tests/data/)", file=sys.stderr)
        return 1
    print(f"stands_alone_test: {len(names)} files, none reaches beside the repository")
    return 0


if __name__ == "__main__":
    sys.exit(main())
