#!/usr/bin/env python3
"""Substitute Spotify services on loopback, for tests and for trying the program by hand.

One process serves, over HTTPS with a throw-away test CA:
  the Web API        GET /v1/me/player/currently-playing, GET /v1/me
  the accounts       GET /authorize (sign-in page; /authorize/accept, /authorize/deny),
                     POST /api/token (authorization code with PKCE S256, refresh token)
  a picture host     GET /pictures/sample.jpg (16x16, top half red, bottom half blue),
                     sample.png, corrupt.jpg, redirect.jpg (302 to sample.jpg), slow.jpg,
                     endless.jpg, and every file of --pictures DIR under its own name

Start:
  tools/substitute_spotify.py [--certs DIR] [--log FILE] [--fixtures DIR] [--pictures DIR]
                              [--client-id ID] [--client-secret SECRET] [--exit-with-stdin]

When ready it prints one JSON line on standard output, for example
  {"https": 40001, "wrong_host": 40003, "expired": 40005, "untrusted": 40007, "stall": 40009,
   "control": 40011, "base_url": "https://localhost:40001", "ca_file": "/.../ca.pem",
   "certs": "/...", "log": "/.../requests.jsonl", "ipv6": true}
and serves until SIGTERM or SIGINT (or, with --exit-with-stdin, until its standard input ends).
Every listener binds 127.0.0.1 and, where the system has it, ::1 on the same port; nothing else.
  https        the good certificate (localhost, 127.0.0.1, ::1, signed by ca_file)
  wrong_host   a certificate for wrong-host.invalid only
  expired      a certificate whose validity has ended
  untrusted    a certificate signed by a CA that ca_file does not hold
  stall        accepts TCP connections and never says a word (no TLS handshake either)
All four TLS listeners serve the same services; the fault is only in their certificate.

Control, plain HTTP on the control port (curl -d @file http://127.0.0.1:PORT/script):
  POST /script    {"path": "/v1/me", "answers": [ANSWER, ...]}  (or "answer": ANSWER)
                  Replaces the script of that path (query ignored). Each request takes the
                  first answer of the list; the last one stays and answers every later request.
                  An empty list removes the script.
  POST /reset     drops every script and the request record (issued tokens stay valid)
  POST /expire_tokens  every access token issued so far runs out (refresh tokens stay valid),
                  as if the client's machine had slept past their lifetime
  GET  /requests  the requests so far, as a JSON array; ?path=/v1/me keeps that path only
  POST /timeline  {"tracks": [{"title", "artists": [...], "duration_ms"}, ...], "events":
                  [{"at_ms", "do": "skip"|"pause"|"resume"}, ...], "speed": 1}
                  From now on currently-playing answers from this listening session (unless a
                  script answers that path): the tracks one after the other, round again after
                  the last, with real progress_ms and duration_ms; each event at its time on
                  the timeline. "speed" N runs the timeline N times faster than the clock, and
                  the answers tell the client what it hears in its own time: every length and
                  progress divided by N. {} ends the session.
  GET  /timeline  {"now_ms": the timeline's time, "changes": [{"at": the Unix time it changed,
                  "at_ms", "title", "playing", "why": "start"|"end"|"skip"|"pause"|"resume"}]}
Every request to a TLS listener is also appended to the JSONL log (--log) before it is
answered, as {"seq", "listener", "method", "path", "query", "headers": [[name, value], ...],
"body" (text, undecodable bytes replaced), "body_b64" (exact bytes), "status" (0 for none),
"action", "peer_port" (the client's port: a new one means a new connection), "tls_resumed"
(true when the connection resumed an earlier TLS session, false after a full handshake),
"alpn" (the protocol chosen over ALPN, null when the client offered none; the listeners accept
only "http/1.1") and "http_version" (as the request line gave it, "HTTP/1.1")}.

ANSWER, a JSON object; every member may be left out:
  "status"        status code; with no status and no body source, the service's own behaviour
                  runs (so {"delay_ms": 500} is a slow but otherwise normal answer)
  "headers"       [[name, value], ...] or {name: value}, sent in that order
  "content_type"  overrides the type that the body source implies; null sends none
  body source, one of:
    "body"        text, sent as UTF-8; the text $BASE_URL becomes this listener's base URL
    "json"        any JSON value, serialised; $BASE_URL replaced as in "body"
    "body_b64"    exact bytes
    "fixture"     a file name in the fixtures directory, sent as it is
    "file"        a file name in --pictures DIR, or an absolute path
    "picture"     "jpeg", "png" or "corrupt_jpeg"
  "delay_ms"      wait this long before the head of the answer
  "trickle_ms"    send the body in pieces of "chunk_bytes" (default 16) with this pause between;
                  with "endless", pieces of "chunk_bytes" (default 65536) without end
  "action"        "answer" (the default), "drop" (close without a byte), "drop_mid_body" (head
                  with the full Content-Length and half the body, then close), "hang" (never
                  answer; hold the connection until the client leaves), "endless" (head without
                  length, then body bytes until the client leaves; "announce_length" sends that
                  Content-Length instead)
  "keep_alive"    leave the connection open for another request (plain answers only)
  "check_token"   Web API: 401 unless the request carries an access token issued here
  "token_fields"  /api/token: members merged into a successful token answer (null removes one)
  "authorize"     /authorize: "page" (the default sign-in page), "redirect" (302 at once to the
                  redirect_uri with a code and the state) or "deny" (302 with error=access_denied)
The query flag auto_redirect=1 on /authorize also redirects at once.

Accounts without a script: /authorize wants response_type=code, a client_id (the --client-id
when one is given) and a redirect_uri; code_challenge_method must be S256 when a code_challenge
comes. A code serves one exchange within ten minutes. /api/token takes a form body with
grant_type authorization_code (code, the redirect_uri of /authorize, client_id, and the
code_verifier when /authorize had a code_challenge, else a client_secret, which must equal
--client-secret when one is given) or refresh_token (refresh_token); the client's id and secret
may come as Authorization "Basic ..." instead. Success: 200 {"access_token", "token_type":
"Bearer", "expires_in": 3600, "refresh_token", "scope"}; failure: 400 {"error": "invalid_grant",
"invalid_client" or "unsupported_grant_type", "error_description"}.

Web API without a script: 401 without a token (Authorization "Bearer X" or query access_token),
else 200 with a track that plays (currently-playing) or a profile whose picture is this host's
/pictures/sample.jpg (/v1/me). Fixtures come from --fixtures, by default the project's Web API
answers in tests/data/spotify.
"""

