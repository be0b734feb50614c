"""Integrity sessions in the real app: the watcher sees programs started under flagged names, the
snapshot lists them, the chain of a running store breaks where Python's sqlite3 edits it while the
event list still answers, and the foreground query follows focus."""
import json
import os
import shutil
import sqlite3
import tempfile
import time
import unittest

from pages import Desktop, run_as, screenshot
from webdriver import ROOT, Session, pids_with_data_home
READY = ("return document.readyState === 'complete' && !!document.getElementById('root')"
         " && document.getElementById('root').children.length > 0")

COLLECT = """
    const done = arguments[arguments.length - 1];
    window.__integrity = window.__integrity || [];
    if (!window.__integrityListening) {
      window.__integrityListening = true;
      window.addEventListener('__quarn_native_event', e => {
        if (e.detail.event === 'integrity://event') window.__integrity.push(e.detail.payload);
      });
    }
    fetch('ipc://localhost/plugin%3Aevent%7Clisten', {method: 'POST', body: JSON.stringify({event: 'integrity://event'})})
      .then(r => done(r.status));
"""


class IntegrityEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quarn-e2e-programs-")
        cls.firefox = run_as(cls.tmp, "firefox-e2e", ["120"])
        cls.s = Session()
        cls.s.wait_for(READY)
        with open(os.path.join(ROOT, "config", "settings.json")) as f:
            cls.db = os.path.join(cls.s.data_home, json.load(f)["identifier"], "quarn.db")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.firefox.kill()
        cls.firefox.wait()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def ok(self, command, args=None):
        status, value = self.s.invoke(command, args)
        self.assertEqual(status, "ok", f"{command}: {value}")
        return value

    def events(self, session, test, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            got = [e for e in self.s.execute("return window.__integrity || []") if e["sessionId"] == session]
            if test(got):
                return got
            time.sleep(0.25)
        self.fail(f"events never matched: {got}")

    def test_the_watcher_reports_programs_opening_and_closing(self):
        self.assertEqual(self.s.execute_async(COLLECT), 200)
        session = self.ok("integrity_start_session", {"attemptId": "e2e-watch", "policy": "{}",
                                                      "watchProcesses": True, "watchDisplays": True})
        baseline = {"sessionId": session, "type": "app_flagged",
                    "detail": {"category": "browser", "name": "firefox-e2e", "baseline": True}}
        self.events(session, lambda got: baseline in got)
        obs = run_as(self.tmp, "obs64-e2e", ["120"])
        try:
            self.ok("integrity_poke", {"sessionId": session})
            opened = {"sessionId": session, "type": "app_flagged",
                      "detail": {"category": "screen-recording", "name": "obs64-e2e"}}
            self.events(session, lambda got: opened in got)
        finally:
            obs.kill()
            obs.wait()
        self.ok("integrity_poke", {"sessionId": session})
        closed = {"sessionId": session, "type": "app_flagged_closed",
                  "detail": {"category": "screen-recording", "name": "obs64-e2e"}}
        self.events(session, lambda got: closed in got)
        # Two scans after the close (a second flagged program opening, then closing) must not report
        # the first one closed again.
        later = run_as(self.tmp, "bandicam-e2e", ["120"])
        try:
            self.ok("integrity_poke", {"sessionId": session})
            self.events(session, lambda got: {"sessionId": session, "type": "app_flagged",
                                              "detail": {"category": "screen-recording", "name": "bandicam-e2e"}} in got)
        finally:
            later.kill()
            later.wait()
        self.ok("integrity_poke", {"sessionId": session})
        got = self.events(session, lambda got: {"sessionId": session, "type": "app_flagged_closed",
                                                "detail": {"category": "screen-recording", "name": "bandicam-e2e"}} in got)
        self.assertEqual(got.count(closed), 1)
        self.assertEqual(self.ok("integrity_stop_session", {"sessionId": session}), None)

    def test_the_snapshot_lists_flagged_programs_and_one_monitor(self):
        snapshot = self.ok("integrity_snapshot")
        self.assertIn({"category": "browser", "name": "firefox-e2e"}, snapshot["flagged"])
        self.assertEqual(snapshot["monitors"], 1)
        self.assertIsInstance(snapshot["scanMs"], int)

    def test_edits_of_the_running_store_break_the_chain_there(self):
        session = self.ok("integrity_start_session", {"attemptId": "e2e-chain", "policy": "{\"key\":\"strict\"}",
                                                      "watchProcesses": False, "watchDisplays": False})
        for i in range(1, 4):
            got = self.ok("integrity_log_event", {"sessionId": session, "ts": 1000 * i, "kind": "paste",
                                                  "severity": "low", "confidence": 0.5, "detail": "{}"})
            self.assertEqual(got["seq"], i)
        heads = self.ok("integrity_heads", {"attemptId": "e2e-chain"})
        self.assertEqual([(h["sessionId"], h["headSeq"]) for h in heads], [(session, 3)])
        self.assertTrue(self.ok("integrity_verify", {"attemptId": "e2e-chain"})[0]["ok"])
        con = sqlite3.connect(self.db, timeout=10)
        try:
            con.execute("UPDATE integrity_events SET confidence=confidence+1e-9 WHERE session_id=? AND seq=2",
                        (session,))
            con.commit()
            verified = self.ok("integrity_verify", {"attemptId": "e2e-chain"})[0]
            self.assertEqual((verified["ok"], verified["brokenAt"]), (False, 2))
            con.execute("UPDATE integrity_events SET confidence='high' WHERE session_id=? AND seq=1", (session,))
            con.commit()
        finally:
            con.close()
        verified = self.ok("integrity_verify", {"attemptId": "e2e-chain"})[0]
        self.assertEqual((verified["ok"], verified["brokenAt"]), (False, 1))
        events = self.ok("integrity_events", {"attemptId": "e2e-chain"})
        self.assertEqual([e["seq"] for e in events], [2, 3])

    def test_evidence_and_assessment_documents_round_trip(self):
        self.assertIsNone(self.ok("integrity_store_evidence", {"sessionId": "s", "seq": 1, "image": [1, 2, 255]}))
        self.assertEqual(self.ok("integrity_get_evidence", {"sessionId": "s", "seq": 1}), [1, 2, 255])
        status, text = self.s.invoke("integrity_store_evidence",
                                     {"sessionId": "s", "seq": 2, "image": [0] * 524289})
        self.assertEqual((status, text), ("err", "evidence image too large (524289 bytes)"))
        self.assertIsNone(self.ok("db_save_oa_attempt", {"id": "e2e", "payload": "{\"v\":1}"}))
        self.assertEqual(self.ok("db_get_oa_attempt", {"id": "e2e"}), "{\"v\":1}")
        self.assertIsNone(self.ok("db_save_oa_template", {"id": "t", "payload": "{}"}))
        self.assertEqual([t["id"] for t in self.ok("db_list_oa_templates")], ["t"])

    def test_the_foreground_query_follows_focus(self):
        self.s.execute("window.focus()")
        self.assertTrue(self.ok("app_owns_foreground"))
        screenshot(self.s, "integrity-foreground-quarn.png")
        if not shutil.which("xdotool") or not shutil.which("xmessage"):
            self.skipTest("xdotool and xmessage are needed to move the focus to another program")
        desktop = Desktop()
        try:
            desktop.focus(desktop.open_other())
            self.assertFalse(self.ok("app_owns_foreground"))
            screenshot(self.s, "integrity-foreground-other.png")
        finally:
            desktop.close()


if __name__ == "__main__":
    unittest.main()


BURST = """
    const [sessions, count] = arguments;
    window.__burst = 0;
    for (let i = 1; i <= count; i++)
      for (const sessionId of sessions)
        fetch('ipc://localhost/integrity_log_event', {method: 'POST', body: JSON.stringify(
          {sessionId, ts: i, kind: 'paste', severity: 'low', confidence: 0.5, detail: '{}'})})
          .then(r => { if (r.ok) window.__burst++ });
    return true;
"""


def app_pids(data_home):
    """The processes of the app under test that run with this data directory."""
    found = []
    for pid in pids_with_data_home(data_home):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "quarn":
                found.append(pid)
        except OSError:
            continue
    return found


class IntegrityAfterAKill(unittest.TestCase):
    def test_a_store_killed_mid_burst_verifies_every_chain_after_a_restart(self):
        home = tempfile.mkdtemp(prefix="quarn-e2e-kill-")
        try:
            s = Session(data_home=home)
            try:
                s.wait_for(READY)
                sessions = []
                for n in range(3):
                    status, value = s.invoke("integrity_start_session", {
                        "attemptId": "e2e-kill", "policy": "{}", "watchProcesses": False, "watchDisplays": False})
                    self.assertEqual(status, "ok", value)
                    sessions.append(value)
                s.execute(BURST, sessions, 400)
                # Kill once appends are landing, while most of the burst is still on its way.
                s.wait_for("return window.__burst >= 30", timeout=30, interval=0.01)
                pids = app_pids(home)
                self.assertTrue(pids)
                for pid in pids:
                    os.kill(pid, 9)
            finally:
                s.close()
            s = Session(data_home=home)
            try:
                s.wait_for(READY)
                status, verified = s.invoke("integrity_verify", {"attemptId": "e2e-kill"})
                self.assertEqual(status, "ok", verified)
                self.assertEqual(sorted(v["sessionId"] for v in verified), sorted(sessions))
                self.assertTrue(all(v["ok"] for v in verified), verified)
                status, heads = s.invoke("integrity_heads", {"attemptId": "e2e-kill"})
                self.assertEqual(status, "ok", heads)
                status, events = s.invoke("integrity_events", {"attemptId": "e2e-kill"})
                self.assertEqual(status, "ok", events)
                for head in heads:
                    seqs = sorted(e["seq"] for e in events if e["sessionId"] == head["sessionId"])
                    self.assertEqual(seqs, list(range(1, head["headSeq"] + 1)))
                self.assertGreater(sum(h["headSeq"] for h in heads), 0)
                # The chain goes on from the last head after the restart.
                status, got = s.invoke("integrity_log_event", {"sessionId": sessions[0], "ts": 9999, "kind": "paste",
                                                               "severity": "low", "confidence": 0.5, "detail": "{}"})
                self.assertEqual(status, "ok", got)
                self.assertTrue(s.invoke("integrity_verify", {"attemptId": "e2e-kill"})[1][0]["ok"])
            finally:
                s.close()
        finally:
            shutil.rmtree(home, ignore_errors=True)
