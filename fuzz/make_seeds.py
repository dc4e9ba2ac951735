#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into DEST/<target>/, from the Web API answers
of tests/data/spotify, the project's other test data and language files, and the
hand-written seeds in fuzz/seeds/.

Usage: fuzz/make_seeds.py DEST
The answer targets read a header before the body (fuzz/fuzz_input.h): status, little-endian,
and a Content-Type index."""
import pathlib
import shutil
import struct
import sys

repo = pathlib.Path(__file__).resolve().parent.parent
spotify = repo / "tests" / "data" / "spotify"
dest = pathlib.Path(sys.argv[1])


def answer(status, body, content_type=0):
    return struct.pack("<HB", status, content_type) + body


def write(target, name, data):
    folder = dest / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


bodies = {p.name: p.read_bytes() for p in sorted(spotify.glob("*")) if p.name != "README.md"}
if not bodies:
    sys.exit(f"make_seeds: no Web API bodies in {spotify}")

for name, body in bodies.items():
    write("poll_answer_fuzz", name, answer(200, body))
write("poll_answer_fuzz", "no-content", answer(204, b""))
write("poll_answer_fuzz", "expired", answer(401, b'{"error":{"status":401,"message":"The access token expired"}}'))
write("poll_answer_fuzz", "latin1", answer(200, b'{"is_playing":true,"item":{"name":"Caf\xe9","artists":[{"name":"\xc9"}]}}', 3))
write("poll_answer_fuzz", "utf16", answer(200, '{"is_playing":false,"item":{"name":"\u266a","artists":[]}}'.encode("utf-16"), 2))

pictures = [p.read_bytes() for p in sorted((repo / "tests" / "data" / "jpeg").glob("*.*g"))]
for name, body in bodies.items():
    if name.startswith("me_profile"):
        for i, picture in enumerate(pictures):
            write("profile_answer_fuzz", f"{name}-{i}",
                  answer(200, struct.pack("<H", len(body)) + body + picture))
        write("profile_answer_fuzz", name, answer(200, struct.pack("<H", len(body)) + body))
write("profile_answer_fuzz", "unauthorized", answer(401, struct.pack("<H", 2) + b"{}"))

tokens = {
    "granted": b'{"access_token":"BQD-x_y","token_type":"Bearer","scope":"user-read-private",'
               b'"expires_in":3600,"refresh_token":"AQC-r"}',
    "renewed": b'{"access_token":"BQE","token_type":"bearer","expires_in":"3600"}',
    "refused": b'{"error":"invalid_grant","error_description":"Refresh token revoked"}',
    "odd": b'{"access_token":null,"token_type":7,"expires_in":-1,"error":{"status":400}}',
}
for name, body in tokens.items():
    for refresh in (0, 1):
        status = 400 if name == "refused" else 200
        write("token_answer_fuzz", f"{name}-{refresh}", answer(status, bytes([refresh]) + body))

for ini in sorted((repo / "lang").glob("*.ini")) + sorted((repo / "tests" / "data" / "localization").glob("*.ini")):
    write("private_profile_fuzz", ini.name, b"\0" + ini.read_bytes())

texts = [("Music", "Ida Marsh", "Northern Lanterns", ""),
         ("Games", "\ud83c\udfb5 \u00e9\u20ac", "", "x" * 60), ("", "", "", "")]
for i, parts in enumerate(texts):
    units = "\x01".join(parts).encode("utf-16-le", "surrogatepass")
    write("payload_fuzz", f"text-{i}", bytes([i & 1]) + units)

for seeds in sorted((repo / "fuzz" / "seeds").iterdir()):
    for seed in sorted(seeds.iterdir()):
        write(seeds.name, seed.name, seed.read_bytes())