import argparse
import base64
import errno
import hashlib
import http
import json
import os
import secrets
import select
import signal
import shutil
import socket
import socketserver
import ssl
import struct
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_test_certs  # noqa: E402

# 16x16 baseline JPEG, 4:4:4, top eight rows rgb(220,20,60), bottom eight rgb(30,60,200).
SAMPLE_JPEG = base64.b64decode(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAIBAQEBAQIBAQECAgICAgQDAgICAgUEBAMEBgUGBgYFBgYGBwkIBgcJBwYGCAsI"
    "CQoKCgoKBggLDAsKDAkKCgr/2wBDAQICAgICAgUDAwUKBwYHCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoK"
    "CgoKCgoKCgoKCgoKCgr/wAARCAAQABADAREAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAAAAcI/8QAFBABAAAAAAAAAAAA"
    "AAAAAAAAAP/EABYBAQEBAAAAAAAAAAAAAAAAAAAJBv/EABQRAQAAAAAAAAAAAAAAAAAAAAD/2gAMAwEAAhEDEQA/AMnsOsIA"
    "nasiCYD/2Q==")


def _png(width, height, rgb):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


SAMPLE_PNG = _png(16, 16, (40, 160, 60))
# A JPEG that starts well and breaks off inside its header.
CORRUPT_JPEG = SAMPLE_JPEG[:120] + b"\x00not a jpeg any more\x00" * 4

PICTURES = {"jpeg": (SAMPLE_JPEG, "image/jpeg"), "png": (SAMPLE_PNG, "image/png"),
            "corrupt_jpeg": (CORRUPT_JPEG, "image/jpeg")}

BODY_SOURCES = ("body", "json", "body_b64", "fixture", "file", "picture")
CODE_LIFETIME = 600
TOKEN_LIFETIME = 3600


class Answer(dict):
    """An answer of a script, or the empty answer that lets the service decide."""

    def decides(self):
        return ("status" in self or any(k in self for k in BODY_SOURCES)
                or self.get("action") == "endless")


