"""A small WebDriver client for driving the test build of Quarn through WebKitWebDriver.

Each Session starts its own WebKitWebDriver on a free loopback port with a fresh data directory
(XDG_DATA_HOME), so the app under test starts from nothing and leaves nothing behind.
"""
import base64
import http.client
import json
import os
import shutil
import signal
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


def end_gently(find_pids, hang_up_for=1.0, tries=50):
    """Ends the processes that `find_pids()` answers, asking again until none is left: each is hung
    up once (SIGHUP, as a closed terminal ends a shell), and what is still there `hang_up_for` seconds
    later is killed. The login shell that the app starts for its PATH may be among them, inside the
    user's rc files, when the app itself was killed: hung up, the shell and the tools it runs go
    through their exit traps (a version manager's rehash removes its lock file there; killed, it
    leaves the file behind, and every later login shell on the machine waits a minute for it)."""
    hung_up = set()
    start = time.monotonic()
    for _ in range(tries):
        left = find_pids()
        if not left:
            return
        late = time.monotonic() - start >= hang_up_for
        for pid in left:
            if pid in hung_up and not late:
                continue
            try:
                os.kill(pid, signal.SIGKILL if late else signal.SIGHUP)
            except OSError:
                pass
            hung_up.add(pid)
        time.sleep(0.1)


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


# How long WebKitWebDriver, and the app behind a new session, may take to come up on a loaded machine:
# every file of a run starts its app at the same moment, each with its web and network processes and
# the toolchain probes' JVMs, and the processors are all busy for the first minute or so.
START_TIMEOUT = 180
# Starts of a new session in all: another only when the driver gave no answer to the request (it
# closed the connection or stopped listening), never when it answered an error.
SESSION_TRIES = 3
# The JVM options of the kotlinc script (its own default is the two heap sizes), for the app's
# toolchain probes and Kotlin builds: the compiler runs a few seconds, so the quick compiler alone, one
# compiler thread and the serial collector do it in about half the processor time (`kotlinc -version`
# 4-6 -> 3 CPU-s). Only that script reads JAVA_OPTS; the java and javac the app starts, and what they
# print, stay as they are (JAVA_TOOL_OPTIONS would add a line to every JVM's output).
KOTLINC_JAVA_OPTS = "-Xmx256M -Xms32M -XX:TieredStopAtLevel=1 -XX:CICompilerCount=1 -XX:+UseSerialGC"


class WebDriverError(Exception):
    pass


class NoAnswer(WebDriverError):
    """The driver gave no HTTP answer: the connection was refused, reset or closed before a response.
    `driver_exit` is the driver's exit status when it has ended, else None."""

    def __init__(self, message, driver_exit=None):
        super().__init__(message)
        self.driver_exit = driver_exit


