#!/usr/bin/env python3
"""A loopback HTTP server for the tests of the remote image fetch.

    image_http_server.py RECORD-DIR

Prints its port, then serves until killed. Each request is appended to RECORD-DIR/requests.jsonl
as {"path", "headers"}; the PNG it serves is written to RECORD-DIR/logo.png.
"""
import http.server
import json
import os
import struct
import sys
import time
import urllib.parse
import zlib

RECORD = sys.argv[1]


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


LOGO = png(3, 2)
with open(os.path.join(RECORD, "logo.png"), "wb") as f:
    f.write(LOGO)

SVG = b'<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"></svg>'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, content_type, body=b"", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, extra=()):
        self.reply(302, "text/plain", b"", [("Location", location), *extra])

    def do_GET(self):
        with open(os.path.join(RECORD, "requests.jsonl"), "a") as f:
            f.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        port = self.server.server_address[1]
        if url.path == "/logo.png":
            self.reply(200, "image/png", LOGO)
        elif url.path == "/logo-untyped":
            self.reply(200, "application/octet-stream", LOGO)
        elif url.path == "/drawing.svg":
            self.reply(200, "image/svg+xml; charset=utf-8", SVG)
        elif url.path == "/page.html":
            self.reply(200, "text/html", b"<html><body>hello</body></html>")
        elif url.path == "/html-as-png":
            self.reply(200, "image/png", b"<html><body>not an image</body></html>")
        elif url.path == "/cookie":
            self.redirect("/logo.png", [("Set-Cookie", "session=secret; Path=/")])
        elif url.path == "/to-userinfo":
            self.redirect("http://ann:pw@127.0.0.1:%d/logo.png" % port)
        elif url.path == "/to-file":
            self.redirect("file:///etc/passwd")
        elif url.path == "/to-ftp":
            self.redirect("ftp://127.0.0.1:%d/logo.png" % port)
        elif url.path == "/loop":
            self.redirect("/loop")
        elif url.path == "/big":
            # A PNG signature followed by zeros; with or without an honest Content-Length.
            size = int(query["size"])
            body = LOGO[:8] + b"\x00" * (size - 8)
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
                    self.wfile.write(body[start:start + 65536])
                except OSError:
                    return
        elif url.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(LOGO[:8])
            self.wfile.flush()
            time.sleep(30)
        else:
            self.reply(404, "text/html", b"<html><body>Not found</body></html>")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that gives up on a body mid-way is what some tests are about


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