class State:
    def __init__(self, args, log_path):
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.args = args
        self.scripts = {}
        self.records = []
        self.seq = 0
        self.log = open(log_path, "a", encoding="utf-8")
        self.codes = {}
        self.access_tokens = set()
        self.refresh_tokens = {}
        self.timeline = None

    def set_script(self, path, answers):
        with self.lock:
            if answers:
                self.scripts[path] = [Answer(a) for a in answers]
            else:
                self.scripts.pop(path, None)

    def next_answer(self, path):
        with self.lock:
            queue = self.scripts.get(path)
            if not queue:
                return Answer()
            return Answer(queue.pop(0) if len(queue) > 1 else queue[0])

    def record(self, entry):
        with self.lock:
            self.seq += 1
            entry = {"seq": self.seq, **entry}
            self.records.append(entry)
            if self.log.closed:
                return
            self.log.write(json.dumps(entry) + "\n")
            self.log.flush()

    def reset(self):
        with self.lock:
            self.scripts.clear()
            self.records.clear()


class Timeline:
    """A listening session that plays by the clock: what plays at any moment, and every change
    with the moment it happened, for measuring how late a client sees it."""

    def __init__(self, order):
        self.tracks = [dict(t) for t in order["tracks"]]
        if not self.tracks or not all(int(t["duration_ms"]) > 0 for t in self.tracks):
            raise ValueError("a timeline needs tracks, each with a duration_ms above 0")
        self.events = sorted((dict(e) for e in order.get("events", [])), key=lambda e: e["at_ms"])
        if any(e.get("do") not in ("skip", "pause", "resume") for e in self.events):
            raise ValueError("an event does skip, pause or resume")
        self.speed = float(order.get("speed", 1))
        if self.speed <= 0:
            raise ValueError("speed must be above 0")
        self.started = time.monotonic()
        self.started_wall = time.time()
        self.index = 0
        self.track_start = 0.0  # timeline ms the current track began, counting no pause
        self.paused_at = None   # timeline ms of the pause, while paused
        self.done = 0           # events carried out
        self.changes = []
        self.change(0.0, "start")

    def now_ms(self):
        return (time.monotonic() - self.started) * 1000.0 * self.speed

    def change(self, at, why):
        track = self.tracks[self.index]
        self.changes.append({"at": self.started_wall + at / 1000.0 / self.speed, "at_ms": at,
                             "title": track["title"], "playing": self.paused_at is None,
                             "why": why})

    def next_track(self, at, why):
        self.index = (self.index + 1) % len(self.tracks)
        self.track_start = at
        self.change(at, why)

    def advance(self, now):
        """Carries out every natural end and event up to `now`, in the order they come."""
        while True:
            end = (self.track_start + self.tracks[self.index]["duration_ms"]
                   if self.paused_at is None else None)
            event = self.events[self.done] if self.done < len(self.events) else None
            at_event = event["at_ms"] if event else None
            if end is not None and end <= now and (at_event is None or end <= at_event):
                self.next_track(end, "end")
            elif at_event is not None and at_event <= now:
                self.done += 1
                if event["do"] == "skip":
                    self.next_track(at_event, "skip")
                elif event["do"] == "pause" and self.paused_at is None:
                    self.paused_at = at_event
                    self.change(at_event, "pause")
                elif event["do"] == "resume" and self.paused_at is not None:
                    self.track_start += at_event - self.paused_at
                    self.paused_at = None
                    self.change(at_event, "resume")
            else:
                return

    def answer(self):
        now = self.now_ms()
        self.advance(now)
        track = self.tracks[self.index]
        progress = (self.paused_at if self.paused_at is not None else now) - self.track_start
        artist = lambda name: {"name": name, "type": "artist", "id": name.lower().replace(" ", "")}
        return {"timestamp": int(time.time() * 1000), "context": None,
                "progress_ms": int(progress / self.speed), "is_playing": self.paused_at is None,
                "currently_playing_type": "track",
                "item": {"name": track["title"], "type": "track",
                         "id": "t%d" % self.index,
                         "duration_ms": int(track["duration_ms"] / self.speed),
                         "artists": [artist(a) for a in track.get("artists", ["Timeline Band"])],
                         "album": {"name": "Timeline Album", "images": []}}}

    def report(self):
        self.advance(self.now_ms())
        return {"now_ms": self.now_ms(), "changes": list(self.changes)}


class Reply:
    """What goes back to the client: a status, headers in order and a body."""

    def __init__(self, status, body=b"", content_type=None, headers=()):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = list(headers)