class Session:
    def __init__(self, extra_env=None, data_home=None, binary=None):
        """`binary` is the program to start, the test build (quarn_binary()) when not given."""
        self.data_home = data_home or tempfile.mkdtemp(prefix="quarn-e2e-")
        self._own_data = data_home is None
        self._closed = False
        self.driver = None
        self.id = None
        self.app_pid = None
        self.lost = None  # how the session was found gone, once it was
        self.env = dict(os.environ)
        self.env["XDG_DATA_HOME"] = self.data_home
        self.env.setdefault("XDG_CACHE_HOME", os.path.join(self.data_home, "cache-home"))
        # The LeetCode fake's test-only certificate, trusted by the test build for that host alone.
        self.env.setdefault("QUARN_TEST_TLS_CERT", os.path.join(ROOT, "services", "tls", "leetcode.pem"))
        self.env.setdefault("JAVA_OPTS", KOTLINC_JAVA_OPTS)
        self.env.update(extra_env or {})
        self.log = open(os.path.join(self.data_home, "webdriver.log"), "wb")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": binary or quarn_binary(), "args": ["--automation"]}}}}
        try:
            for attempt in range(1, SESSION_TRIES + 1):
                self._start_driver()
                try:
                    value = self._request("POST", "/session", caps, timeout=START_TIMEOUT)
                    break
                except NoAnswer as e:
                    if attempt == SESSION_TRIES:
                        raise
                    # What the driver and the app printed stays in the log, and in this file's output.
                    sys.stderr.write(f"\n[webdriver] no answer to a new session ({e}); the driver starts again."
                                     f" The log's end:\n{self._log_tail(3000)}\n")
                    self._stop_driver()
                    if self._own_data:
                        # the next app starts from nothing too, not from what the last one began
                        for entry in os.listdir(self.data_home):
                            if entry != "webdriver.log":
                                path = os.path.join(self.data_home, entry)
                                shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
        except BaseException:
            # nothing of a session that never began stays behind: the driver, the app it may have started
            self._stop_driver()
            self.log.close()
            if self._own_data:
                shutil.rmtree(self.data_home, ignore_errors=True)
            raise
        self.id = value["sessionId"]
        self.app_pid = self._driver_child()

    def _driver_child(self):
        """The process the driver started for the session (the app), or None."""
        try:
            for task in os.listdir(f"/proc/{self.driver.pid}/task"):
                with open(f"/proc/{self.driver.pid}/task/{task}/children") as f:
                    children = f.read().split()
                if children:
                    return int(children[0])
        except OSError:
            pass
        return None

    def app_state(self):
        """"still running", "exited" (with its pid) or "unknown", for the process of _driver_child."""
        if not self.app_pid:
            return "unknown"
        try:
            with open(f"/proc/{self.app_pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return f"pid {self.app_pid}, exited"
        return f"pid {self.app_pid}, " + ("exited, not yet reaped" if state == "Z" else "still running")

    def _note_lost(self, said):
        """Says once, at the moment it is seen, that the session is gone: whether the app was still
        running then, and what the driver and the app had printed (a later case adds to the log)."""
        if self.lost or self.id is None:
            return
        ended = self.driver.poll()
        driver = "running" if ended is None else f"ended with status {ended}"
        self.lost = f"{said}; the app: {self.app_state()}; the driver: {driver}"
        sys.stderr.write(f"\n[webdriver] the session is gone ({self.lost}); the log's end:\n{self._log_tail(6000)}\n")

    def _start_driver(self):
        """Starts WebKitWebDriver on a free port and waits until it answers; a driver that ends before
        it answers fails the start at once, with what it printed."""
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=self.env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + START_TIMEOUT
        while time.time() < deadline:
            if self.driver.poll() is not None:
                raise RuntimeError(f"WebKitWebDriver ended with status {self.driver.returncode} before it answered:"
                                   f"\n{self._log_tail(3000)}")
            try:
                self._request("GET", "/status", timeout=5)
                return
            except (OSError, WebDriverError):
                time.sleep(0.1)
        raise RuntimeError(f"WebKitWebDriver did not answer within {START_TIMEOUT}s")

    def _stop_driver(self):
        """Ends the driver and whatever it started that is still running (the app, its web processes)."""
        if self.driver is None:
            return
        if self.driver.poll() is None:
            self.driver.terminate()
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()
        self._end_leftovers()

    def _log_tail(self, size):
        try:
            self.log.flush()
            with open(os.path.join(self.data_home, "webdriver.log"), "rb") as f:
                return f.read()[-size:].decode("utf-8", "replace")
        except (OSError, ValueError):
            return "(no log)"

    def _request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                payload = json.loads(resp.read() or b"{}")
        except urllib.error.HTTPError as e:
            payload = json.loads(e.read() or b"{}")
            value = payload.get("value", payload)
            if isinstance(value, dict) and value.get("error") == "invalid session id":
                self._note_lost(f"{method} {path}: invalid session id {value.get('message', '')!r}".rstrip())
            raise WebDriverError(value)
        except (urllib.error.URLError, http.client.HTTPException, ConnectionError) as e:
            if isinstance(e, urllib.error.URLError) and isinstance(e.reason, TimeoutError):
                raise  # an answer that takes longer than the caller waits is not a driver gone
            ended = self.driver.poll() if self.driver else None
            said = f"{method} {path}: {getattr(e, 'reason', e)!r}"
            if ended is not None:
                said += f"; the driver has ended with status {ended}"
            self._note_lost(said)
            raise NoAnswer(said, ended) from e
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
        # The end's answer does not tell whether the session had lived: the driver answers "no such
        # window" for an app that is still running too. An app that had exited, an unknown session
        # id or no answer do.
        app = self.app_state()
        ended, why = "still running" in app or app == "unknown", f"the app: {app}"
        try:
            self._request("DELETE", f"/session/{self.id}", timeout=20)
        except WebDriverError as e:
            if isinstance(e, NoAnswer) or "invalid session id" in str(e):
                ended, why = False, str(e)
        except Exception as e:
            ended, why = False, f"{type(e).__name__}: {e}"
        driver_exit = self.driver.poll()
        self._stop_driver()
        if not ended and not self.lost:
            # The session had died (the app or its page crashed or hung, or the driver ended) and no
            # case saw it: what the driver and the app printed says why, and the data directory that
            # holds it is about to go.
            how = "" if driver_exit is None else f"; the driver had ended with status {driver_exit}"
            sys.stderr.write(f"\n[webdriver] the session had ended before it was closed ({why}{how}); the log's end:\n"
                             f"{self._log_tail(6000)}\n")
        self.log.close()
        if self._own_data:
            shutil.rmtree(self.data_home, ignore_errors=True)

    def _end_leftovers(self):
        """Ends what the driver started and left behind: an app that no longer answered the session's
        end (and its web processes) would otherwise stay on the display for the suites after it, and
        the app's login shell may still be running when the driver killed the app."""
        end_gently(lambda: pids_with_data_home(self.data_home))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
