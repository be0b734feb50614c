"""Self-update end to end: the page checks the beta feed of a local update server, downloads the
signed package with progress events, and the program is replaced by the package and restarted into
it; a package that does not match its signature is refused after the download and nothing changes.

The program under test is a copy of the test build in a temporary directory, since a successful
update replaces the file at the program's own path. The "new build" is a shell script that leaves a
marker naming the path it was started as and its arguments, read from the file system once the
WebDriver session has lost its browser. The packages are signed with the test-only key of
e2e/fixtures/update, which the test build trusts."""
import base64
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from webdriver import ROOT, Session, quarn_binary

sys.path.insert(0, os.path.join(ROOT, "services"))
from update_feed import UpdateFeed  # noqa: E402

SECRET_KEY = os.path.join(ROOT, "e2e", "fixtures", "update", "test.key")
with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
    FEED = json.load(f)["updateFeedBase"]
BETA_FEED = "/desktop-update/latest-beta.json"
EVENTS = ["updater://progress", "updater://downloaded", "updater://installed"]
NOTES = "## 0.4.0\n\n- Revision planner\n- Faster search"


def new_build(tag):
    """A program that stands in for the next release: it records how it was started and exits. The
    padding after `exit` makes the package span many download chunks."""
    script = (
        "#!/bin/sh\n"
        "marker=\"$QUARN_E2E_UPDATE_MARKER\"\n"
        f"{{ echo 'new build {tag}'; echo \"$0\"; for a in \"$@\"; do echo \"$a\"; done; }} > \"$marker.part\"\n"
        "mv \"$marker.part\" \"$marker\"\n"
        "exit 0\n"
    )
    padding = "".join(f"# {i:06d} {'-' * 56}\n" for i in range(3000))
    return (script + padding).encode()


