#!/usr/bin/env python3
"""A loopback HTTP server for the tests of the host's web requests. It stands in for the speech
service and its model repository, for web images and for the Ollama server.

    http_test_server.py FOLDER

Prints its port, then serves until killed. Every request is appended to FOLDER/requests.jsonl as
{"method", "path", "headers" (names in lower case), "body" (hex), "credential_on_a_command_line"
(the pid of a process whose command line holds the request's Authorization credential, else "")}.
The PNG it serves is written to FOLDER/logo.png. Held answers (/slow/..., /stall, /api/slow) send
their first part at once and the rest only once the file FOLDER/release exists.
"""
import http.server
import json
import os
import struct
import sys
import time
import urllib.parse
import zlib

FOLDER = sys.argv[1]


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


LOGO = png(3, 2)
with open(os.path.join(FOLDER, "logo.png"), "wb") as f:
    f.write(LOGO)
SVG = b'<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"></svg>'

# The speech service: POST <prefix>/v1/audio/transcriptions, the prefix picks the answer.
TRANSCRIPTIONS = {
    "/text/v1/audio/transcriptions": (200, "application/json", json.dumps({"text": "  Hallo Welt \n"})),
    "/error/v1/audio/transcriptions": (401, "application/json", json.dumps(
        {"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}})),
    "/html/v1/audio/transcriptions": (502, "text/html", "<html><body>Bad gateway</body></html>"),
    "/other/v1/audio/transcriptions": (200, "application/json", json.dumps({"result": "nothing"})),
}

# The model repository: a model is 1,000,000 bytes of 0x5a; one byte less is too small.
MODEL_SIZE = 1_000_000
MODELS = {"/models/ggml-good.bin": MODEL_SIZE, "/models/ggml-short.bin": MODEL_SIZE - 1}


def credential_on_a_command_line(authorization):
    credential = authorization.split(" ", 1)[-1].encode()
    if not credential:
        return ""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if credential in f.read():
                    return pid
        except OSError:
            pass
    return ""


def wait_for_release():
    deadline = time.time() + 120
    while not os.path.exists(os.path.join(FOLDER, "release")) and time.time() < deadline:
        time.sleep(0.02)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        with open(os.path.join(FOLDER, "requests.jsonl"), "a") as f:
            f.write(json.dumps({
                "method": self.command,
                "path": self.path,
                "headers": {name.lower(): value for name, value in self.headers.items()},
                "body": body.hex(),
                "credential_on_a_command_line": credential_on_a_command_line(self.headers.get("Authorization", "")),
            }) + "\n")

    def reply(self, status, content_type, body=b"", extra=()):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def redirect(self, status, location, extra=()):
        self.reply(status, "text/plain", b"", [("Location", location), *extra])

    # A head, then `first` at once and `rest` once released; without a length, the end of the
    # connection ends the body.
    def hold(self, content_type, first, rest, length=None):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        try:
            self.wfile.write(first)
            self.wfile.flush()
            wait_for_release()
            self.wfile.write(rest)
        except OSError:
            pass  # the client gave up

    def stream(self, content_type, pieces):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        for piece in pieces:
            self.wfile.write(piece)
            self.wfile.flush()
            time.sleep(0.02)

    def answer(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/api/"):
            self.ollama(url.path)
        elif self.command == "POST":
            self.speech_service(url.path)
        elif self.command == "GET":
            self.web(url)
        else:
            self.reply(405, "text/plain", "not allowed")

    do_GET = answer
    do_POST = answer

    def ollama(self, path):
        if path == "/api/refuse":
            self.reply(400, "application/json", b'{"error":"llama3.2:1b does not support tools"}')
        elif path == "/api/slow":
            self.hold("application/x-ndjson", b'{"message":{"content":"thinking"}}\n', b"")
        else:
            self.stream("application/x-ndjson",
                        [json.dumps({"message": {"content": word}}).encode() + b"\n" for word in ("Hel", "lo", "!")])

    def speech_service(self, path):
        if path.startswith("/redirect/"):
            self.redirect(307, path.replace("/redirect/", "/text/", 1))
        elif path in TRANSCRIPTIONS:
            self.reply(*TRANSCRIPTIONS[path])
        else:
            self.reply(404, "text/plain", "no such endpoint")

    def web(self, url):
        path = url.path
        query = dict(urllib.parse.parse_qsl(url.query))
        port = self.server.server_address[1]
        if path in MODELS:
            self.reply(200, "application/octet-stream", b"\x5a" * MODELS[path])
        elif path == "/models/ggml-page.bin":
            # An error page served with status 200, as some proxies do: 200 bytes.
            self.reply(200, "text/html", "<html><body>" + "x" * 174 + "</body></html>")
        elif path.startswith("/moved/"):
            self.redirect(302, path.replace("/moved/", "/models/", 1))
        elif path.startswith("/slow/"):
            self.hold("application/octet-stream", b"\x5a" * (MODEL_SIZE // 2), b"\x5a" * (MODEL_SIZE - MODEL_SIZE // 2),
                      MODEL_SIZE)
        elif path == "/logo.png":
            self.reply(200, "image/png", LOGO)
        elif path == "/logo-untyped":
            self.reply(200, "application/octet-stream", LOGO)
        elif path == "/drawing.svg":
            self.reply(200, "image/svg+xml; charset=utf-8", SVG)
        elif path == "/page.html":
            self.reply(200, "text/html", b"<html><body>hello</body></html>")
        elif path == "/html-as-png":
            self.reply(200, "image/png", b"<html><body>not an image</body></html>")
        elif path == "/stall":
            self.hold("image/png", LOGO[:8], b"\x00" * 992, 1000)
        elif path == "/cookie":
            self.redirect(302, "/logo.png", [("Set-Cookie", "session=secret; Path=/")])
        elif path == "/to-userinfo":
            self.redirect(302, "http://ann:pw@127.0.0.1:%d/logo.png" % port)
        elif path == "/to-file":
            self.redirect(302, "file:///etc/passwd")
        elif path == "/to-ftp":
            self.redirect(302, "ftp://127.0.0.1:%d/logo.png" % port)
        elif path == "/loop":
            self.redirect(302, "/loop")
        elif path == "/big":
            # A PNG signature followed by zeros; with or without an honest Content-Length.
            size = int(query["size"])
            data = LOGO[:8] + b"\x00" * (size - 8)
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            if query.get("length") == "honest":
                self.send_header("Content-Length", str(size))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            for start in range(0, size, 65536):
                try:
                    self.wfile.write(data[start:start + 65536])
                except OSError:
                    return
        else:
            self.reply(404, "text/html", b"<html><body>Not found</body></html>")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up on a body mid-way is what some tests are about


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
