#!/usr/bin/env python3
"""A loopback HTTP server standing in for the OpenAI API and the model repository.

    fake_http_server.py RECORD-DIR

Prints its port, then serves until killed. Each POST is recorded in RECORD-DIR (request.headers,
request.body) together with whether the bearer token appeared on any process's command line
(cmdline-check: "clean" or the offending pid). A model under /slow/ is sent half at once and the
rest only once the file RECORD-DIR/go exists; each such request is noted in RECORD-DIR/gets.log.
"""
import http.server
import json
import os
import sys
import time

RECORD = sys.argv[1]

TRANSCRIPTIONS = {
    "/text/v1/audio/transcriptions": (200, "application/json", json.dumps({"text": "  Hallo Welt \n"})),
    "/error/v1/audio/transcriptions": (401, "application/json", json.dumps(
        {"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}})),
    "/html/v1/audio/transcriptions": (502, "text/html", "<html><body>Bad gateway</body></html>"),
    "/other/v1/audio/transcriptions": (200, "application/json", json.dumps({"result": "nothing"})),
}

MODELS = {
    "/models/ggml-good.bin": 1_000_000,
    "/models/ggml-short.bin": 999_999,
}


def token_on_a_command_line(token):
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if token.encode() in f.read():
                    return pid
        except OSError:
            pass
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, content_type, body, extra=()):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(os.path.join(RECORD, "request.headers"), "w") as f:
            f.write("%s %s\n" % (self.command, self.path))
            for name, value in self.headers.items():
                f.write("%s: %s\n" % (name, value))
        with open(os.path.join(RECORD, "request.body"), "wb") as f:
            f.write(body)
        token = self.headers.get("Authorization", "").removeprefix("Bearer ")
        found = token_on_a_command_line(token) if token else None
        with open(os.path.join(RECORD, "cmdline-check"), "w") as f:
            f.write("clean" if found is None else "found in " + found)
        if self.path.startswith("/redirect/"):
            self.reply(307, "text/plain", "", [("Location", self.path.replace("/redirect/", "/text/", 1))])
        elif self.path in TRANSCRIPTIONS:
            self.reply(*TRANSCRIPTIONS[self.path])
        else:
            self.reply(404, "text/plain", "no such endpoint")

    def slow_model(self):
        with open(os.path.join(RECORD, "gets.log"), "a") as f:
            f.write(self.path + "\n")
        size = 1_000_000
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            self.wfile.write(b"\x5a" * (size // 2))
            self.wfile.flush()
            deadline = time.time() + 120
            while not os.path.exists(os.path.join(RECORD, "go")) and time.time() < deadline:
                time.sleep(0.02)
            self.wfile.write(b"\x5a" * (size - size // 2))
        except OSError:
            pass  # the client gave up

    def do_GET(self):
        if self.path.startswith("/slow/"):
            self.slow_model()
        elif self.path.startswith("/moved/"):
            self.reply(302, "text/plain", "", [("Location", self.path.replace("/moved/", "/models/", 1))])
        elif self.path in MODELS:
            self.reply(200, "application/octet-stream", b"\x5a" * MODELS[self.path])
        elif self.path == "/models/ggml-page.bin":
            # An error page served with status 200, as some proxies do: 200 bytes.
            self.reply(200, "text/html", "<html><body>" + "x" * 174 + "</body></html>")
        else:
            self.reply(404, "text/html", "<html><body>Not found</body></html>")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
