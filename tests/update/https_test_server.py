#!/usr/bin/env python3
"""HTTPS server for the update tests. It answers from a routes file that the
test rewrites at will and appends every request it receives to a log file.

  https_test_server.py STATE_DIR CERT KEY [--tls13-only]

Writes the port it listens on to STATE_DIR/port. STATE_DIR/routes.json maps a
path (without query) to {"status", "body" | "body_file" | "generate", "headers",
"chunked", "location", "length", "trickle", "silent"}; unknown paths get 404.
"generate": a body of that many bytes made while sending ("MZ", then zeros);
"trickle": the body at that many bytes a second; "silent": the request is
read and never answered. Each request becomes one JSON
line in STATE_DIR/requests.jsonl: method, target, headers, body."""
import json
import os
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STATE = sys.argv[1]
LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _record(self, body):
        entry = {
            "method": self.command,
            "target": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        with LOCK, open(os.path.join(STATE, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")

    def _route(self):
        try:
            with open(os.path.join(STATE, "routes.json")) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        return routes.get(self.path.split("?", 1)[0])

    def _answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        self._record(self.rfile.read(length) if length else b"")
        route = self._route() or {"status": 404, "body": "Not Found"}
        if route.get("silent"):
            threading.Event().wait(600)
            return
        if "generate" in route:
            self._generated(route)
            return
        if route.get("trickle"):
            self._trickled(route)
            return
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("latin-1")
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if "location" in route:
            self.send_header("Location", route["location"])
        self.send_header("Connection", "close")
        if route.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), 1000):
                piece = body[i:i + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            # "length" announces a size other than the body's own.
            self.send_header("Content-Length", str(route.get("length", len(body))))
            self.end_headers()
            self.wfile.write(body)
        self.close_connection = True

    def _generated(self, route):
        total = route["generate"]
        self.send_response(route.get("status", 200))
        self.send_header("Connection", "close")
        chunked = route.get("chunked")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        block = b"MZ" + bytes(256 * 1024 - 2)
        sent = 0
        try:
            while sent < total:
                piece = block[:min(len(block), total - sent)] if sent == 0 else bytes(min(len(block), total - sent))
                if chunked:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                sent += len(piece)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass  # the client hung up, as it should at its limit
        self.close_connection = True

    def _trickled(self, route):
        body = route.get("body", "").encode("latin-1")
        rate = route["trickle"]
        self.send_response(route.get("status", 200))
        self.send_header("Connection", "close")
        self.send_header("Content-Length", str(route.get("length", len(body))))
        self.end_headers()
        try:
            for i in range(0, len(body), rate):
                self.wfile.write(body[i:i + rate])
                self.wfile.flush()
                threading.Event().wait(1)
        except OSError:
            pass
        self.close_connection = True

    do_GET = do_PUT = do_POST = _answer


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    if "--tls13-only" in sys.argv:
        context.minimum_version = ssl.TLSVersion.TLSv1_3
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    tmp = os.path.join(STATE, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, os.path.join(STATE, "port"))
    # The test that started us may die without stopping us: stop when our
    # parent is gone.
    parent = os.getppid()

    def watch_parent():
        while True:
            threading.Event().wait(1)
            if os.getppid() != parent:
                os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
