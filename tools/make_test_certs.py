#!/usr/bin/env python3
"""Makes throw-away certificates for the substitute Spotify servers with the openssl command.

    tools/make_test_certs.py DIR

DIR receives (PEM files):
  ca.pem                  the test CA; trust it (TUNEBEACON_CA_FILE) to reach the good listener
  other_ca.pem            a second CA that nobody trusts
  good.pem/.key           localhost, 127.0.0.1 and ::1, signed by the test CA
  wrong_host.pem/.key     only wrong-host.invalid, signed by the test CA
  expired.pem/.key        the good names, signed by the test CA, no longer valid
  untrusted.pem/.key      the good names, signed by the other CA
  meta.json               when the set runs out

An existing set in DIR is kept while it has more than a day to live, so many test processes can
share one set: creating it costs a second or two. A new set is made beside DIR and renamed into
place, so processes that start together never see half a set.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SET_VERSION = 1
VALID_DAYS = 30
GOOD_NAMES = "DNS:localhost,IP:127.0.0.1,IP:::1"
LEAF_EXTENSIONS = """basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName={names}
"""


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _make_ca(work, name, common_name):
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", str(VALID_DAYS),
             "-subj", f"/CN={common_name}",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=work)


def _make_request(work, name, common_name):
    _openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={common_name}",
             cwd=work)


def _sign(work, request, ca, out, names, days):
    ext = os.path.join(work, f"{out}.ext")
    with open(ext, "w", encoding="ascii") as f:
        f.write(LEAF_EXTENSIONS.format(names=names))
    # A negative day count gives a certificate whose validity ended before it was made.
    _openssl("x509", "-req", "-in", f"{request}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
             "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", str(days),
             "-extfile", ext, "-out", f"{out}.pem", cwd=work)
    os.remove(ext)


def _build(work):
    _make_ca(work, "ca", "Tunebeacon Test CA")
    _make_ca(work, "other_ca", "Tunebeacon Untrusted Test CA")
    _make_request(work, "good", "localhost")
    _sign(work, "good", "ca", "good", GOOD_NAMES, VALID_DAYS)
    _sign(work, "good", "ca", "expired", GOOD_NAMES, -1)
    _sign(work, "good", "other_ca", "untrusted", GOOD_NAMES, VALID_DAYS)
    for name in ("expired", "untrusted"):
        shutil.copyfile(os.path.join(work, "good.key"), os.path.join(work, f"{name}.key"))
    _make_request(work, "wrong_host", "wrong-host.invalid")
    _sign(work, "wrong_host", "ca", "wrong_host", "DNS:wrong-host.invalid", VALID_DAYS)
    for leftover in os.listdir(work):
        if leftover.endswith((".csr", ".srl")) or leftover in ("ca.key", "other_ca.key"):
            os.remove(os.path.join(work, leftover))
    with open(os.path.join(work, "meta.json"), "w", encoding="ascii") as f:
        json.dump({"version": SET_VERSION, "expires": time.time() + VALID_DAYS * 86400 - 3600}, f)


def _usable(directory):
    try:
        with open(os.path.join(directory, "meta.json"), encoding="ascii") as f:
            meta = json.load(f)
        return meta.get("version") == SET_VERSION and meta["expires"] - time.time() > 86400
    except (OSError, ValueError, KeyError):
        return False


def ensure_certs(directory):
    """Returns DIR after making sure it holds a usable set."""
    directory = os.path.abspath(directory)
    if _usable(directory):
        return directory
    parent = os.path.dirname(directory)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=os.path.basename(directory) + ".new.", dir=parent)
    try:
        _build(work)
        if os.path.isdir(directory) and not _usable(directory):
            stale = tempfile.mkdtemp(prefix=os.path.basename(directory) + ".old.", dir=parent)
            try:
                os.rename(directory, os.path.join(stale, "set"))
            except OSError:
                pass  # another process moved it first
            shutil.rmtree(stale, ignore_errors=True)
        try:
            os.rename(work, directory)
        except OSError:
            if not _usable(directory):  # lost the race to a process whose set is fine
                raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return directory


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        print(ensure_certs(argv[1]))
    except subprocess.CalledProcessError as e:
        print(f"openssl failed: {e.stderr.decode(errors='replace')}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
