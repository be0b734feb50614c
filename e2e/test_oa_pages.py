"""The assessment simulator's home and builder end to end, signed in, over questions synchronised
from the fake content service: an OA of two DSA and three CS questions built with section timers,
the company policy and the camera, started and saved; what the template and the attempt hold; the
home page's live card, saved OAs, a preset launch and a delete."""
import json
import re
import unittest

from pages import SignedInCase, wait_question

MIN = 60_000


def doc(meta):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\nStatement.\n"


def questions(section, titles, **meta):
    return {f"content/{section}/{re.sub('[^a-z0-9]+', '-', t.lower())}.md": doc({"title": t, **meta})
            for t in titles}


FILES = {
    **questions("dsa", ["Two Sum", "Merge Intervals", "Word Ladder"], difficulty="Medium", topic="Array",
                companies="[Amazon, Google]"),
    **questions("dsa-technical", [f"Sprint Question {n}" for n in range(1, 13)], difficulty="Easy",
                topic="Tree"),
    **questions("cs", ["Paging", "Deadlocks", "TCP Handshake", "Normal Forms"], difficulty="Easy",
                topic="Operating Systems"),
    "content/leetcode/big-countries.md": doc({"title": "Big Countries", "topic": "SQL", "difficulty": "Easy",
                                              "source": "https://leetcode.com/problems/big-countries/"}),
    "content/leetcode/two-sum-lc.md": doc({"title": "Two Sum LC", "topic": "Array", "difficulty": "Easy",
                                           "source": "https://leetcode.com/problems/two-sum/"}),
    "content/sql-practice/employees.md": doc({"title": "Employees"}),
}


