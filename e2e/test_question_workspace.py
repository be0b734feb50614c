"""The question workspace end to end, signed in, over questions synchronised from the fake content
service and graded by the fake maker's site: an aptitude answer with its coaching card, a concept
answer's verdict (and the text for a grader that answers HTML), the AI Coach, a "dsa" question's
statement (code tabs, a long block, math, a diagram, an image), its gated solution, the keyboard and
the jump drawer, an accepted submission, SQL feedback, the header search box and "Mark revised"."""
import json
import time
import unittest
import urllib.request

from pages import TEST_SETTINGS, SignedInCase, post_json, wait_question

MAKER = TEST_SETTINGS["makerSite"].rstrip("/")

CTRL, SHIFT, ENTER, ESCAPE, ALT, RIGHT = "\ue009", "\ue008", "\ue007", "\ue00c", "\ue00a", "\ue014"


def doc(meta, body):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\n" + body + "\n"


LONG_CODE = "\n".join(f"int line{i} = {i};" for i in range(1, 30))
DIAGRAM = "```mermaid\ngraph LR\n  Start --> Row --> Column --> Done\n```"
GRID = (
    "Count the paths through an $n \\times m$ grid in $O(nm)$ time.\n\n"
    "![grid](/images/grid.png)\n\n"
    "```cpp tab-group=io\n" + LONG_CODE + "\n```\n\n"
    "```python tab-group=io\nprint(0)\n```\n\n"
    + DIAGRAM + "\n\n"
    "Input: two integers. Output: their sum.\n\n"
    "<!-- HINTS -->\n- Think of rows.\n- Then columns.\n\n"
    "<!-- SOLUTION -->\nWalk the rows, then the columns.\n\n" + DIAGRAM + "\n\n"
    "<!-- TESTS -->\n```json\n" + json.dumps({"cases": [{"stdin": "1 2", "expected": "3"},
                                                          {"stdin": "5 7", "expected": "12"}]}) + "\n```")
SETUP = "CREATE TABLE e(id INTEGER, name TEXT);\nINSERT INTO e VALUES (1, 'Ada'), (2, 'Bob');"
FILES = {
    "content/aptitude/profit.md": doc(
        {"title": "Shop Profit", "difficulty": "Easy", "topic": "Percentages"},
        "**Given:** a shop earns ten lakh and spends seven and a half lakh.\n\n**Find:** the profit.\n\n"
        "<!-- SOLUTION -->\n10 − 7.5 = 2.5 lakh.\n\n"
        "<!-- ANSWER -->\n```json\n" + json.dumps({"value": 250000, "unit": "rupees"}) + "\n```"),
    "content/cs/deadlock.md": doc(
        {"title": "Deadlock Conditions", "difficulty": "Medium", "topic": "Operating Systems",
         "evaluationMethod": "ai"},
        "Name the four conditions of a deadlock.\n\n<!-- SOLUTION -->\nMutual exclusion, hold and wait, "
        "no preemption, circular wait."),
    "content/dsa/a-grid-paths.md": doc(
        {"title": "Grid Paths", "difficulty": "Medium", "topic": "Dynamic Programming",
         "companies": "[Google, Amazon]", "languages": "[cpp17, python]"}, GRID),
    "content/dsa/b-two-sum.md": doc(
        {"title": "Two Sum", "difficulty": "Easy", "topic": "Arrays"}, "Find two numbers that add up."),
    "content/dsa/c-lru.md": doc(
        {"title": "LRU Cache", "difficulty": "Hard", "topic": "Design"}, "Build a cache."),
    "content/sql-practice/employees.md": doc(
        {"title": "Employees", "difficulty": "Easy", "topic": "Select"},
        "List every employee named Ada.\n\n<!-- SETUP -->\n```sql\n" + SETUP + "\n```\n\n"
        "<!-- SOLUTION -->\n```sql\nSELECT * FROM e WHERE name = 'Ada';\n```"),
}
SUM = "#include <iostream>" + ESCAPE + ENTER + "int main(){long long a,b;std::cin>>a>>b;std::cout<<a+b;}"


