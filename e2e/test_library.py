"""The study library from the running app's page: content synchronised from a fake content service on
loopback, then listed, searched and read through the page's command calls."""
import base64
import hashlib
import json
import os
import subprocess
import unittest
import urllib.request

from webdriver import ROOT, Session

FAKE = os.path.join(ROOT, "services", "content.py")


def content_port():
    with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
        return int(json.load(f)["contentBase"].rsplit(":", 1)[1])


QUESTIONS = {
    "content/dsa/two-sum.md": "---\ntitle: Two Sum\ndifficulty: Easy\ntopic: Arrays\n---\nFind two numbers that add up to a target.\n",
    "content/dsa/lru-cache.md": "---\ntitle: LRU Cache\ndifficulty: Medium\n---\nDesign a least recently used cache.\n",
    "content/sql/second-salary.md": "---\ntitle: Second Highest Salary\n---\nSelect the second highest salary.\n",
}


class LibraryEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.port = content_port()
        cls.fake = subprocess.Popen(["python3", FAKE, "--port", str(cls.port)], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)
        assert cls.fake.stdout.readline().startswith("PORT")
        sections = {}
        for path, text in QUESTIONS.items():
            section = path.split("/")[1]
            sections.setdefault(section, {"files": {}})["files"][path] = hashlib.sha256(text.encode()).hexdigest()
        state = {
            "latest": json.dumps({"buildId": "e2e-1"}),
            "manifest": json.dumps({"buildId": "e2e-1", "sections": sections}),
            "files": {p: base64.b64encode(t.encode()).decode() for p, t in QUESTIONS.items()},
        }
        req = urllib.request.Request(f"http://127.0.0.1:{cls.port}/_control/state", data=json.dumps(state).encode(),
                                     method="POST")
        urllib.request.urlopen(req, timeout=10).read()
        cls.s = Session()
        cls.s.wait_for("return document.readyState === 'complete'")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.fake.stdin.close()
        cls.fake.wait(10)

    def test_synchronised_content_is_listed_searched_and_read(self):
        status, text = self.s.invoke_text("sync_content", {"token": "e2e-token"})
        self.assertEqual(status, "ok", text)
        pairs = json.loads(text, object_pairs_hook=lambda kv: kv)
        self.assertEqual([k for k, _ in pairs], ["build_id", "downloaded", "skipped", "pruned", "already_current"])
        stats = dict(pairs)
        self.assertEqual(stats["build_id"], "e2e-1")
        self.assertEqual(stats["downloaded"], 3)

        self.assertEqual(tuple(self.s.invoke("db_list_sections")), ("ok", ["dsa", "sql"]))
        status, rows = self.s.invoke("db_search", {"query": "cache"})
        self.assertEqual(status, "ok", rows)
        self.assertEqual([r["slug"] for r in rows], ["lru-cache"])
        self.assertIn("<mark>", rows[0]["snippet"])
        status, q = self.s.invoke("db_get_question", {"slug": "two-sum", "section": "dsa"})
        self.assertEqual(status, "ok", q)
        self.assertIn("Find two numbers", q["body"])
        self.assertEqual(tuple(self.s.invoke("db_get_question", {"slug": "two-sum", "section": "sql"})),
                         ("err", "Query returned no rows"))

        status, again = self.s.invoke("sync_content", {"token": "e2e-token"})
        self.assertEqual(status, "ok", again)
        self.assertTrue(again["already_current"])


if __name__ == "__main__":
    unittest.main()