def sign(package, workdir):
    """The base64 of the .minisig file that `minisign -S` writes for `package` with the test key."""
    path = os.path.join(workdir, "package")
    with open(path, "wb") as f:
        f.write(package)
    subprocess.run(["minisign", "-S", "-s", SECRET_KEY, "-m", path, "-x", path + ".minisig"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=30)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# Records the update events this page receives, in order, in window.__updates.
LISTEN = """
    const [events, done] = arguments;
    window.__updates = [];
    window.addEventListener('__quarn_native_event', e => {
      if (e.detail.event.startsWith('updater://')) window.__updates.push(e.detail);
    });
    const call = (n, a) => fetch('ipc://localhost/' + encodeURIComponent(n), {method: 'POST', body: JSON.stringify(a)});
    Promise.all(events.map(event => call('plugin:event|listen', {event}).then(r => r.status)))
      .then(done, e => done(String(e)));
"""

# Starts the install and answers as soon as the command fails or "updater://installed" arrives: after
# a successful install the command never answers, and the page is gone once the program restarts.
INSTALL = """
    const done = arguments[0];
    const finish = answer => done({answer, events: window.__updates.slice()});
    window.addEventListener('__quarn_native_event', e => {
      if (e.detail.event === 'updater://installed') finish(null);
    });
    fetch('ipc://localhost/updater_download_and_install', {method: 'POST', body: '{}'})
      .then(async r => finish([r.ok ? 'ok' : 'err', await r.text()]), e => finish(['err', String(e)]));
"""


class UpdateEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.feed = UpdateFeed(urllib.parse.urlsplit(FEED).port)

    @classmethod
    def tearDownClass(cls):
        cls.feed.close()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="quarn-update-e2e-")
        self.bin_dir = os.path.join(self.work, "bin")
        os.mkdir(self.bin_dir)
        self.program = os.path.join(self.bin_dir, "quarn")
        shutil.copy2(quarn_binary(), self.program)
        self.marker = os.path.join(self.work, "marker")
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def start(self):
        self.session = Session(extra_env={"QUARN_E2E_UPDATE_MARKER": self.marker}, binary=self.program)
        self.session.wait_for("return document.readyState === 'complete'")
        self.assertEqual(self.session.execute_async(LISTEN, EVENTS), [200, 200, 200])

    def check_beta(self):
        status, text = self.session.invoke_text("updater_check", {"channel": "beta"})
        self.assertEqual(status, "ok", text)
        return json.loads(text, object_pairs_hook=lambda kv: kv)

    def assert_download_events(self, events, package):
        names = [e["event"] for e in events]
        progress = [e["payload"] for e in events if e["event"] == "updater://progress"]
        self.assertGreater(len(progress), 1, names)
        self.assertEqual(names[:len(progress)], ["updater://progress"] * len(progress), names)
        self.assertEqual(names[len(progress)], "updater://downloaded", names)
        self.assertEqual([list(p) for p in progress], [["downloaded", "total"]] * len(progress))
        counts = [p["downloaded"] for p in progress]
        self.assertEqual(counts, sorted(set(counts)), "each chunk adds bytes")
        self.assertEqual(counts[-1], len(package))
        self.assertEqual({p["total"] for p in progress}, {len(package)})

    def wait_for_file(self, path, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(path):
                return
            time.sleep(0.1)
        self.fail(f"{path} did not appear within {timeout}s")

    def test_signed_release_is_installed_and_the_program_restarts_into_it(self):
        package = new_build("0.4.0")
        self.feed.publish("/pkg/quarn-0.4.0", package)
        self.feed.publish(BETA_FEED, json.dumps({
            "version": "0.4.0", "notes": NOTES, "pub_date": "2026-01-05T08:00:00+05:30",
            "platforms": {target: {"url": FEED + "/pkg/quarn-0.4.0", "signature": sign(package, self.work)}
                          for target in ("linux-x86_64", "linux-aarch64")},
        }).encode(), "application/json")
        self.start()

        self.assertEqual(self.check_beta(), [("version", "0.4.0"), ("current_version", "0.3.82"), ("notes", NOTES),
                                             ("pub_date", "2026-01-05 8:00:00.0 +05:30:00")])
        result = self.session.execute_async(INSTALL)
        self.assertIsNone(result["answer"], "the install command answered instead of restarting")
        self.assert_download_events(result["events"], package)
        self.assertEqual([e["event"] for e in result["events"]][-2:], ["updater://downloaded", "updater://installed"])
        self.assertIsNone(result["events"][-1]["payload"])

        self.wait_for_file(self.marker)
        with open(self.marker) as f:
            started = f.read().splitlines()
        self.assertEqual(started[:2], ["new build 0.4.0", self.program], "restarted from the program's own path")
        self.assertIn("--automation", started[2:], "restarted with the arguments it was started with")
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), package)
        self.assertTrue(os.access(self.program, os.X_OK))
        self.assertEqual(os.listdir(self.bin_dir), ["quarn"], "no temporary file left beside the program")
        downloads = self.feed.headers_of("/pkg/quarn-0.4.0")
        self.assertEqual(len(downloads), 1)
        self.assertEqual(downloads[0].get("Accept"), "application/octet-stream")

    def test_package_not_matching_its_signature_is_refused_and_nothing_is_installed(self):
        package = new_build("0.4.1")
        tampered = package.replace(b"new build 0.4.1", b"new build 6.6.6")
        self.feed.publish("/pkg/quarn-0.4.1", tampered)
        self.feed.publish(BETA_FEED, json.dumps({
            "version": "0.4.1", "notes": None,
            "url": FEED + "/pkg/quarn-0.4.1", "signature": sign(package, self.work),
        }).encode(), "application/json")
        before = sha256(self.program)
        self.start()

        self.assertEqual(dict(self.check_beta()), {"version": "0.4.1", "current_version": "0.3.82", "notes": None,
                                                   "pub_date": None})
        result = self.session.execute_async(INSTALL)
        self.assertEqual(result["answer"], ["err", "signature verification failed: the update does not match its signature"])
        # The answer and the events travel separately; the refusal comes after the download's events.
        self.session.wait_for("return window.__updates.some(e => e.event === 'updater://downloaded')")
        events = self.session.execute("return window.__updates")
        self.assert_download_events(events, tampered)
        self.assertEqual(events[-1]["event"], "updater://downloaded", "no event after the refusal")

        self.assertEqual(sha256(self.program), before)
        self.assertEqual(os.listdir(self.bin_dir), ["quarn"])
        self.assertFalse(os.path.exists(self.marker))
        self.assertEqual(tuple(self.session.invoke("updater_download_and_install")),
                         ("err", "No pending update — run a check first."))
        self.assertEqual(tuple(self.session.invoke("plugin:app|version")), ("ok", "0.3.82"), "the old program still runs")


if __name__ == "__main__":
    unittest.main()
