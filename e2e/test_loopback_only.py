"""A machine with loopback only: no default route, so the engine reports the page offline
(navigator.onLine false), while the local services answer on 127.0.0.1. The demo's sample library
still arrives by itself after sign-up and "Download content" ends on "Downloaded"; with the content
service stopped the button tells it in the app's words, the transport's text only under "Details";
a contest's Verify with the judge out of reach does the same.

The suite needs a network namespace of its own with nothing but loopback, whatever the namespace it
is started in: run as usual, it starts itself again under `unshare --net` (a user namespace too when
not run as root) with QUARN_E2E_LOOPBACK_ONLY set, and that run holds the cases. WebKitWebDriver, the
app and the services all start inside; the X display is reached through its socket file."""
import fcntl
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
INSIDE = "QUARN_E2E_LOOPBACK_ONLY"


def default_routes():
    """The default routes of this network namespace (IPv4 and IPv6), as the kernel lists them."""
    found = []
    with open("/proc/net/route") as f:
        found += [line.split()[0] for line in f.readlines()[1:] if line.split()[1] == "00000000"]
    if os.path.exists("/proc/net/ipv6_route"):
        with open("/proc/net/ipv6_route") as f:
            # destination ::/0 that is not the unreachable route the kernel keeps on lo
            found += [line.split()[-1] for line in f
                      if line.split()[0] == "0" * 32 and line.split()[1] == "00" and line.split()[-1] != "lo"]
    return found


