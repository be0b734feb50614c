"""The local services started the way scripts/run starts them (services/local.sh with the sample of
demo/), here on the test build's addresses: a user who signs up and completes a lecture, then closes
the app and the services, finds both again on the next start of the two on the same data directory
and state folder — still signed in, the work kept; and every call the demo's pages make is answered:
"Download content" ends "Downloaded", a lecture opens its note with its image, "Check for Updates"
says the app is current, the changelog and Ask AI answer."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from pages import Page, TEST_SETTINGS, close_as_a_user
from webdriver import ROOT, Session

LOCAL = os.path.join(ROOT, "services", "local.sh")
SETTINGS = os.path.join(ROOT, "config", "settings.test.json")
SAMPLE = os.path.join(ROOT, "demo")
IDENTITY = TEST_SETTINGS["identityEmulator"]
PANEL = "section[aria-label=Notes] .overflow-y-auto"
ASK = '[role=dialog][aria-label="Ask AI"]'


def address(key):
    host, port = TEST_SETTINGS[key].split("://")[-1].split("/")[0].rsplit(":", 1)
    return host, int(port)


SERVICE_ADDRESSES = [address(k) for k in
                     ("identityEmulator", "firestoreEmulator", "makerSite", "contentBase", "updateFeedBase")]


def listening(host, port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex((host, port)) == 0


class LocalServices:
    """services/local.sh running `cat` in place of the app: the services stay up until the test ends
    its input, as they stay up until the app ends under scripts/run."""

    def __init__(self, state=None):
        self.log = tempfile.NamedTemporaryFile(prefix="quarn-e2e-services-", suffix=".log", delete=False).name
        command = [LOCAL, "--settings", SETTINGS, "--sample", SAMPLE, "--log", self.log]
        if state:
            command += ["--state", state]
        self.proc = subprocess.Popen(command + ["--", "cat"], stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
        said = []
        for line in self.proc.stderr:
            if line.strip() == "[services] ready":
                return
            said.append(line)
        self.proc.wait(10)
        raise RuntimeError("the local services did not start: " + "".join(said))

    def stop(self):
        """Ends the command; answers local.sh's exit status once the services have gone."""
        self.proc.stdin.close()
        status = self.proc.wait(30)
        self.proc.stderr.close()
        deadline = time.time() + 10
        while time.time() < deadline and any(listening(*a) for a in SERVICE_ADDRESSES):
            time.sleep(0.2)
        os.unlink(self.log)
        return status


class LocalServicesKeepTheUser(unittest.TestCase):
    def setUp(self):
        self.state = tempfile.mkdtemp(prefix="quarn-e2e-state-")
        self.data_home = tempfile.mkdtemp(prefix="quarn-e2e-local-")
        self.services = None
        self.s = None

    def tearDown(self):
        if self.s:
            self.s.close()
        if self.services:
            self.services.stop()
        shutil.rmtree(self.state, ignore_errors=True)
        shutil.rmtree(self.data_home, ignore_errors=True)

    def start(self):
        self.services = LocalServices(self.state)
        self.s = Session(data_home=self.data_home)
        return Page(self.s)

    def close_both(self):
        # as the user ends the app: its window closed, the engine's storage written on the way out
        close_as_a_user(self.s)
        self.s.close()
        self.s = None
        status = self.services.stop()
        self.services = None
        self.assertEqual(status, 0)
        self.assertEqual([a for a in SERVICE_ADDRESSES if listening(*a)], [], "a service outlived the app")

    def test_a_restart_of_the_app_and_the_services_keeps_the_user_signed_in_with_their_work(self):
        p = self.start()
        p.sign_up("Ada Lovelace", "ada.local@example.com", "secret1")
        with urllib.request.urlopen(IDENTITY + "/__accounts", timeout=10) as resp:
            uid = json.loads(resp.read())[0]["localId"]
        p.go("/subjects/dbms?lecture=dbms-1", "Video 2 of 22")
        p.click("button", "Mark Complete")
        p.wait_text("1 / 22 done")
        p.wait_meta(f"userprogress:{uid}",
                    lambda d: "dbms-1" in d.get("subjectDetails", {}).get("DBMS", {}).get("completed", []))
        self.close_both()

        p = self.start()
        # No sign-in page: the session of the first run is still good at the restarted identity service.
        p.wait("location.hash !== '#/login' && !!document.querySelector('.sb-profile, .sb-rail')", timeout=60)
        p.wait_text("Welcome back, Ada")
        self.assertNotEqual(p.route(), "#/login")
        p.go("/subjects/dbms", "1 / 22 done")
        # The identity service still answers for the account (a token renewal or a new sign-in would
        # fail against one that forgot it).
        with urllib.request.urlopen(IDENTITY + "/__accounts", timeout=10) as resp:
            self.assertEqual([a["localId"] for a in json.loads(resp.read())], [uid])


class SampleServicesAnswerTheDemo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.services = LocalServices()
        try:
            cls.s = Session()
        except BaseException:
            cls.services.stop()
            raise
        cls.p = Page(cls.s)
        cls.p.sign_up("Grace Hopper", "grace.demo@example.com", "secret1")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.services.stop()

    def test_1_download_content_ends_downloaded(self):
        self.p.go("/")
        self.p.wait("!!document.querySelector('button[title^=\"Download all\"]')", timeout=60)
        self.p.press('button[title^="Download all"]')
        self.p.wait("document.querySelector('button[title^=\"Download all\"]').textContent.trim() === 'Downloaded'",
                    timeout=60)
        self.p.go("/section/dsa", "Sample: sum of two numbers")

    def test_2_a_lecture_opens_its_note_with_its_image(self):
        self.p.go("/subjects/dbms?lecture=dbms-0", "Video 1 of 22")
        self.p.wait_text("A table is a set of rows", within=PANEL, timeout=60)
        self.p.wait("[...document.querySelectorAll('section[aria-label=Notes] img')]"
                    ".some(i => i.src.endsWith('keys.svg') && i.complete && i.naturalWidth > 0)")

    def test_3_ask_ai_answers(self):
        self.p.go("/subjects/dbms?lecture=dbms-2", "Video 3 of 22")
        self.p.click("button", "Ask AI")
        self.p.wait(f"!!document.querySelector({json.dumps(ASK + ' textarea')})")
        self.p.js(f"__e2e.set(document.querySelector({json.dumps(ASK + ' textarea')}), 'What does this cover?')")
        self.p.press(f'{ASK} button[aria-label="Send"]')
        # The test build's playlist titles are the fixture's, which no sample note is named after.
        self.p.wait_text("No language model runs here", within=ASK)
        self.p.key("Escape")

    def test_4_check_for_updates_says_the_app_is_current(self):
        self.p.go("/settings", "Updates & About")
        self.p.wait_text("v0.3.82")
        self.p.click("button", "Check for Updates")
        self.p.wait_text("You're on the latest version (v0.3.82).")
        self.p.click("button", "View Changelog")
        self.p.wait_text("publishes no releases")


if __name__ == "__main__":
    unittest.main()
