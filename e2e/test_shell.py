"""The shell end to end: the window opens on the embedded page, commands pass the permission check
and the dispatcher, refusals come back with their exact text."""
import http.server
import json
import os
import sqlite3
import tempfile
import threading
import time
import unittest

from pages import screenshot
from webdriver import ROOT, Session


class ShellEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.opened_log = tempfile.NamedTemporaryFile(prefix="quarn-opened-", delete=False).name
        cls.s = Session(extra_env={"QUARN_TEST_OPENER": os.path.join(ROOT, "services", "open_url.js"),
                                   "QUARN_OPENED_LOG": cls.opened_log})
        cls.s.wait_for("return document.readyState === 'complete' && !!document.getElementById('root')"
                       " && document.getElementById('root').children.length > 0")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        os.unlink(cls.opened_log)

    def test_window_opens_on_the_embedded_page(self):
        self.assertTrue(self.s.url().startswith("quarn://localhost/"))
        self.assertEqual(self.s.execute("return document.title"), "Quarn")
        self.assertTrue(self.s.execute("return window.isSecureContext && typeof crypto.randomUUID === 'function'"))
        screenshot(self.s, "shell-main.png")

    def test_commands_answer_through_the_permission_check(self):
        cases = [
            ("greet", {"name": "Ada"}, ("ok", "Hello, Ada! You've been greeted from C++!")),
            ("oa_clock_start", {}, ("err", "Command oa_clock_start not allowed by ACL")),
            ("Greet", {"name": "Ada"}, ("err", "Command Greet not allowed by ACL")),
            ("plugin:window|close", {}, ("err", "Command plugin:window|close not allowed by ACL")),
            ("plugin:app|version", {}, ("ok", "0.3.82")),
            ("plugin:window|is_fullscreen", {"label": "main"}, ("ok", False)),
            ("greet", {}, ("err", "invalid args `name` for command `greet`: command greet missing required key name")),
        ]
        for name, args, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(tuple(self.s.invoke(name, args)), expected)

    def test_meta_round_trip_and_missing_file(self):
        self.assertEqual(tuple(self.s.invoke("db_set_meta", {"key": "e2e:k", "value": "{\"a\":1}"})), ("ok", None))
        self.assertEqual(tuple(self.s.invoke("db_get_meta", {"key": "e2e:k"})), ("ok", "{\"a\":1}"))
        self.assertEqual(tuple(self.s.invoke("db_get_file", {"path": "content/none.tests.json"})), ("ok", None))

    def test_store_created_with_all_migrations(self):
        with open(os.path.join(ROOT, "config", "settings.json")) as f:
            identifier = json.load(f)["identifier"]
        db = os.path.join(self.s.data_home, identifier, "quarn.db")
        self.assertTrue(os.path.exists(db))
        con = sqlite3.connect(db)
        try:
            names = [r[0] for r in con.execute("SELECT name FROM schema_migrations ORDER BY name")]
        finally:
            con.close()
        self.assertEqual(len(names), 9)
        self.assertEqual(names[0], "0001_init")

    def test_practice_commands_answer_from_the_page(self):
        self.assertEqual(tuple(self.s.invoke("sql_session_open", {"id": "e2e", "setup": "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);"})), ("ok", None))
        status, result = self.s.invoke("sql_session_exec", {"id": "e2e", "query": "SELECT sum(x) AS s FROM t"})
        self.assertEqual(status, "ok", result)
        self.assertEqual(result["columns"], ["s"])
        self.assertEqual(result["row_count"], 1)
        self.assertEqual(tuple(self.s.invoke("sql_session_close", {"id": "e2e"})), ("ok", None))
        status, toolchains = self.s.invoke("detect_toolchains")
        self.assertEqual(status, "ok", toolchains)
        self.assertTrue(toolchains["python"]["available"])

    def opened_urls(self):
        with open(self.opened_log) as f:
            return [json.loads(line)["url"] for line in f if line.strip()]

    def test_new_window_links_open_in_the_system_browser(self):
        self.s.execute("""
            const add = (id, href, cancel) => {
              const a = document.createElement('a');
              a.id = id; a.href = href; a.target = '_blank'; a.textContent = id;
              if (cancel) a.addEventListener('click', e => e.preventDefault());
              document.body.appendChild(a);
            };
            add('e2e-cancelled', 'http://127.0.0.1:9/cancelled', true);
            add('e2e-file', 'file:///etc/hostname', false);
            add('e2e-web', 'http://127.0.0.1:9/opened', false);
            for (const id of ['e2e-cancelled', 'e2e-file', 'e2e-web']) document.getElementById(id).click();
        """)
        deadline = time.time() + 20
        while time.time() < deadline and not self.opened_urls():
            time.sleep(0.2)
        # A link clicked after those three opens next: by then the two before it have been handled.
        self.s.execute("""
            const a = document.createElement('a');
            a.id = 'e2e-after'; a.href = 'http://127.0.0.1:9/after'; a.target = '_blank'; a.textContent = 'after';
            document.body.appendChild(a);
            a.click();
        """)
        deadline = time.time() + 20
        while time.time() < deadline and len(self.opened_urls()) < 2:
            time.sleep(0.2)
        self.assertEqual(self.opened_urls(), ["http://127.0.0.1:9/opened", "http://127.0.0.1:9/after"])
        self.assertTrue(self.s.url().startswith("quarn://localhost/"))

    def test_events_reach_listeners_of_the_page(self):
        got = self.s.execute_async("""
            const done = arguments[0];
            const call = (n, a) => fetch('ipc://localhost/' + encodeURIComponent(n), {method: 'POST', body: JSON.stringify(a)}).then(r => r.json());
            window.addEventListener('__quarn_native_event', e => done(e.detail), {once: true});
            call('plugin:event|listen', {event: 'e2e://ping'}).then(() => call('plugin:event|emit', {event: 'e2e://ping', payload: {n: 1}}));
        """)
        self.assertEqual(got["event"], "e2e://ping")
        self.assertEqual(got["payload"], {"n": 1})

    def test_cross_origin_frame_in_the_main_page_is_refused(self):
        frame = b"""<!doctype html><script>
          fetch('ipc://localhost/greet', {method: 'POST', body: JSON.stringify({name: 'frame'})})
            .then(async r => parent.postMessage({status: r.status, text: await r.text()}, '*'))
            .catch(e => parent.postMessage({status: 0, text: String(e)}, '*'));
        </script>"""

        class Frame(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(frame)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Frame)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            got = self.s.execute_async("""
                const [src, done] = arguments;
                window.addEventListener('message', e => done(e.data), {once: true});
                const f = document.createElement('iframe');
                f.src = src;
                document.body.appendChild(f);
            """, f"http://127.0.0.1:{server.server_address[1]}/frame.html")
        finally:
            server.shutdown()
        self.assertEqual(got, {"status": 400, "text": "Command greet not allowed by ACL"})


if __name__ == "__main__":
    unittest.main()