def bring_loopback_up():
    """Sets lo up in this namespace (SIOCGIFFLAGS, then SIOCSIFFLAGS with IFF_UP)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH22x", b"lo", 0)
        flags = struct.unpack("16sH22x", fcntl.ioctl(s.fileno(), 0x8913, request))[1]
        fcntl.ioctl(s.fileno(), 0x8914, struct.pack("16sH22x", b"lo", flags | 0x1))


if os.environ.get(INSIDE) != "1":

    class LoopbackOnlyNamespace(unittest.TestCase):
        def test_the_suite_in_a_namespace_with_loopback_only(self):
            cases = [sys.executable, "-m", "unittest", "-v", "test_loopback_only"]
            env = {**os.environ, INSIDE: "1", "PYTHONPATH": os.pathsep.join(
                p for p in (HERE, os.environ.get("PYTHONPATH")) if p)}
            # root makes the namespace itself; anyone else (or a root without the right) through a user namespace
            ways = [["unshare", "--net", "--"], ["unshare", "--net", "--map-root-user", "--"]]
            for way in ways if os.geteuid() == 0 else ways[1:]:
                run = subprocess.run(way + cases, cwd=HERE, env=env, capture_output=True, text=True,
                                     timeout=1200)
                if "unshare failed" not in run.stderr:
                    break
            sys.stderr.write(run.stderr)
            self.assertEqual(run.returncode, 0, f"the loopback-only run failed (its report is above){run.stdout}")

else:
    from pages import TEST_SETTINGS, Page, start_fake, stop_fakes
    from webdriver import ROOT, Session

    DEMO = os.path.join(ROOT, "demo")
    CONTENT_PORT = int(TEST_SETTINGS["contentBase"].rsplit(":", 1)[1])
    DOWNLOAD = 'button[title^="Download all"]'
    UNREACHABLE = "Couldn’t reach the content service. Check your connection and try again."
    JUDGE_UNREACHABLE = "Couldn't reach Codeforces. Check your connection and try again."

    def demo_titles(section):
        """The titles of the demo's questions in `section`, read from their front matter."""
        folder = os.path.join(DEMO, "content", section)
        titles = []
        for name in sorted(os.listdir(folder)):
            if name.endswith(".md"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    head = f.read().split("\n---", 1)[0]
                titles += [line.split(":", 1)[1].strip() for line in head.splitlines() if line.startswith("title:")]
        return titles

    def start_demo_content():
        """The content service serving the demo's sample library; stop it with stop_content."""
        proc = subprocess.Popen(["python3", os.path.join(ROOT, "services", "content.py"), "--port",
                                 str(CONTENT_PORT), "--folder", DEMO], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        if not proc.stdout.readline().startswith("PORT"):
            raise RuntimeError("the content service did not start")
        return proc

    def stop_content(proc):
        proc.stdin.close()
        proc.wait(10)
        proc.stdout.close()

    def setUpModule():
        bring_loopback_up()

    class LoopbackOnly(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            routes = default_routes()
            if routes:
                raise AssertionError(f"this namespace has a default route ({routes}); the suite would prove nothing")
            cls.services, cls.maker, cls.content, cls.s = [], None, None, None
            cls.data_home = tempfile.mkdtemp(prefix="quarn-e2e-loopback-")
            try:
                cls.services = [start_fake("start.js")]
                cls.maker = start_fake("maker.js")
                cls.content = start_demo_content()
                cls.s = Session(data_home=cls.data_home)
                cls.p = Page(cls.s)
            except BaseException:
                cls.tearDownClass()
                raise

        @classmethod
        def tearDownClass(cls):
            if cls.s:
                cls.s.close()
            if cls.content:
                stop_content(cls.content)
            stop_fakes(cls.services + ([cls.maker] if cls.maker else []))
            shutil.rmtree(cls.data_home, ignore_errors=True)

        def small_window(self):
            self.s._request("POST", f"/session/{self.s.id}/window/rect", {"width": 1024, "height": 700})
            self.p.wait("innerWidth <= 1024 && innerHeight <= 700")

        def download_label(self):
            return self.p.js(f"return document.querySelector({json.dumps(DOWNLOAD)})?.textContent.trim() ?? ''")

        def wait_download(self, label, timeout=60):
            self.p.wait(f"document.querySelector({json.dumps(DOWNLOAD)})?.textContent.trim() === {json.dumps(label)}",
                        timeout=timeout)

        def test_1_the_sample_library_arrives_though_the_engine_says_offline(self):
            p = self.p
            self.assertIs(self.s.execute("return navigator.onLine"), False)
            p.sign_up("Ada Lovelace", "ada@example.com", "secret1")
            # nothing pressed: the background run brings the library in
            first = demo_titles("dsa")[0]
            p.go("/section/dsa")
            p.wait_text(first, timeout=60)
            for title in demo_titles("dsa"):
                self.assertIn(title, p.text())
            p.go("/")
            self.wait_download("Download content")
            # the outcome shows for 4 s: what the page showed is read, however late the look comes
            p.record_texts()
            p.press(DOWNLOAD)
            p.wait_seen("Downloaded", timeout=60)
            p.wait_seen("Content is up to date")
            self.assertIs(self.s.execute("return navigator.onLine"), False)

        def test_2_a_stopped_content_service_is_told_in_the_apps_words(self):
            p = self.p
            stop_content(type(self).content)
            type(self).content = None
            self.small_window()
            p.go("/")
            self.wait_download("Download content")
            # pressed, then read and the details opened as the error shows (in the change that shows
            # it), before the usual 4 s return to idle
            shown = self.s.execute_async("""
                const [button, done] = arguments;
                const watch = new MutationObserver(() => {
                  if (document.querySelector(button)?.textContent.trim() !== 'Try again') return;
                  watch.disconnect();
                  done(read());
                });
                watch.observe(document.body, {childList: true, subtree: true, characterData: true});
                document.querySelector(button).click();
                function read() {
                const a = document.querySelector('[role=alert]');
                const d = a && a.querySelector('details');
                const seen = a && {message: a.innerText, open: d && d.open, details: d && d.textContent};
                if (d) d.open = true;
                // the rail scrolls on its own: bring the error into its view
                let box = a && a.parentElement;
                while (box && !['auto', 'scroll'].includes(getComputedStyle(box).overflowY)) box = box.parentElement;
                if (box) box.scrollTop += a.getBoundingClientRect().top - box.getBoundingClientRect().top
                                          - box.clientHeight / 3;
                return seen;
                }
            """, DOWNLOAD, timeout=60)
            self.assertIsNotNone(shown, "no error under the button")
            self.assertTrue(shown["message"].startswith(UNREACHABLE), shown)
            self.assertNotIn("Couldn't connect to server", shown["message"])
            # the transport's own text waited under a closed "Details"
            self.assertIs(shown["open"], False)
            self.assertIn("Couldn't connect to server", shown["details"])
            p.shots("loopback-download-unreachable-1024x700")
            # open, the details hold the error up past the usual 4 s; closed, it goes
            self.assertEqual(self.download_label(), "Try again")
            p.js("document.querySelector('[role=alert] details').open = false")
            self.wait_download("Download content", timeout=15)

        def test_3_a_contest_verify_with_the_judge_out_of_reach(self):
            p = self.p
            # neither the judge nor the maker's proxy of it answers
            stop_fakes([type(self).maker])
            type(self).maker.stdout.close()
            type(self).maker = None
            self.small_window()
            p.go("/cp/test-1/c1", "Start test")
            p.click("button", "Start test")
            p.wait("document.querySelector('[role=timer]')", timeout=30)
            p.js("__e2e.set(document.querySelector('input[placeholder=\"CF handle\"]'), 'cp_tester')")
            p.click("button", "Verify")
            p.wait_text(JUDGE_UNREACHABLE, timeout=60)
            status = p.js(f"""
                const s = [...document.querySelectorAll('[role=status]')]
                  .find(e => e.textContent.includes({json.dumps(JUDGE_UNREACHABLE)}));
                const d = s.querySelector('details');
                return {{open: d.open, details: d.textContent, message: s.innerText}};
            """)
            self.assertFalse(status["open"])
            self.assertIn("Couldn't connect to server", status["details"])
            self.assertTrue(status["message"].startswith(JUDGE_UNREACHABLE), status["message"])
            self.assertNotIn("Couldn't connect to server", status["message"])
            p.shots("loopback-contest-verify-unreachable-1024x700")
            p.js("[...document.querySelectorAll('[role=status] details')].forEach(d => d.open = true)")
            p.shots("loopback-contest-verify-details-1024x700")
