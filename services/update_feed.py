"""The maker's update feed and package downloads, as a plain-HTTP server on loopback: a module the
end-to-end update test runs in a thread, and a command that answers "no update is available".

    feed = UpdateFeed(port)          # listens on 127.0.0.1:port in a thread of its own
    feed.publish("/desktop-update/latest-beta.json", json.dumps(doc).encode(), "application/json")
    feed.publish("/pkg/new", package_bytes)
    feed.publish("/pkg/slow", package_bytes, pace=0.02)   # a pause after each piece, to watch progress
    feed.headers_of("/pkg/new")      # [{header: value}, ...], one per GET of that path so far
    feed.hold("/desktop-update/")    # answers under the prefix wait ...
    feed.release()                   # ... until this (at most the hold's limit, then 503)
    feed.close()

A published body is answered to GET with its Content-Length and sent in small flushed pieces, so a
download arrives as several chunks; anything not published answers 404 (the app's own start-up
check of the stable channel lands there and finds nothing). Publishing again replaces the body.

    python3 services/update_feed.py --port <n> --version <running version>

serves both channels' feeds with the running version itself, so every check answers that the app is
up to date (start.js --sample starts it on the port of updateFeedBase). Prints "PORT <n>" once it
listens and exits when its standard input reaches its end.
"""
import argparse
import errno
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

PIECE = 8 * 1024


def bind(port, handler, wait=120):
    """The port is the test build's fixed feed address; another suite's fake may still hold it."""
    deadline = time.time() + wait
    while True:
        try:
            return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        except OSError as e:
            if e.errno != errno.EADDRINUSE or time.time() > deadline:
                raise
            time.sleep(0.5)


class UpdateFeed:
    def __init__(self, port, wait=120):
        self._bodies = {}
        self._held = None  # (prefix, event, limit in s) while answers under a prefix wait
        self._lock = threading.Lock()
        self.requests = []  # (method, path, headers), guarded by _lock
        feed = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                with feed._lock:
                    feed.requests.append(("GET", path, dict(self.headers.items())))
                    held = feed._held
                if held and path.startswith(held[0]) and not held[1].wait(held[2]):
                    self.send_response(503)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                with feed._lock:
                    found = feed._bodies.get(path)
                if found is None:
                    body = b"not found"
                    self.send_response(404)
                    self.send_header("Content-Type", "text/plain")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                body, content_type, pace = found
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for at in range(0, len(body), PIECE):
                    self.wfile.write(body[at:at + PIECE])
                    self.wfile.flush()
                    if pace:
                        time.sleep(pace)

            def log_message(self, *args):
                pass

        self._server = bind(port, Handler, wait)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def publish(self, path, body, content_type="application/octet-stream", pace=0.0):
        """Answers GET `path` with `body`, pausing `pace` seconds after each piece it sends."""
        with self._lock:
            self._bodies[path] = (bytes(body), content_type, pace)

    def hold(self, prefix, limit=120):
        """Answers to paths that start with `prefix` wait until release(); one still waiting after
        `limit` seconds is a 503."""
        with self._lock:
            self._held = (prefix, threading.Event(), limit)

    def release(self):
        with self._lock:
            held, self._held = self._held, None
        if held:
            held[1].set()

    def headers_of(self, path):
        """The headers of every GET of `path` so far, in arrival order."""
        with self._lock:
            return [headers for method, p, headers in self.requests if method == "GET" and p == path]

    def close(self):
        self.release()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(10)


FEEDS = ("/desktop-update/latest.json", "/desktop-update/latest-beta.json")
NO_RELEASE_NOTES = ("This installation's local update feed publishes no releases: the version you run is the "
                    "newest it knows.")


def current_feed(version, base):
    """A feed whose release is the running version, so a check finds nothing newer to install. Its
    package entry is never fetched; the check reads the feed whole before comparing versions."""
    return {"version": version, "notes": NO_RELEASE_NOTES, "pub_date": None,
            "url": base + "/desktop-update/none", "signature": ""}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--version", required=True)
    options = parser.parse_args()
    feed = UpdateFeed(options.port, wait=0)
    base = f"http://127.0.0.1:{options.port}"
    for path in FEEDS:
        feed.publish(path, json.dumps(current_feed(options.version, base)).encode(), "application/json")
    print(f"PORT {options.port}", flush=True)
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
