"""A small WebDriver client for driving the test build of Quarn through WebKitWebDriver.

Each Session starts its own WebKitWebDriver on a free loopback port with a fresh data directory
(XDG_DATA_HOME), so the app under test starts from nothing and leaves nothing behind.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def quarn_binary():
    path = os.environ.get("QUARN_BINARY", os.path.join(ROOT, "build-test", "quarn"))
    if not os.path.exists(path):
        raise RuntimeError(f"no test build of quarn at {path}")
    return path


def pids_with_data_home(data_home):
    """The live processes (the app under test and its web processes) that run with this data directory
    in their environment, which every session's own is."""
    marker = f"XDG_DATA_HOME={data_home}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


class WebDriverError(Exception):
    pass


class Session:
    def __init__(self, extra_env=None, data_home=None, binary=None):
        """`binary` is the program to start, the test build (quarn_binary()) when not given."""
        self.data_home = data_home or tempfile.mkdtemp(prefix="quarn-e2e-")
        self._own_data = data_home is None
        self._closed = False
        self.port = free_port()
        env = dict(os.environ)
        env["XDG_DATA_HOME"] = self.data_home
        env.setdefault("XDG_CACHE_HOME", os.path.join(self.data_home, "cache-home"))
        # The LeetCode fake's test-only certificate, trusted by the test build for that host alone.
        env.setdefault("QUARN_TEST_TLS_CERT", os.path.join(ROOT, "services", "tls", "leetcode.pem"))
        env.update(extra_env or {})
        self.log = open(os.path.join(self.data_home, "webdriver.log"), "wb")
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        self._wait_for_driver()
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": binary or quarn_binary(), "args": ["--automation"]}}}}
        value = self._request("POST", "/session", caps, timeout=120)
        self.id = value["sessionId"]

    def _wait_for_driver(self):
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                self._request("GET", "/status", timeout=2)
                return
            except Exception:
                time.sleep(0.2)
        raise RuntimeError("WebKitWebDriver did not start")

    def _request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"{}")
            raise WebDriverError(payload.get("value", payload))
        return payload.get("value")

    def execute_async(self, script, *args, timeout=60):
        """Runs `script` in the page; it finishes by calling done(value), the last argument."""
        return self._request("POST", f"/session/{self.id}/execute/async",
                             {"script": script, "args": list(args)}, timeout=timeout)

    def execute(self, script, *args, timeout=60):
        return self._request("POST", f"/session/{self.id}/execute/sync", {"script": script, "args": list(args)},
                             timeout=timeout)

    def invoke(self, command, args=None):
        """Calls a command from the page as the pages do; answers ("ok", value) or ("err", text)."""
        script = """
            const [name, args, done] = arguments;
            fetch('ipc://localhost/' + encodeURIComponent(name), {method: 'POST', body: JSON.stringify(args)})
              .then(async r => { const t = await r.text(); done(r.ok ? ['ok', t.length ? JSON.parse(t) : null] : ['err', t]); })
              .catch(e => done(['err', String(e)]));
        """
        status, value = self.execute_async(script, command, args or {})
        return status, value

    def invoke_text(self, command, args=None):
        """Like invoke, with the answer's body as the raw text the shell sent (key order intact)."""
        script = """
            const [name, args, done] = arguments;
            fetch('ipc://localhost/' + encodeURIComponent(name), {method: 'POST', body: JSON.stringify(args)})
              .then(async r => done([r.ok ? 'ok' : 'err', await r.text()]))
              .catch(e => done(['err', String(e)]));
        """
        status, value = self.execute_async(script, command, args or {})
        return status, value

    def url(self):
        return self._request("GET", f"/session/{self.id}/url")

    def wait_for(self, script, timeout=30, interval=0.25):
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            last = self.execute(script)
            if last:
                return last
            time.sleep(interval)
        raise AssertionError(f"condition not met within {timeout}s: {script} (last: {last!r})")

    def screenshot(self, path):
        png = base64.b64decode(self._request("GET", f"/session/{self.id}/screenshot"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)
        return path

    def close(self):
        if self._closed:
            return
        self._closed = True
        ended = True
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=20)
        except Exception:
            ended = False
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        self._end_leftovers()
        self.log.close()
        if not ended:
            # The session had died (the app or its page crashed or hung): what the driver and the app
            # printed says why, and the data directory that holds it is about to go.
            try:
                with open(os.path.join(self.data_home, "webdriver.log"), "rb") as f:
                    tail = f.read()[-6000:].decode("utf-8", "replace")
            except OSError:
                tail = "(no log)"
            sys.stderr.write(f"\n[webdriver] the session had ended before it was closed; the log's end:\n{tail}\n")
        if self._own_data:
            shutil.rmtree(self.data_home, ignore_errors=True)

    def _end_leftovers(self):
        """Kills what the driver started and left behind: an app that no longer answered the session's
        end (and its web processes) would otherwise stay on the display for the suites after it."""
        for _ in range(50):
            left = pids_with_data_home(self.data_home)
            if not left:
                return
            for pid in left:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            time.sleep(0.1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
