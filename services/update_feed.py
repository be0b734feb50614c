"""The maker's update feed and package downloads, as a plain-HTTP server on loopback for the
end-to-end update test.

    feed = UpdateFeed(port)          # listens on 127.0.0.1:port in a thread of its own
    feed.publish("/desktop-update/latest-beta.json", json.dumps(doc).encode(), "application/json")
    feed.publish("/pkg/new", package_bytes)
    feed.headers_of("/pkg/new")      # [{header: value}, ...], one per GET of that path so far
    feed.close()

A published body is answered to GET with its Content-Length and sent in small flushed pieces, so a
download arrives as several chunks; anything not published answers 404 (the app's own start-up
check of the stable channel lands there and finds nothing). Publishing again replaces the body.
"""
import errno
import http.server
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
    def __init__(self, port):
        self._bodies = {}
        self._lock = threading.Lock()
        self.requests = []  # (method, path, headers), guarded by _lock
        feed = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                with feed._lock:
                    feed.requests.append(("GET", path, dict(self.headers.items())))
                    found = feed._bodies.get(path)
                if found is None:
                    body = b"not found"
                    self.send_response(404)
                    self.send_header("Content-Type", "text/plain")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                body, content_type = found
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for at in range(0, len(body), PIECE):
                    self.wfile.write(body[at:at + PIECE])
                    self.wfile.flush()

            def log_message(self, *args):
                pass

        self._server = bind(port, Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def publish(self, path, body, content_type="application/octet-stream"):
        with self._lock:
            self._bodies[path] = (bytes(body), content_type)

    def headers_of(self, path):
        """The headers of every GET of `path` so far, in arrival order."""
        with self._lock:
            return [headers for method, p, headers in self.requests if method == "GET" and p == path]

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(10)
