"""Canvas boards of the notes application in the running app, signed up against the fake identity
service: a new canvas file, a starter template saved with its connectors, drawing with the pointer,
undo, panning with Space held and zooming, the view kept across a reload, a pasted image stored
as an asset, and a damaged canvas file that the page never writes."""
import json
import os
import time
import unittest

from pages import CTRL, NotesAppCase, drag, keys

SPACE = " "
ESCAPE = "\ue00c"


class NotesCanvasEndToEnd(NotesAppCase):
    PREFIX = "quarn-e2e-canvas-"
    NAME = "Grace Hopper"
    EMAIL = "grace-canvas@example.com"

    # --- helpers -------------------------------------------------------------------------------

    def wait_board(self, test, path="Canvas.canvas", timeout=15):
        """The board on disk once `test` holds for it."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            text = self.disk(path)
            try:
                last = json.loads(text) if text else None
            except ValueError:
                last = None
            if last is not None and test(last):
                return last
            time.sleep(0.2)
        self.fail(f"{path} never matched (last: {last!r})")

    def surface(self):
        return self.p.js("const r = document.querySelector('[data-testid=canvas-surface]').getBoundingClientRect();"
                         "return [r.left, r.top, r.width, r.height]")

    def element_centre(self, text):
        return self.p.js(f"""const g = [...document.querySelectorAll('[data-element]')]
                               .find(e => e.textContent.trim() === {json.dumps(text)});
                             if (!g) throw new Error('no element ' + {json.dumps(text)});
                             const r = g.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]""")

    def pointer(self, moves):
        self.s._request("POST", f"/session/{self.s.id}/actions",
                        {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                                      "actions": moves}]})

    def tool(self, title):
        self.p.press(f"[aria-label={json.dumps(title)}]")

    def open_file(self, path):
        self.p.js(f"""const row = document.querySelector('[data-testid=notes-explorer] [data-row-path={json.dumps(path)}]');
                     if (!row) throw new Error('no row'); row.click();""")
        self.p.wait(f"document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes("
                    f"{json.dumps(path.rsplit('.', 1)[0])})")

    # --- the story, in order -------------------------------------------------------------------
    def test_1_new_canvas_writes_the_empty_board(self):
        self.p.go("/notes", expect_text="Welcome to Notes")
        self.p.click("button", "New canvas", within="[data-testid=notes-explorer]")
        self.p.wait("document.querySelector('[data-testid=notes-canvas]')")
        board = self.wait_board(lambda b: True)
        self.assertEqual(board, {"version": 2, "elements": [], "connectors": [], "view": {"x": 0, "y": 0, "scale": 1}})
        self.assertTrue(self.disk("Canvas.canvas").startswith('{\n  "version": 2,'))

    def test_2_the_flowchart_template_is_saved_with_elbow_connectors(self):
        self.tool("Insert a starter template")
        self.p.click("button", "Flowchart", within="[role=menu]")
        board = self.wait_board(lambda b: len(b["elements"]) == 6)
        self.assertEqual([e["kind"] for e in board["elements"]], ["shape"] * 6)
        self.assertEqual([c["routing"] for c in board["connectors"]], ["elbow"] * 6)
        self.tool("Fit to content")
        self.p.wait("document.querySelectorAll('[data-connector] path').length === 6")

        # the process step moved a little stays on the start's centre line: handles and a guide show
        keys(self.s, ESCAPE)  # the inserted template is selected as a whole; select one shape alone
        x, y = self.element_centre("Process step")
        self.pointer([{"type": "pointerMove", "duration": 0, "x": int(x), "y": int(y)}, {"type": "pointerDown", "button": 0},
                      {"type": "pointerMove", "duration": 50, "x": int(x + 2), "y": int(y + 8)},
                      {"type": "pointerMove", "duration": 50, "x": int(x + 4), "y": int(y + 12)}])
        self.p.wait("document.querySelector('[data-testid=canvas-guide]') && "
                    "document.querySelector('[data-testid=canvas-handles]')")
        self.p.shots("canvas-flowchart-guide")
        self.pointer([{"type": "pointerUp", "button": 0}])
        board = self.wait_board(lambda b: b["elements"][1]["y"] != board["elements"][1]["y"])
        # snapped back onto the start's x, moved down
        self.assertEqual(board["elements"][1]["x"], board["elements"][0]["x"])

    def test_3_drawing_undo_pan_zoom_and_the_view_after_a_reload(self):
        self.p.js("document.activeElement?.blur()")
        keys(self.s, ESCAPE)
        count = len(self.wait_board(lambda b: True)["elements"])
        left, top, width, height = self.surface()
        self.tool("Shapes")
        self.tool("Rectangle")
        drag(self.s, left + 30, top + height - 140, left + 150, top + height - 60)
        self.tool("Pen")
        drag(self.s, left + 200, top + height - 140, left + 320, top + height - 70)
        board = self.wait_board(lambda b: len(b["elements"]) == count + 2)
        self.assertEqual([e["kind"] for e in board["elements"][-2:]], ["shape", "stroke"])
        self.assertEqual(board["elements"][-1]["toolStyle"], "pen")
        self.assertGreater(len(board["elements"][-1]["points"]), 2)

        keys(self.s, "z", hold=[CTRL])
        board = self.wait_board(lambda b: len(b["elements"]) == count + 1)
        self.assertEqual(board["elements"][-1]["kind"], "shape")

        # Space held: a drag pans; then one "Zoom in"
        before = board["view"]
        self.tool("Select (V)")
        sx, sy = left + width - 80, top + 60
        self.s._request("POST", f"/session/{self.s.id}/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": SPACE}] +
             [{"type": "pause", "duration": 0}] * 6 + [{"type": "keyUp", "value": SPACE}]},
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pause", "duration": 0},
                {"type": "pointerMove", "duration": 0, "x": int(sx), "y": int(sy)},
                {"type": "pointerDown", "button": 0},
                {"type": "pointerMove", "duration": 50, "x": int(sx - 60), "y": int(sy + 20)},
                {"type": "pointerMove", "duration": 50, "x": int(sx - 120), "y": int(sy + 40)},
                {"type": "pointerUp", "button": 0},
                {"type": "pause", "duration": 0},
            ]}]})
        self.tool("Zoom in")
        board = self.wait_board(lambda b: b["view"]["scale"] != before["scale"])
        view = board["view"]
        self.assertAlmostEqual(view["scale"], before["scale"] * 1.2, places=6)
        self.assertEqual(len(board["elements"]), count + 1)  # neither pan nor zoom changed the drawing
        zoom = self.p.text("[data-testid=canvas-zoom]").strip()

        self.p.js("location.reload()")
        # the label is there before the board's file has been read back; it then shows the stored zoom
        self.p.wait("document.querySelector('[data-testid=canvas-zoom]')?.textContent.trim() === "
                    f"{json.dumps(zoom)}", timeout=30)
        # the board is drawn with the stored view again (its drawing may come a moment after the label)
        self.p.wait("document.querySelector('[data-testid=canvas-svg] > g')")
        self.assertTrue(self.p.js(f"""const v = {json.dumps(view)};
            return document.querySelector('[data-testid=canvas-svg] > g').getAttribute('transform')
              === `translate(${{v.x}} ${{v.y}}) scale(${{v.scale}})`"""))

    def test_4_a_pasted_png_lands_in_the_assets_and_shows(self):
        count = len(self.wait_board(lambda b: True)["elements"])
        self.p.wait("document.querySelector('[data-testid=canvas-svg] > g')", timeout=30)
        self.p.js("""const c = document.createElement('canvas'); c.width = 40; c.height = 30;
                     const g = c.getContext('2d'); g.fillStyle = '#10b981'; g.fillRect(0, 0, 40, 30);
                     const url = c.toDataURL('image/png');
                     const bytes = Uint8Array.from(atob(url.split(',')[1]), ch => ch.charCodeAt(0));
                     const dt = new DataTransfer();
                     dt.items.add(new File([bytes], 'pasted.png', {type: 'image/png'}));
                     const e = new ClipboardEvent('paste', {clipboardData: dt, bubbles: true});
                     if (!e.clipboardData) Object.defineProperty(e, 'clipboardData', {value: dt});
                     window.dispatchEvent(e);""")
        board = self.wait_board(lambda b: len(b["elements"]) == count + 1)
        image = board["elements"][-1]
        self.assertEqual(image["kind"], "image")
        self.assertTrue(image["src"].startswith("usernote://assets/") and image["src"].endswith("-pasted.png"))
        name = image["src"][len("usernote://assets/"):]
        self.assertTrue(os.path.isfile(os.path.join(self.root, ".quarn", "assets", name)))
        # measured from the loaded image, not the 320 × 220 of one that failed to load
        self.assertEqual((image["naturalW"], image["naturalH"], image["w"], image["h"]), (40, 30, 40, 30))
        href = self.p.js("return [...document.querySelectorAll('[data-testid=canvas-svg] image')].pop()"
                         ".getAttribute('href')")
        self.assertEqual(href, "usernote://localhost/assets/" + name)

    def test_5_a_sticky_note_shows_its_style_bar(self):
        left, top, width, height = self.surface()
        self.tool("Sticky note (S)")
        self.pointer([{"type": "pointerMove", "duration": 0, "x": int(left + width - 300), "y": int(top + 120)},
                      {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])
        self.p.wait("document.querySelector('[data-testid=canvas-style-bar]')")
        keys(self.s, "Ship the release")
        self.p.press("[aria-label='Bold']")
        self.p.shots("canvas-sticky-style-bar")
        self.p.js("document.activeElement?.blur()")
        board = self.wait_board(lambda b: any(e.get("text") == "Ship the release" for e in b["elements"]))
        sticky = [e for e in board["elements"] if e["kind"] == "sticky"][-1]
        self.assertTrue(sticky["textStyle"]["bold"])

    def test_6_a_damaged_canvas_is_shown_as_such_and_never_written(self):
        garbage = "this is { not a board"
        with open(os.path.join(self.root, "Broken.canvas"), "w", encoding="utf-8") as f:
            f.write(garbage)
        self.p.js("location.reload()")
        self.p.wait("document.querySelector('[data-testid=notes-explorer] [data-row-path=\"Broken.canvas\"]')", timeout=30)
        self.open_file("Broken.canvas")
        self.p.wait_text("This canvas could not be read (")
        self.p.wait_text("; the file has not been changed.")
        self.assertFalse(self.p.exists("[data-testid=notes-canvas]"))
        slot = self.p.js("const r = document.querySelector('[data-testid=canvas-unreadable]').getBoundingClientRect();"
                         "return [r.left + r.width / 2, r.top + r.height / 2 + 120]")
        self.s._request("POST", f"/session/{self.s.id}/actions", {"actions": [
            {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": SPACE}] +
             [{"type": "pause", "duration": 0}] * 4 + [{"type": "keyUp", "value": SPACE}]}]})
        drag(self.s, slot[0], slot[1], slot[0] - 100, slot[1] + 50)
        time.sleep(2)  # time passes: a save the drag would start falls within it, and none may come
        self.assertEqual(self.disk("Broken.canvas"), garbage)
        self.p.shot("canvas-unreadable-light.png")


if __name__ == "__main__":
    unittest.main()
