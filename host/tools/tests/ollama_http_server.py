#!/usr/bin/env python3
"""A loopback stand-in for the Ollama server in the tests of the forwarding.

    ollama_http_server.py RECORD-DIR

Prints its port, then serves until killed. Each request is appended to RECORD-DIR/requests.jsonl
as {"method", "path", "headers", "body"}. /api/chat streams three JSON lines; /api/refuse answers
400; /api/slow sends one line and then nothing for a minute.
"""
import http.server
import json
import os
import sys
import time

RECORD = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode() if length else ""
        with open(os.path.join(RECORD, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "headers": {k.lower(): v for k, v in self.headers.items()}, "body": body}) + "\n")

    def answer(self):
        self.record()
        if self.path == "/api/refuse":
            body = b'{"error":"llama3.2:1b does not support tools"}'
            self.send_response(400)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/x-ndjson")
        self.end_headers()
        if self.path == "/api/slow":
            self.wfile.write(b'{"message":{"content":"thinking"}}\n')
            self.wfile.flush()
            time.sleep(60)
            return
        for word in ("Hel", "lo", "!"):
            self.wfile.write(json.dumps({"message": {"content": word}}).encode() + b"\n")
            self.wfile.flush()
            time.sleep(0.02)

    do_GET = answer
    do_POST = answer


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