def get(url):
    with urllib.request.urlopen(url, timeout=10) as resp:
        return json.loads(resp.read())


class QuestionWorkspaceEndToEnd(SignedInCase):
    BUILD, FILES = "workspace-1", FILES

    @classmethod
    def signed_in(cls):
        # "Download content" on a bank brings the questions down
        cls.p.go("/section/dsa", expect_text="Company Interview Archive")
        # the background synchronisation after sign-in may have brought the bank down already (on a busy
        # machine it often has): then the bank lists its questions and offers no button
        cls.p.wait("document.querySelector('button[title^=\"Download all\"]') || "
                   "document.querySelector('a[href*=\"#/section/dsa/\"]')", timeout=30)
        # looked for and pressed in one script: the synchronisation may take the button away in between
        cls.p.js("document.querySelector('button[title^=\"Download all\"]')?.click()")
        wait_question(cls.s, "employees", "sql-practice", timeout=90)
        with urllib.request.urlopen(TEST_SETTINGS["identityEmulator"] + "/__accounts", timeout=10) as resp:
            cls.uid = json.loads(resp.read())[-1]["localId"]

    # --- helpers -----------------------------------------------------------------------------------
    def keys(self, text, hold=()):
        actions = [{"type": "keyDown", "value": k} for k in hold]
        for ch in text:
            actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        actions += [{"type": "keyUp", "value": k} for k in reversed(hold)]
        self.s._request("POST", f"/session/{self.s.id}/actions",
                        {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def type_code(self, text):
        self.p.js("document.querySelector('.cm-content').focus()")
        self.keys("a", hold=[CTRL])
        self.keys(text)
        self.keys(ESCAPE)

    def open_question(self, section, slug, title):
        self.p.go(f"/section/{section}/{slug}")
        self.p.wait(f"document.querySelector('header h1')?.textContent === {json.dumps(title)}", timeout=30)

    def tab(self, name):
        self.p.click("button[role=tab]", name)

    def statuses(self, section):
        status, value = self.s.invoke("db_list_progress", {"uid": self.uid, "section": section})
        self.assertEqual(status, "ok", value)
        return value

    def script(self, path, *replies):
        post_json(MAKER + "/__script", {path: list(replies)})

    def requests(self, path):
        return [r for r in get(MAKER + "/__requests") if r["path"] == path]

    def both_themes(self, name):
        self.p.shots(name)

    # --- aptitude ------------------------------------------------------------------------------------
    def test_1_aptitude_answer_is_graded_and_coached(self):
        self.script("/evaluate-aptitude", {"status": 200, "body": {
            "is_correct": True, "score": 92, "explanation": "You scaled **lakh** correctly.",
            "approach_steps": ["Subtract spend from income.", "Read 2.5 lakh as 250000."],
            "concept_gaps": ["Indian numbering"], "provider": "fake-llm"}})
        self.open_question("aptitude", "profit", "Shop Profit")
        self.assertTrue(self.p.exists(".qs-statement"))
        self.p.js("__e2e.set(document.querySelector('input[placeholder=\"Type your numeric answer…\"]'), '2.5 lakh')")
        self.p.click("button", "Submit answer")
        self.p.wait_text("Correct!")
        self.p.wait_text("AI evaluation", timeout=20)
        self.p.wait_text("92/100")
        card = self.p.js("return document.querySelector(\"[aria-label='AI evaluation']\").textContent")
        for part in ("What happened", "Correct approach", "Concepts to revise", "graded by fake-llm"):
            self.assertIn(part, card)
        sent = self.requests("/evaluate-aptitude")[-1]["body"]
        self.assertEqual((sent["isCorrect"], sent["userAnswer"], sent["correctValue"]), (True, "2.5 lakh", 250000))
        deadline = time.time() + 10
        while time.time() < deadline and self.statuses("aptitude").get("profit") != "solved":
            time.sleep(0.25)
        self.assertEqual(self.statuses("aptitude").get("profit"), "solved")
        self.assertEqual(self.p.js("return __e2e.byText('button', 'Solved') !== null"), True)
        self.both_themes("workspace-aptitude-coaching")

    # --- a concept question ----------------------------------------------------------------------------
    def test_2_concept_verdict_html_answer_and_coach(self):
        self.script("/grade-concept",
                    {"status": 200, "body": {"is_correct": True, "verdict": "partially_correct", "score": 75,
                                             "feedback": "Three of four.",
                                             "matched_criteria": ["mutual exclusion", "circular wait"],
                                             "missed_criteria": ["no preemption"]}},
                    {"status": 200, "body": "<!doctype html><html><body>routed to the app</body></html>"})
        self.open_question("cs", "deadlock", "Deadlock Conditions")
        self.assertEqual(self.p.js("return [...document.querySelectorAll('[role=tab]')].map(t => t.textContent)"),
                         ["Question", "Solution", "My Notes", "AI Coach"])
        self.p.js("__e2e.set(document.querySelector('textarea[aria-label=\"Your answer\"]'), 'Mutual exclusion and circular wait.')")
        self.p.click("button", "Submit")
        self.p.wait_text("Partially correct · 75/100", timeout=20)
        self.p.wait_text("Hit: mutual exclusion · circular wait")
        self.p.wait_text("Missed: no preemption")
        self.both_themes("workspace-concept-verdict")
        self.p.click("button", "Try another answer")
        self.p.js("__e2e.set(document.querySelector('textarea[aria-label=\"Your answer\"]'), 'Second try.')")
        self.p.click("button", "Submit")
        self.p.wait_text("Grader returned HTML, not a verdict — the /grade-concept Function isn't deployed or routed.",
                         timeout=20)
        self.p.wait_text("you can retry submitting anytime.")
        self.tab("AI Coach")
        coach = "textarea[placeholder^='Ask about this problem']"
        self.p.wait(f"document.querySelector({json.dumps(coach)})")
        self.p.js(f"__e2e.set(document.querySelector({json.dumps(coach)}), 'Is circular wait enough?')")
        self.p.click("button", "Send")
        self.p.wait_text("echo: Is circular wait enough?", timeout=20)

    # --- a dsa question ----------------------------------------------------------------------------------
    def test_3_dsa_statement_solution_keys_and_drawer(self):
        self.open_question("dsa", "a-grid-paths", "Grid Paths")
        self.assertEqual(self.p.js("return [...document.querySelectorAll('[role=tab]')].map(t => t.textContent)")[:4],
                         ["Description", "Hints", "Solution", "My Notes"])
        self.p.wait("document.querySelector('.nb-codetabs [role=tab]')")
        self.assertTrue(self.p.js("return __e2e.byText('button', 'Show all 29 lines') !== null"))
        self.assertTrue(self.p.exists(".katex"))
        self.p.wait("document.querySelector('.quarn-mermaid-canvas svg')", timeout=30)
        self.p.press("button[aria-label='Zoom in']")
        self.p.wait("/Zoom 1[1-9]\\d percent/.test(document.querySelector('.quarn-mermaid-tools [aria-label^=Zoom][aria-label$=reset]')?.getAttribute('aria-label'))")
        self.p.wait("[...document.querySelectorAll('img')].some(i => i.src.endsWith('/images/grid.png') && i.complete && i.naturalWidth === 4)")
        self.assertTrue(self.requests("/images/grid.png"))
        self.both_themes("workspace-dsa")

        self.tab("Solution")
        self.p.click("button", "Show solution")
        self.p.wait_text("Walk the rows, then the columns.")
        self.p.wait("document.querySelector('[role=tabpanel] .quarn-mermaid-canvas svg')", timeout=30)
        self.both_themes("workspace-solution-diagram")

        # Alt+Right from outside any field opens the next question; its solution is still hidden
        self.p.js("document.activeElement && document.activeElement.blur()")
        self.keys(RIGHT, hold=[ALT])
        self.p.wait("document.querySelector('header h1')?.textContent === 'Two Sum'")
        self.tab("Solution")
        self.p.wait_text("The solution is hidden")

        # the drawer, searched by a topic word, brings back the first question with its solution shown
        self.p.press("button[aria-label='Jump to any question']")
        self.p.wait("document.querySelector('[role=dialog][aria-label=\"Jump to any question\"]')")
        self.p.js("__e2e.set(document.querySelector('input[placeholder=\"Jump to a question...\"]'), 'dynamic')")
        self.p.wait_text("1 of 3 questions")
        self.both_themes("workspace-jump-drawer")
        self.p.click("span", "Grid Paths", within="[role=dialog]")
        self.p.wait("document.querySelector('header h1')?.textContent === 'Grid Paths'")
        self.tab("Solution")
        self.p.wait_text("Walk the rows, then the columns.")

    def test_4_dsa_accepted_submit_marks_solved(self):
        self.open_question("dsa", "a-grid-paths", "Grid Paths")
        self.p.wait("document.querySelector('.cm-content')", timeout=30)
        self.type_code(SUM)
        self.keys(ENTER, hold=[CTRL, SHIFT])
        self.p.wait("document.querySelector('[data-testid=verdict]')?.textContent === 'Accepted'", timeout=150)
        self.p.wait("__e2e.byText('button', 'Solved') !== null", timeout=10)
        self.assertEqual(self.statuses("dsa").get("a-grid-paths"), "solved")

    # --- SQL practice ------------------------------------------------------------------------------------
    def test_5_sql_practice_ai_feedback(self):
        self.script("/grade-sql-practice", {"status": 200, "body": {
            "verdict": "partially_correct", "score": 60, "feedback": "Filter on the name.",
            "matched_criteria": ["selects from e"], "missed_criteria": ["WHERE name = 'Ada'"], "provider": "fake-llm"}})
        self.open_question("sql-practice", "employees", "Employees")
        self.p.wait_text("Click Run to execute your query against the seeded practice database.", timeout=30)
        self.assertTrue(self.p.js("return __e2e.byText('button', 'Get AI Feedback').disabled"))
        self.type_code("SELECT * FROM e")
        self.keys(ENTER, hold=[CTRL])
        self.p.wait("document.querySelector('[data-testid=sql-row-count]')?.textContent === '2 rows'", timeout=30)
        self.p.wait("!__e2e.byText('button', 'Get AI Feedback').disabled")
        self.p.click("button", "Get AI Feedback")
        self.p.wait_text("Partially Correct", timeout=20)
        self.p.wait_text("60/100")
        self.p.click("button", "Show details")
        self.p.wait_text("✗ What to improve")
        self.assertEqual(self.requests("/grade-sql-practice")[-1]["body"]["answer"], "SELECT * FROM e")

    # --- the header box and the revision list ----------------------------------------------------------
    def test_6_header_box_opens_a_question_and_mark_revised_lists_it(self):
        self.p.go("/section/cs", expect_text="CS Fundamentals")
        self.p.press("[aria-label='Open search']")
        self.p.wait("document.querySelector('input[aria-label=\"Search…\"]')")
        self.p.js("const i = document.querySelector('input[aria-label=\"Search…\"]'); i.focus();"
                  "i.dispatchEvent(new FocusEvent('focusin', {bubbles: true})); __e2e.set(i, 'Deadlock')")
        option = "[...document.querySelectorAll('[role=option]')].find(o => /deadlock/i.test(o.textContent))"
        self.p.wait(option, timeout=20)
        self.p.js(option + ".dispatchEvent(new MouseEvent('mousedown', {bubbles: true}))")
        self.p.wait("location.hash === '#/section/cs/deadlock'")
        self.p.wait("document.querySelector('header h1')?.textContent === 'Deadlock Conditions'")
        self.p.press("button[title='Record a revision now']")
        self.p.wait_text("Revised!")
        self.p.go("/revision", expect_text="Deadlock Conditions")


if __name__ == "__main__":
    unittest.main()