def json_reply(status, value, headers=()):
    return Reply(status, json.dumps(value).encode(), "application/json; charset=utf-8", headers)


def html_reply(status, text):
    return Reply(status, text.encode(), "text/html; charset=utf-8")


def api_error(status, message):
    return json_reply(status, {"error": {"status": status, "message": message}})


def oauth_error(status, error, description):
    return json_reply(status, {"error": error, "error_description": description})


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii", "replace")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def with_query(uri, params):
    parts = urllib.parse.urlsplit(uri)
    query = "&".join(p for p in (parts.query, urllib.parse.urlencode(params)) if p)
    return urllib.parse.urlunsplit(
        (parts.scheme, parts.netloc, parts.path or "/", query, parts.fragment))


class ServiceHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SubstituteSpotify/1"
    timeout = 30

    # -- plumbing -------------------------------------------------------------------------------

    def log_message(self, format, *args):  # the JSONL record says it all
        pass

    def do_GET(self):
        self.serve()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = do_OPTIONS = do_GET

    @property
    def state(self):
        return self.server.state

    def base_url(self):
        return f"https://localhost:{self.server.server_address[1]}"

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            return self.rfile.read(int(length))
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return b""

    def serve(self):
        split = urllib.parse.urlsplit(self.path)
        self.req_path, self.req_query = split.path, split.query
        self.params = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        self.req_body = self.read_body()
        answer = self.state.next_answer(self.req_path)
        reply = None
        try:
            if answer.decides():
                reply = self.scripted_reply(answer)
            elif answer.get("action", "answer") not in ("drop", "hang"):
                reply = self.service_reply(answer)
        except (OSError, ValueError, KeyError, TypeError) as e:
            print(f"substitute_spotify: cannot answer {self.req_path}: {e!r}", file=sys.stderr)
            reply = Reply(500, f"substitute server: {e!r}".encode(), "text/plain; charset=utf-8")
        status = reply.status if reply else 0
        self.state.record({
            "time": time.time(), "listener": self.server.listener, "method": self.command,
            "path": self.req_path, "query": self.req_query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": self.req_body.decode("utf-8", "replace"),
            "body_b64": base64.b64encode(self.req_body).decode("ascii"), "status": status,
            "action": answer.get("action", "answer"), "peer_port": self.client_address[1],
            "tls_resumed": self.connection.session_reused,
            "alpn": self.connection.selected_alpn_protocol(),
            "http_version": self.request_version})
        self.keep_alive = bool(answer.get("keep_alive")) and answer.get("action", "answer") == "answer"
        self.close_connection = not self.keep_alive
        try:
            self.perform(answer, reply)
        except (OSError, ssl.SSLError):
            pass  # the client left; nothing to tell it

    def scripted_reply(self, answer):
        body, implied = b"", None
        if "body" in answer:
            body = answer["body"].replace("$BASE_URL", self.base_url()).encode()
            implied = "text/plain; charset=utf-8"
        elif "json" in answer:
            body = json.dumps(answer["json"]).replace("$BASE_URL", self.base_url()).encode()
            implied = "application/json; charset=utf-8"
        elif "body_b64" in answer:
            body = base64.b64decode(answer["body_b64"])
            implied = "application/octet-stream"
        elif "fixture" in answer:
            name = answer["fixture"]
            with open(os.path.join(self.state.args.fixtures, os.path.basename(name)), "rb") as f:
                body = f.read()
            implied = ("application/json; charset=utf-8" if name.endswith(".json")
                       else "text/plain; charset=utf-8")
        elif "file" in answer:
            body, implied = self.read_picture_file(answer["file"])
        elif "picture" in answer:
            body, implied = PICTURES[answer["picture"]]
        return Reply(answer.get("status", 200), body, implied)

    def read_picture_file(self, name):
        path = name if os.path.isabs(name) else os.path.join(
            self.state.args.pictures or ".", os.path.basename(name))
        with open(path, "rb") as f:
            body = f.read()
        kind = {".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".png": "image/png",
                ".gif": "image/gif"}.get(os.path.splitext(path)[1].lower(),
                                         "application/octet-stream")
        return body, kind

    def perform(self, answer, reply):
        action = answer.get("action", "answer")
        delay = answer.get("delay_ms", 0) / 1000
        if delay and self.state.stop.wait(delay):
            return
        if action == "drop":
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if action == "hang":
            self.hold_until_client_leaves()
            return
        if reply is None:
            reply = Reply(200, b"", "application/octet-stream")
        headers = list(reply.headers)
        content_type = answer.get("content_type", reply.content_type)
        if content_type is not None:
            headers.insert(0, ("Content-Type", content_type))
        extra = answer.get("headers", [])
        extra = extra.items() if isinstance(extra, dict) else extra
        headers += [(k, v.replace("$BASE_URL", self.base_url())) for k, v in extra]
        if action == "endless":
            if "announce_length" in answer:
                headers.append(("Content-Length", str(answer["announce_length"])))
            self.send_head(reply.status, headers)
            self.send_endless(answer.get("trickle_ms", 0) / 1000,
                              max(1, int(answer.get("chunk_bytes", 65536))))
            return
        if reply.status not in (204, 304) and not (100 <= reply.status < 200):
            headers.append(("Content-Length", str(len(reply.body))))
        self.send_head(reply.status, headers)
        if self.command == "HEAD":
            return
        body = reply.body
        if action == "drop_mid_body":
            self.wfile.write(body[:len(body) // 2])
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        trickle = answer.get("trickle_ms", 0) / 1000
        if trickle:
            step = max(1, int(answer.get("chunk_bytes", 16)))
            for start in range(0, len(body), step):
                if start and self.state.stop.wait(trickle):
                    return
                self.wfile.write(body[start:start + step])
        else:
            self.wfile.write(body)

    def send_head(self, status, headers):
        try:
            reason = http.HTTPStatus(status).phrase
        except ValueError:
            reason = "Unknown"
        lines = [f"HTTP/1.1 {status} {reason}"]
        lines += [f"{k}: {v}" for k, v in headers]
        lines += [] if self.keep_alive else ["Connection: close"]
        lines += ["", ""]
        self.wfile.write("\r\n".join(lines).encode("latin-1"))

    def send_endless(self, pause, size):
        block = b"\xff" * size
        while not self.state.stop.is_set():
            self.wfile.write(block)
            if pause and self.state.stop.wait(pause):
                return

    def hold_until_client_leaves(self):
        sock = self.connection
        while not self.state.stop.is_set():
            readable, _, _ = select.select([sock], [], [], 0.1)
            if readable:
                try:
                    if not sock.recv(4096):
                        return
                except (OSError, ssl.SSLError):
                    return

    # -- the services ---------------------------------------------------------------------------

    def service_reply(self, answer):
        path = self.req_path
        if path.startswith("/v1/"):
            return self.web_api(answer)
        if path == "/authorize":
            mode = "redirect" if self.params.get("auto_redirect") == "1" else "page"
            return self.authorize(answer.get("authorize", mode))
        if path == "/authorize/accept":
            return self.authorize("redirect")
        if path == "/authorize/deny":
            return self.authorize("deny")
        if path == "/api/token":
            return self.token(answer)
        if path.startswith("/pictures/"):
            return self.picture(path[len("/pictures/"):], answer)
        return html_reply(404, "<html><body>Not found</body></html>")

    def presented_token(self):
        auth = self.headers.get("Authorization", "")
        if auth[:7].lower() == "bearer ":
            return auth[7:].strip()
        return self.params.get("access_token", "")

    def web_api(self, answer):
        token = self.presented_token()
        if not token:
            return api_error(401, "No token provided")
        if answer.get("check_token"):
            with self.state.lock:
                known = token in self.state.access_tokens
            if not known:
                return api_error(401, "Invalid access token")
        if self.command != "GET":
            return api_error(405, "Method not allowed")
        if self.req_path == "/v1/me/player/currently-playing":
            with self.state.lock:
                timeline = self.state.timeline.answer() if self.state.timeline else None
            return json_reply(200, timeline or self.playing_track())
        if self.req_path == "/v1/me":
            return json_reply(200, self.profile())
        return api_error(404, "Service not found")

    def playing_track(self):
        artist = lambda name: {"name": name, "type": "artist", "id": name.lower().replace(" ", "")}
        return {"timestamp": int(time.time() * 1000), "context": None, "progress_ms": 43000,
                "is_playing": True, "currently_playing_type": "track",
                "item": {"name": "Substitute Song", "type": "track", "duration_ms": 215000,
                         "artists": [artist("First Artist"), artist("Second Artist")],
                         "album": {"name": "Substitute Album", "images": []}}}

    def profile(self):
        return {"display_name": "Substitute User", "id": "substitute", "type": "user",
                "images": [{"url": self.base_url() + "/pictures/sample.jpg", "height": 16,
                            "width": 16}]}

    def authorize(self, mode):
        p = self.params
        if "client_id" not in p or (self.state.args.client_id
                                    and p["client_id"] != self.state.args.client_id):
            return html_reply(400, "<html><body>INVALID_CLIENT: Invalid client</body></html>")
        if not p.get("redirect_uri"):
            return html_reply(400,
                              "<html><body>INVALID_CLIENT: Invalid redirect URI</body></html>")
        if p.get("response_type") != "code":
            return html_reply(400, "<html><body>unsupported_response_type</body></html>")
        if "code_challenge" in p and p.get("code_challenge_method") != "S256":
            return html_reply(400,
                              "<html><body>code_challenge_method not supported</body></html>")
        back = {"state": p["state"]} if "state" in p else {}
        if mode == "deny":
            return Reply(302, b"", None,
                         [("Location", with_query(p["redirect_uri"],
                                                  {"error": "access_denied", **back}))])
        if mode == "redirect":
            code = "AQ" + secrets.token_urlsafe(48)
            with self.state.lock:
                self.state.codes[code] = {
                    "client_id": p["client_id"], "redirect_uri": p["redirect_uri"],
                    "challenge": p.get("code_challenge"), "scope": p.get("scope", ""),
                    "expires": time.time() + CODE_LIFETIME, "used": False}
            return Reply(302, b"", None,
                         [("Location", with_query(p["redirect_uri"], {"code": code, **back}))])
        query = urllib.parse.urlencode(p)
        page = (
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Log in - Substitute"
            "</title></head><body><h1>Substitute Spotify</h1>"
            f"<p>{self.html(p['client_id'])} asks to use your account "
            f"(scope: {self.html(p.get('scope', ''))}).</p>"
            f"<p><a id=\"accept\" href=\"/authorize/accept?{self.html(query)}\">Agree</a> "
            f"<a id=\"deny\" href=\"/authorize/deny?{self.html(query)}\">Cancel</a></p>"
            "</body></html>")
        return html_reply(200, page)

    @staticmethod
    def html(text):
        return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                .replace('"', "&quot;"))

    def token(self, answer):
        if self.command != "POST":
            return oauth_error(405, "invalid_request", "POST only")
        form = dict(urllib.parse.parse_qsl(self.req_body.decode("utf-8", "replace"),
                                           keep_blank_values=True))
        client_id, client_secret = form.get("client_id"), form.get("client_secret")
        auth = self.headers.get("Authorization", "")
        if auth[:6].lower() == "basic ":
            try:
                client_id, _, client_secret = base64.b64decode(auth[6:]).decode().partition(":")
            except ValueError:
                return oauth_error(400, "invalid_client", "Invalid client")
        args = self.state.args
        if not client_id or (args.client_id and client_id != args.client_id):
            return oauth_error(400, "invalid_client", "Invalid client")
        grant = form.get("grant_type")
        if grant == "authorization_code":
            reply, scope = self.check_code(form, client_id, client_secret)
            if reply:
                return reply
        elif grant == "refresh_token":
            with self.state.lock:
                scope = self.state.refresh_tokens.get(form.get("refresh_token"))
            if scope is None:
                return oauth_error(400, "invalid_grant", "Invalid refresh token")
            if not self.secret_ok(client_secret):
                return oauth_error(400, "invalid_client", "Invalid client secret")
        else:
            return oauth_error(400, "unsupported_grant_type",
                               "grant_type must be authorization_code or refresh_token")
        access, refresh = "BQ" + secrets.token_urlsafe(60), "AQ" + secrets.token_urlsafe(60)
        with self.state.lock:
            self.state.access_tokens.add(access)
            self.state.refresh_tokens[refresh] = scope
        result = {"access_token": access, "token_type": "Bearer", "expires_in": TOKEN_LIFETIME,
                  "refresh_token": refresh, "scope": scope}
        for key, value in answer.get("token_fields", {}).items():
            if value is None:
                result.pop(key, None)
            else:
                result[key] = value
        return json_reply(200, result)

    def secret_ok(self, secret):
        return not self.state.args.client_secret or secret == self.state.args.client_secret

    def check_code(self, form, client_id, client_secret):
        with self.state.lock:
            grant = self.state.codes.get(form.get("code", ""))
            usable = grant and not grant["used"] and grant["expires"] > time.time()
            if usable:
                grant["used"] = True
        if not usable:
            return oauth_error(400, "invalid_grant", "Invalid authorization code"), None
        if grant["client_id"] != client_id:
            return oauth_error(400, "invalid_grant", "Invalid authorization code"), None
        if form.get("redirect_uri") != grant["redirect_uri"]:
            return oauth_error(400, "invalid_grant", "Invalid redirect URI"), None
        verifier = form.get("code_verifier")
        if grant["challenge"] is not None:
            if verifier is None or s256(verifier) != grant["challenge"]:
                return oauth_error(400, "invalid_grant", "code_verifier was incorrect"), None
        elif verifier is not None:
            return oauth_error(400, "invalid_grant", "code_verifier was incorrect"), None
        elif not client_secret or not self.secret_ok(client_secret):
            return oauth_error(400, "invalid_client", "Invalid client secret"), None
        return None, grant["scope"]

    def picture(self, name, answer):
        if name == "redirect.jpg":
            return Reply(302, b"", None, [("Location", "/pictures/sample.jpg")])
        if name == "slow.jpg":
            answer.setdefault("trickle_ms", 50)
        if name == "endless.jpg":
            answer["action"] = "endless"
            return Reply(200, b"", "image/jpeg")
        builtin = {"sample.jpg": "jpeg", "slow.jpg": "jpeg", "sample.png": "png",
                   "corrupt.jpg": "corrupt_jpeg"}
        if self.state.args.pictures and os.path.isfile(
                os.path.join(self.state.args.pictures, os.path.basename(name))):
            body, kind = self.read_picture_file(name)
            return Reply(200, body, kind)
        if name in builtin:
            body, kind = PICTURES[builtin[name]]
            return Reply(200, body, kind)
        return html_reply(404, "<html><body>Not found</body></html>")


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 30

    def log_message(self, format, *args):
        pass

    def reply(self, status, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        split = urllib.parse.urlsplit(self.path)
        state = self.server.state
        if split.path == "/timeline":
            with state.lock:
                return self.reply(200, state.timeline.report() if state.timeline else {})
        if split.path != "/requests":
            return self.reply(404, {"error": "unknown control path"})
        only = dict(urllib.parse.parse_qsl(split.query)).get("path")
        state = self.server.state
        with state.lock:
            records = [r for r in state.records if only is None or r["path"] == only]
        self.reply(200, records)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        state = self.server.state
        path = urllib.parse.urlsplit(self.path).path
        if path == "/reset":
            state.reset()
            return self.reply(200, {"ok": True})
        if path == "/expire_tokens":
            with state.lock:
                state.access_tokens.clear()
            return self.reply(200, {"ok": True})
        if path == "/timeline":
            try:
                order = json.loads(raw or b"{}")
                timeline = Timeline(order) if order else None
            except (ValueError, KeyError, TypeError) as e:
                return self.reply(400, {"error": f"bad timeline: {e}"})
            with state.lock:
                state.timeline = timeline
            return self.reply(200, {"ok": True})
        if path != "/script":
            return self.reply(404, {"error": "unknown control path"})
        try:
            order = json.loads(raw or b"{}")
            answers = order["answers"] if "answers" in order else [order["answer"]]
            if not isinstance(order["path"], str) or not all(isinstance(a, dict)
                                                             for a in answers):
                raise TypeError("path must be text and every answer an object")
        except (ValueError, KeyError, TypeError) as e:
            return self.reply(400, {"error": f"bad script: {e}"})
        state.set_script(order["path"], answers)
        self.reply(200, {"ok": True})

    do_PUT = do_POST


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, address, family, handler, state, name, tls):
        self.address_family = family
        self.state, self.listener, self.tls = state, name, tls
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        if self.tls is None:
            return super().finish_request(request, client_address)
        request.settimeout(30)
        try:
            conn = self.tls.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return  # the client turned the certificate down, or left
        try:
            self.RequestHandlerClass(conn, client_address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conn.close()

    def handle_error(self, request, client_address):
        if not self.state.stop.is_set():
            super().handle_error(request, client_address)


class Stall:
    """Accepts connections and keeps them without reading or writing anything."""

    def __init__(self, sockets, stop):
        self.sockets, self.stop, self.held = sockets, stop, []

    def serve_forever(self):
        while not self.stop.is_set():
            readable, _, _ = select.select(self.sockets, [], [], 0.2)
            for s in readable:
                conn, _ = s.accept()
                self.held.append(conn)

    def close(self):
        for s in self.sockets + self.held:
            s.close()


def bind_pair(make):
    """Binds 127.0.0.1 on a free port and ::1 on the same one where the system has IPv6."""
    for _ in range(50):
        first = make(("127.0.0.1", 0), socket.AF_INET)
        port = first.server_address[1]
        if not socket.has_ipv6:
            return [first]
        try:
            return [first, make(("::1", port), socket.AF_INET6)]
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                return [first]  # no IPv6 loopback here
            first.server_close()
    raise OSError("no port free on both loopback addresses")


def raw_socket(address, family):
    s = socket.socket(family, socket.SOCK_STREAM)
    try:
        if family == socket.AF_INET6:
            s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        s.bind(address)
        s.listen(16)
    except OSError:
        s.close()
        raise
    return s


class BoundListener(Listener):
    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        # HTTPServer would look the address up in DNS for a name it never needs.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def raw_socket_pair_maker():
    class Bound:
        def __init__(self, address, family):
            self.sock = raw_socket(address, family)
            self.server_address = self.sock.getsockname()

        def server_close(self):
            self.sock.close()

    def make(address, family):
        return Bound(address, family)
    return make


def default_fixtures():
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                         "..", "tests", "data", "spotify"))


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Substitute Spotify services on loopback.")
    parser.add_argument("--certs", help="certificate set directory (made when missing)")
    parser.add_argument("--log", help="JSONL request log (default: in a temporary directory)")
    parser.add_argument("--fixtures", default=default_fixtures())
    parser.add_argument("--pictures", help="directory of picture files served under /pictures/")
    parser.add_argument("--client-id", default="", help="accept only this client_id")
    parser.add_argument("--client-secret", default="", help="require this client_secret")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="stop when standard input ends (the parent has gone)")
    return parser.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    scratch = tempfile.mkdtemp(prefix="substitute-spotify.")
    certs = make_test_certs.ensure_certs(args.certs or os.path.join(scratch, "certs"))
    state = State(args, args.log or os.path.join(scratch, "requests.jsonl"))

    def tls(name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(certs, f"{name}.pem"), os.path.join(certs, f"{name}.key"))
        # What a client chose shows in the request log; nothing here speaks HTTP/2.
        ctx.set_alpn_protocols(["http/1.1"])
        return ctx

    servers, ports = [], {}
    for name in ("https", "wrong_host", "expired", "untrusted"):
        context = tls("good" if name == "https" else name)
        pair = bind_pair(lambda addr, fam, n=name, c=context:
                         BoundListener(addr, fam, ServiceHandler, state, n, c))
        servers += pair
        ports[name] = pair[0].server_address[1]
    stall = Stall([b.sock for b in bind_pair(raw_socket_pair_maker())], state.stop)
    ports["stall"] = stall.sockets[0].getsockname()[1]
    control = BoundListener(("127.0.0.1", 0), socket.AF_INET, ControlHandler, state, "control",
                            None)
    servers.append(control)
    ports["control"] = control.server_address[1]

    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    threads.append(threading.Thread(target=stall.serve_forever, daemon=True))
    for t in threads:
        t.start()

    signal.signal(signal.SIGTERM, lambda *_: state.stop.set())
    signal.signal(signal.SIGINT, lambda *_: state.stop.set())
    if args.exit_with_stdin:
        def watch_stdin():
            while os.read(sys.stdin.fileno(), 4096):
                pass
            state.stop.set()
        threading.Thread(target=watch_stdin, daemon=True).start()

    ready = {**ports, "base_url": f"https://localhost:{ports['https']}",
             "ca_file": os.path.join(certs, "ca.pem"), "certs": certs, "log": state.log.name,
             "ipv6": len(stall.sockets) > 1}
    print(json.dumps(ready), flush=True)

    while not state.stop.wait(0.2):
        pass
    with state.lock:
        state.log.close()
    shutil.rmtree(scratch, ignore_errors=True)
    sys.stdout.flush()
    # Serving threads may sit in any call; ending the process here spares them an interpreter
    # that shuts down around them, and the tests the wait for every loop to notice.
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
