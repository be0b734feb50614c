"""The practice runtime's pages end to end, signed in, over questions synchronised from the fake
content service: the code runner (language picker, Run All through the keyboard, verdicts with time
and memory, Submit over visible, hidden and side-file cases), the submission history, the SQL runner
on a seeded practice database, and the toolchains page."""
import json
import os
import unittest
import urllib.request

from pages import TEST_SETTINGS, SignedInCase, wait_question

CTRL, SHIFT, ENTER, ESCAPE = "\ue009", "\ue008", "\ue007", "\ue00c"


def doc(meta, body):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\n" + body + "\n"


TESTS = {"cases": [{"stdin": "1 2", "expected": "3"}, {"stdin": "5 7", "expected": "12"},
                   {"stdin": "2000000000 2000000000", "expected": "4000000000", "hidden": True}],
         "hiddenInSidecar": 1}
SETUP = ("CREATE TABLE e(id INTEGER, name TEXT);\n"
         "INSERT INTO e VALUES (1, 'Ada'), (2, NULL), (3, 'Bob');")
FILES = {
    "content/dsa/add-two.md": doc(
        {"title": "Add Two", "difficulty": "Easy", "languages": "[cpp17, python, typescript]"},
        "Print the sum of two integers.\n\n<!-- TESTS -->\n```json\n" + json.dumps(TESTS) + "\n```"),
    "content/dsa/add-two.tests.json": json.dumps({"cases": [{"stdin": "10 20", "expected": "30", "hidden": True}]}),
    "content/sql-practice/employees.md": doc(
        {"title": "Employees"}, "List every employee.\n\n<!-- SETUP -->\n```sql\n" + SETUP + "\n```"),
    "content/sql-practice/broken.md": doc(
        {"title": "Broken"}, "A broken database.\n\n<!-- SETUP -->\n```sql\nCREAT TABLE x(a);\n```"),
}

SUM = "#include <iostream>" + ESCAPE + ENTER + "int main(){long long a,b;std::cin>>a>>b;std::cout<<a+b;}"
SLOW = ("#include <iostream>" + ESCAPE + ENTER + "#include <thread>" + ESCAPE + ENTER +
        "int main(){std::this_thread::sleep_for(std::chrono::milliseconds(700));"
        "long long a,b;std::cin>>a>>b;std::cout<<a+b;}")
OVERFLOW = "#include <iostream>" + ESCAPE + ENTER + "int main(){int a=0,b=0;std::cin>>a>>b;std::cout<<a+b;}"
ENDLESS = "int main(){for(;;){}}"


