"""The user's notes folder from the running app's page: notes written, listed, read, renamed, versioned
and deleted through the page's command calls, and a saved image shown through the "usernote" scheme."""
import base64
import os
import unittest

from webdriver import Session

# A 1x1 opaque PNG.
PIXEL = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==")


class UserNotesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session()
        cls.s.wait_for("return document.readyState === 'complete'")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def ok(self, command, args=None):
        status, value = self.s.invoke(command, args)
        self.assertEqual(status, "ok", f"{command}: {value}")
        return value

    def test_a_note_is_written_listed_read_renamed_versioned_and_deleted(self):
        saved = self.ok("un_write", {"path": "Work/plan.md", "content": "# Plan\nhéllo"})
        self.assertEqual(saved["size"], len("# Plan\nhéllo".encode()))
        paths = {e[0] for e in self.ok("un_list")}
        self.assertEqual(paths, {"Work", "Work/plan.md"})
        self.assertEqual(self.ok("un_read", {"path": "Work/plan.md"}), "# Plan\nhéllo")

        self.assertIsNone(self.ok("un_snapshot", {"path": "Work/plan.md", "content": "# Plan\nhéllo"}))
        self.ok("un_rename", {"from": "Work/plan.md", "to": "Archive/plan.md"})
        versions = self.ok("un_versions", {"path": "Archive/plan.md"})
        self.assertEqual(len(versions), 1)
        self.assertEqual(self.ok("un_version_read", {"path": "Archive/plan.md", "id": versions[0]["id"]}),
                         "# Plan\nhéllo")
        self.assertEqual(tuple(self.s.invoke("un_read", {"path": "Work/plan.md"})), ("err", "not found"))
        self.assertEqual(tuple(self.s.invoke("un_read", {"path": "../secret"})), ("err", "invalid path"))

        self.ok("un_delete", {"path": "Archive/plan.md"})
        self.assertEqual(self.ok("un_versions", {"path": "Archive/plan.md"}), [])
        self.assertNotIn("Archive/plan.md", {e[0] for e in self.ok("un_list")})

    def test_a_saved_image_loads_through_the_usernote_scheme(self):
        url = self.ok("un_save_asset", {"name": "pixel.png", "bytes": list(PIXEL)})
        self.assertTrue(url.startswith("usernote://assets/"), url)
        src = "usernote://localhost/" + url[len("usernote://"):]
        script = """
            const [src, done] = arguments;
            const img = document.createElement('img');
            img.onload = () => done(['loaded', img.naturalWidth, img.naturalHeight]);
            img.onerror = () => done(['error', 0, 0]);
            img.src = src;
            document.body.appendChild(img);
        """
        self.assertEqual(self.s.execute_async(script, src), ["loaded", 1, 1])
        self.assertEqual(self.s.execute_async(script, "usernote://localhost/assets/missing.png")[0], "error")


if __name__ == "__main__":
    unittest.main()
