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

# Seeds of the sizes where limits and depth matter, made here rather than kept in the
# repository: bodies past the Web API's and the accounts' 1 MiB limit, nesting a recursive
# parser would not survive, and requests, settings and language files of megabytes.
MiB = 1024 * 1024
deep = b"[" * 3000000
nested = b'{"is_playing":true,"item":' + b"[" * 100000 + b"]" * 100000 + b"}"
just_over = b'{"is_playing":true,"item":{"name":"' + b"x" * MiB + b'","artists":[]}}'
write("poll_answer_fuzz", "deep", answer(200, deep))
write("poll_answer_fuzz", "nested", answer(200, nested))
write("poll_answer_fuzz", "over-limit", answer(200, just_over))
write("token_answer_fuzz", "deep", answer(200, b"\0" + deep))
write("token_answer_fuzz", "nested-under-limit", answer(200, b"\1" + b"[" * (MiB - 16)))
write("profile_answer_fuzz", "deep", answer(200, struct.pack("<H", 0xFFFF) + deep))
write("profile_answer_fuzz", "over-limit",
      answer(200, struct.pack("<H", 0xFFFF) + b'{"display_name":"' + b"x" * MiB + b'","images":[]}'))
write("redirect_request_fuzz", "long-target",
      b"GET /?code=" + b"a" * (2 * MiB) + b"&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
write("redirect_request_fuzz", "long-body",
      b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      b"Content-Length: " + str(2 * MiB).encode() + b"\r\n\r\ncode=" + b"%41" * (2 * MiB // 3))
write("registry_hive_fuzz", "large",
      b"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tunebeacon]\r\n" +
      b"".join(b'"Name%d"="%s"\r\n' % (i, b"v" * 200) for i in range(2000)) +
      b'"Long"=hex(2):' + b",".join([b"41,00"] * (MiB // 6)) + b"\r\n")
write("private_profile_fuzz", "large",
      b"\0" + b"".join(b"[Section%d]\r\n" % i + b"".join(b"Key%d=%s\r\n" % (k, b"t" * 100)
                                                           for k in range(20)) for i in range(1000)))

for seeds in sorted((repo / "fuzz" / "seeds").iterdir()):
    for seed in sorted(seeds.iterdir()):
        write(seeds.name, seed.name, seed.read_bytes())