class RunnerPagesEndToEnd(SignedInCase):
    BUILD, FILES = "runner-1", FILES

    @classmethod
    def signed_in(cls):
        # the background synchronisation of the signed-in user brings the questions
        wait_question(cls.s, "broken", "sql-practice")

    # --- helpers -----------------------------------------------------------------------------------
    def keys(self, text, hold=()):
        """Types `text` through WebDriver key actions, with the modifier keys of `hold` held down."""
        actions = [{"type": "keyDown", "value": k} for k in hold]
        for ch in text:
            actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        actions += [{"type": "keyUp", "value": k} for k in reversed(hold)]
        self.s._request("POST", f"/session/{self.s.id}/actions",
                        {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def type_code(self, text, editor=".cm-content"):
        self.p.js(f"document.querySelector({json.dumps(editor)}).focus()")
        self.keys("a", hold=[CTRL])
        self.keys(text)
        self.keys(ESCAPE)

    def editor_text(self):
        return self.p.js("return document.querySelector('.cm-content').innerText")

    def status_of_case(self, n):
        self.p.js(f"[...document.querySelectorAll('[data-case-tab]')][{n}].click()")
        return self.p.wait("document.querySelector('[data-testid=case-status]')?.textContent")

    def both_themes(self, name, scroll=None):
        if scroll:  # what the shot is about sits at the end of a scrolled pane
            self.p.js(f"document.querySelectorAll({json.dumps(scroll)}).forEach(e => e.scrollTop = e.scrollHeight)")
        self.p.shot(f"{name}-light.png")
        self.p.press("button[aria-label='Switch to dark mode']")
        self.p.shot(f"{name}-dark.png")
        self.p.press("button[aria-label='Switch to light mode']")
        self.p.wait_still()

    def open_runner(self):
        # a fresh runner: nothing left from an earlier test's runs
        self.p.go("/toolchains", expect_text="Toolchains")
        self.p.go("/e2e/runner/dsa/add-two", expect_text="Run All")
        self.p.wait("document.querySelector('.cm-content')")

    # --- the code runner ---------------------------------------------------------------------------
    def test_1_picker_and_run_all(self):
        self.open_runner()
        ts = self.p.js("return [...document.querySelectorAll('select[aria-label=Language] option')]"
                       ".filter(o => o.value === 'typescript').map(o => o.disabled)")
        self.assertEqual(ts, [True])
        self.assertEqual(self.p.js("return document.querySelector('[data-testid=languages-info]').title"),
                         "Greyed-out languages in the picker aren't supported by the local runner yet.")
        self.type_code(SUM)
        self.keys(ENTER, hold=[CTRL])
        self.p.wait("[...document.querySelectorAll('[data-case-tab]')].every(b => b.style.color === 'var(--green)')",
                    timeout=90)
        for n in (0, 1):
            self.assertEqual(self.status_of_case(n), "Passed")
            line = self.p.text("[data-testid=case-result]")
            self.assertRegex(line, r"\d+ ms")
            self.assertRegex(line, r"\b\d+\.\d MB")
        self.both_themes("runner-vertical", scroll="[data-testid=runner-console] .overflow-auto")
        self.p.press("button[data-layout=horizontal]")
        self.both_themes("runner-horizontal", scroll="[data-testid=runner-console] .overflow-auto")
        self.p.press("button[data-layout=zen]")
        self.p.click("button", "AI Help")
        self.p.wait("document.querySelector('[data-testid=zen-chat]')")
        self.both_themes("runner-zen")
        self.p.click("button", "AI Help")
        self.p.press("button[data-layout=vertical]")

    def test_2_endless_loop_and_custom_case(self):
        self.open_runner()
        self.type_code(ENDLESS)
        self.p.press("button[aria-label='Run case 1']")
        try:
            self.p.wait("document.querySelector('[data-testid=case-status]')?.textContent === 'Failed'", timeout=90)
        except AssertionError:
            self.p.shot("runner-endless-failure.png")
            raise AssertionError(self.p.text("[data-testid=testcase-tab]") + " | " + self.editor_text())
        self.assertEqual(self.p.text("[data-testid=case-time]"), "1300 ms")
        self.assertEqual(self.p.js("return document.querySelector('[data-panel=\"Your Output\"]').dataset.tone"), "bad")
        self.type_code(SUM)
        self.p.click("button", "Add case")
        self.p.js("__e2e.set(document.querySelector('textarea[aria-label=\"Input of this case\"]'), '4 4')")
        self.p.press("button[aria-label='Run case 3']")
        self.p.wait("document.querySelector('[data-testid=case-status]')?.textContent === 'Ran successfully'", timeout=90)
        self.assertIn("8", self.p.text("[data-panel='Your Output']"))
        self.p.press("button[aria-label='Remove case 3']")

    def test_3_submit_accepted_then_wrong_answer(self):
        self.open_runner()
        self.type_code(SLOW)
        self.keys(ENTER, hold=[CTRL, SHIFT])
        judging = self.p.wait("/Judging… [1-3]\\/4/.test(document.body.innerText) && document.body.innerText.match(/Judging… \\d\\/4/)[0]",
                              timeout=120)
        self.assertRegex(judging, r"Judging… [1-3]/4")
        self.p.wait("document.querySelector('[data-testid=verdict]')?.textContent === 'Accepted'", timeout=120)
        self.assertEqual(self.p.text("[data-testid=passed-count]"), "4/4 passed")
        self.type_code(OVERFLOW)
        self.keys(ENTER, hold=[CTRL, SHIFT])
        self.p.wait("document.querySelector('[data-testid=verdict]')?.textContent === 'Wrong Answer'", timeout=120)
        self.p.click("button", "Reveal failed test case")
        revealed = self.p.text("[data-testid=revealed]")
        self.assertIn("Failing on a hidden test case (#3) — its inputs are kept secret.", revealed)
        self.assertNotIn("2000000000", self.p.text("[data-testid=submission-result]"))
        self.both_themes("runner-result-reveal", scroll="[data-testid=runner-console] .overflow-auto")
        stored = self.p.wait_meta("subs:" + self.uid(), lambda d: d[0].get("verdict") == "Wrong Answer")
        third = [c for c in stored[0]["cases"] if c["index"] == 2][0]
        self.assertNotIn("stdin", third)
        self.assertNotIn("got", third)

    def uid(self):
        with urllib.request.urlopen(TEST_SETTINGS["identityEmulator"] + "/__accounts", timeout=10) as resp:
            return json.loads(resp.read())[-1]["localId"]

    # --- the history ---------------------------------------------------------------------------------
    def test_4_submission_history(self):
        self.p.go("/submissions", expect_text="Your submission history")
        self.p.wait_text("2 of 2")
        self.p.js("__e2e.set(document.querySelector('select[aria-label=Verdict]'), 'Accepted')")
        self.p.wait_text("1 of 2")
        self.p.js("__e2e.set(document.querySelector('select[aria-label=Verdict]'), 'All')")
        self.p.js("[...document.querySelectorAll('button')].filter(b => b.textContent === 'View detail')[0].click()")
        self.p.wait("document.querySelector('[data-testid=submission-detail]')")
        self.assertIn("Wrong Answer", self.p.text("[data-testid=submission-detail]"))
        self.both_themes("submissions-detail")
        self.p.click("button", "Code", within="[data-testid=submission-detail]")
        self.p.wait_text("int a=0,b=0", within="[data-testid=submission-detail]")
        # the record the detail shows: deleting it closes the detail
        self.p.click("button", "Delete", within="tr[data-submission]:first-child")
        self.p.wait_text("Delete this submission?")
        self.p.js("[...document.querySelectorAll('[role=dialog]')].find(d => d.innerText.includes('Delete this submission?'))"
                  ".querySelectorAll('button').forEach(b => b.textContent.trim() === 'Delete' && b.click())")
        self.p.wait("!document.querySelector('[data-testid=submission-detail]')")
        self.p.wait_text("1 of 1")

    # --- SQL ------------------------------------------------------------------------------------------
    def test_5_sql_runner(self):
        self.p.go("/e2e/runner/sql-practice/employees", expect_text="SQLite (native)")
        self.p.wait_text("Click Run to execute your query against the seeded practice database.", timeout=30)
        self.type_code("SELECT * FROM e ORDER BY id")
        self.keys(ENTER, hold=[CTRL])
        self.p.wait("document.querySelector('[data-testid=sql-row-count]')?.textContent === '3 rows'")
        self.assertEqual(self.p.js("return document.querySelector('[data-testid=sql-result] td em').textContent"), "NULL")
        self.both_themes("sql-runner")
        self.type_code("INSERT INTO e VALUES (4, 'Cy')")
        self.p.click("button", "Run")
        self.p.wait_text("Query ran — no rows returned (not a SELECT, or no matches).")
        self.p.click("button", "Reset DB")
        self.p.wait_text("Click Run to execute your query against the seeded practice database.")
        self.assertIn("INSERT INTO e VALUES (4, 'Cy')", self.editor_text())
        self.type_code("SELECT count(*) AS n FROM e")
        self.p.click("button", "Run")
        self.p.wait("document.querySelector('[data-testid=sql-result] td')?.textContent === '3'")

    def test_6_broken_setup(self):
        self.p.go("/e2e/runner/sql-practice/broken", expect_text="SQLite (native)")
        self.p.wait_text("This question's practice database failed to set up — that's a content bug, not your query: ")

    # --- toolchains -----------------------------------------------------------------------------------
    def test_7_toolchains(self):
        status, text = self.s.invoke_text("detect_toolchains")
        self.assertEqual(status, "ok")
        answer = json.loads(text)  # in the answer's own key order
        self.p.go("/toolchains", expect_text="Toolchains")
        self.p.wait("document.querySelectorAll('[data-toolchain]').length > 0", timeout=60)
        self.assertEqual(self.p.js("return [...document.querySelectorAll('[data-toolchain]')].map(r => r.dataset.toolchain)"),
                         list(answer.keys()))
        for key, info in answer.items():
            shown = self.p.js(f"return document.querySelector('[data-toolchain={key}]').dataset.available")
            self.assertEqual(shown, "true" if info["available"] else "false", key)
        missing = [k for k, v in answer.items() if not v["available"]]
        self.assertTrue(missing)
        first = self.p.js(f"return document.querySelector('[data-toolchain={missing[0]}] [data-os]').innerText")
        self.assertTrue(first.startswith("Ubuntu / Debian"), first)
        self.assertIn("Your OS", first)
        label = self.s.execute_async(
            "const done = arguments[0];"
            "const b = [...document.querySelectorAll('button')].find(b => b.textContent.includes('Re-check'));"
            "b.click(); requestAnimationFrame(() => done(b.textContent.trim() + '|' + b.disabled))")
        self.assertEqual(label, "Checking...|true")
        self.p.wait("[...document.querySelectorAll('button')].some(b => b.textContent.trim() === 'Re-check')", timeout=60)
        self.both_themes("toolchains")


if __name__ == "__main__":
    unittest.main()