class OAPagesEndToEnd(SignedInCase):
    BUILD, FILES = "oa-1", FILES

    @classmethod
    def signed_in(cls):
        wait_question(cls.s, "employees", "sql-practice")

    # --- helpers -----------------------------------------------------------------------------------
    def ok(self, command, args=None):
        status, value = self.s.invoke(command, args)
        self.assertEqual(status, "ok", value)
        return value

    def attempt(self, attempt_id):
        return json.loads(self.ok("db_get_oa_attempt", {"id": attempt_id}))

    def templates(self):
        return [json.loads(row["payload"]) for row in self.ok("db_list_oa_templates")]

    def pick(self, title):
        self.p.js(f"[...document.querySelectorAll('[data-testid=oa-bank-row]')]"
                  f".find(r => r.innerText.includes({json.dumps(title)})).click()")

    def attempt_route(self):
        return self.p.wait("/^#\\/oa\\/[^/]+$/.test(location.hash) && location.hash !== '#/oa/new'"
                           " && location.hash.slice(5)", timeout=20)

    def both_themes(self, name):
        self.p.shot(f"{name}-light.png")
        self.p.press("button[aria-label='Switch to dark mode']")
        self.p.shot(f"{name}-dark.png")
        self.p.press("button[aria-label='Switch to light mode']")
        self.p.wait_still()

    # --- the builder -------------------------------------------------------------------------------
    def test_1_build_start_and_save(self):
        self.p.go("/oa/new", expect_text="Build your OA in four steps")
        self.p.click("button", "Got it")
        self.p.wait_text("Two Sum", within="[data-testid=oa-bank]")
        # the SQL problem of the LeetCode section is in the SQL tab, not among the DSA sources; a source's
        # button counts its questions once that source's section is read, which can come after the first
        # source's rows
        self.p.wait("__e2e.byText('button', 'LeetCode (1)')")
        self.p.click("button", "LeetCode (1)")
        self.p.wait_text("Two Sum LC", within="[data-testid=oa-bank]")
        self.assertNotIn("Big Countries", self.p.text("[data-testid=oa-bank]"))
        self.p.click("button", "DSA Problems (3)")
        self.p.wait_text("Merge Intervals", within="[data-testid=oa-bank]")
        self.pick("Two Sum")
        self.pick("Merge Intervals")
        self.p.click("button", "CS Fundamentals")
        self.p.wait_text("Paging", within="[data-testid=oa-bank]")
        for title in ("Paging", "Deadlocks", "TCP Handshake"):
            self.pick(title)
        self.p.wait_text("5 questions selected", within="[data-testid=oa-cart]")
        self.both_themes("oa-builder-bank")

        self.p.press("[data-testid=oa-time-section]")
        self.p.press("[data-testid=oa-policy-company]")
        self.p.press("[data-testid=oa-camera]")
        # DSA has no question timers, so the fallback 30; CS 3 × 2 minutes
        self.p.wait("document.querySelector('[data-testid=oa-duration]').value === '36'")
        self.p.js("document.querySelector('[data-testid=oa-cart]').scrollIntoView()")
        self.both_themes("oa-builder-cart")
        self.p.js("document.querySelector('[data-testid=oa-start]').scrollIntoView()")
        self.both_themes("oa-builder-settings")

        self.p.click("button", "Start OA & Save")
        attempt_id = self.attempt_route()
        attempt = self.attempt(attempt_id)
        [template] = self.templates()
        proctoring = {"camera": True, "microphone": False, "screen": False, "integrity": "company",
                      "integrityOverrides": {"vision": {"enabled": True}}}
        marking = {"codingMarks": {"Easy": 15, "Medium": 25, "Hard": 35},
                   "correctMarks": {"Easy": 1, "Medium": 2, "Hard": 3}, "negativeMarks": 0.5}
        self.assertEqual(template["timing"], {"mode": "section", "sectionMins": {"dsa": 30, "cs": 6},
                                              "sectionOrder": ["dsa", "cs"], "sectionNav": "free",
                                              "questionNav": "free"})
        self.assertEqual(template["durationMins"], 36)
        self.assertEqual(template["marking"], marking)
        self.assertEqual(template["proctoring"], proctoring)
        self.assertEqual(attempt["templateId"], template["id"])
        self.assertEqual(attempt["durationMs"], 36 * MIN)
        self.assertEqual(attempt["timing"]["sectionMs"], {"dsa": 30 * MIN, "cs": 6 * MIN})
        self.assertEqual(attempt["timing"]["questionMs"],
                         {"paging": 2 * MIN, "deadlocks": 2 * MIN, "tcp-handshake": 2 * MIN})
        self.assertEqual(attempt["marking"], marking)
        self.assertEqual(attempt["proctoring"], proctoring)
        self.assertEqual(attempt["status"], "in-progress")
        self.assertIsNone(attempt["startedAtMs"])
        # the builder's entry was replaced: going back leaves the exam for the page before the builder
        self.s.execute("history.back()")
        self.p.wait("location.hash !== '#/oa/new' && !location.hash.startsWith('#/oa/' + '" + attempt_id + "')")

    # --- the home page -----------------------------------------------------------------------------
    def test_2_home(self):
        self.p.go("/oa", expect_text="Resume in progress")
        card = "[data-testid=oa-live-card]"
        self.p.wait_text("LIVE", within=card)
        self.assertEqual(self.p.text("[data-testid=oa-remaining]"), "36:00")
        # a clock not yet started must not count down: past two beats, and once the page has drawn them
        self.p.advance_clock(2200)
        self.p.wait_still()
        self.assertEqual(self.p.text("[data-testid=oa-remaining]"), "36:00")
        self.assertIn("5 problems · tap to resume", self.p.text(card))
        self.p.wait_text("My Custom OA", within="[data-testid=oa-templates]")
        self.assertIn("5 problems · 36m", self.p.text("[data-testid=oa-templates]"))
        self.assertIn("No finished OAs yet. Launch one above to see analytics here.",
                      self.p.text("[data-testid=oa-past]"))
        self.both_themes("oa-home")

        self.p.press("[data-testid=oa-preset-dsaTechnical]")
        sprint_id = self.attempt_route()
        sprint = self.attempt(sprint_id)
        self.assertEqual((sprint["title"], sprint["presetKey"], sprint["durationMs"]),
                         ("DSA Technical Sprint", "dsaTechnical", 30 * MIN))
        self.assertEqual(len(sprint["questions"]), 10)
        self.assertEqual({q["section"] for q in sprint["questions"]}, {"dsa-technical"})

        self.p.go("/oa", expect_text="DSA Technical Sprint")
        self.p.wait("document.querySelectorAll('[data-testid=oa-live-card]').length === 2")
        self.p.js("[...document.querySelectorAll('[data-testid=oa-live-card]')]"
                  ".find(c => c.innerText.includes('DSA Technical Sprint'))"
                  ".querySelector('button[aria-label=\"Abandon & delete this attempt\"]').click()")
        self.p.wait_text("Abandon & delete this attempt?", within="[role=dialog]")
        self.p.click("button", "Delete", within="[role=dialog]")
        self.p.wait("document.querySelectorAll('[data-testid=oa-live-card]').length === 1")
        self.assertNotIn("DSA Technical Sprint", self.p.text("[data-testid=oa-resume]"))
        self.assertTrue(self.attempt(sprint_id)["deleted"])


if __name__ == "__main__":
    unittest.main()
