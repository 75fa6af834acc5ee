"""The launcher page as a shipped file: self-contained, a clean build-time
template, and the structure the rest of the system relies on. No display."""

import html.parser
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

PAGE = pathlib.Path(__file__).resolve().parents[2] / "page" / "index.html"
TEMPLATE_TOKENS = {"@TAMBLIN_SERVICE_ORIGIN@", "@TAMBLIN_WORKSPACE_ADDRESS@", "@TAMBLIN_STATUS_PAGE@"}


class _Elements(html.parser.HTMLParser):
    """Every start tag with its attributes, in document order."""

    def __init__(self):
        super().__init__()
        self.elements = []

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, dict(attrs)))


def _elements(text):
    parser = _Elements()
    parser.feed(text)
    return parser.elements


class LauncherDocumentTest(unittest.TestCase):
    text = PAGE.read_text(encoding="utf-8")

    def test_is_self_contained(self):
        elements = _elements(self.text)
        tags = [tag for tag, _ in elements]
        self.assertEqual(tags.count("style"), 1)
        self.assertEqual(tags.count("script"), 1)
        for tag, attrs in elements:
            with self.subTest(tag=tag):
                self.assertNotIn("src", attrs)
                self.assertNotIn("href", attrs)
                self.assertNotIn(tag, ("link", "img", "iframe", "object"))
        self.assertNotRegex(self.text, r"url\(|@import|fetch\(|XMLHttpRequest")

    def test_template_has_only_its_three_build_settings(self):
        self.assertEqual(set(re.findall(r"@[A-Za-z0-9_]+@", self.text)), TEMPLATE_TOKENS)

    @unittest.skipUnless(shutil.which("cmake"), "cmake not found")
    def test_build_fills_in_exactly_the_build_settings(self):
        with tempfile.TemporaryDirectory() as temp:
            out = pathlib.Path(temp) / "index.html"
            script = pathlib.Path(temp) / "configure.cmake"
            script.write_text(
                'set(TAMBLIN_SERVICE_ORIGIN "https://example.test")\n'
                'set(TAMBLIN_WORKSPACE_ADDRESS "https://example.test/chat?app=desktop")\n'
                'set(TAMBLIN_STATUS_PAGE "https://status.example.test")\n'
                f'configure_file("{PAGE}" "{out}" @ONLY)\n')
            subprocess.run(["cmake", "-P", str(script)], check=True, capture_output=True)
            expected = (self.text.replace("@TAMBLIN_SERVICE_ORIGIN@", "https://example.test")
                        .replace("@TAMBLIN_WORKSPACE_ADDRESS@", "https://example.test/chat?app=desktop")
                        .replace("@TAMBLIN_STATUS_PAGE@", "https://status.example.test"))
            self.assertEqual(out.read_text(encoding="utf-8"), expected)

    def test_structure(self):
        elements = _elements(self.text)
        by_id = {attrs["id"]: (tag, attrs) for tag, attrs in elements if "id" in attrs}
        self.assertEqual([tag for tag, attrs in elements if "id" in attrs],
                         ["section", "p", "button", "button"])
        self.assertEqual(by_id["launcher"][1], {"class": "launcher", "id": "launcher", "aria-live": "polite"})
        self.assertEqual(by_id["status"][1]["class"], "status")
        self.assertEqual(by_id["retry"][1]["type"], "button")
        self.assertEqual(by_id["statusPage"][1], {"type": "button", "id": "statusPage", "class": "secondary"})

        classes = [attrs.get("class") for _, attrs in elements if attrs.get("class")]
        self.assertEqual(classes, ["titlebar", "launcher", "brand", "mark-wrap", "mark-line", "mark",
                                   "word", "status", "progress", "actions", "secondary"])
        titlebar = next(attrs for _, attrs in elements if attrs.get("class") == "titlebar")
        self.assertEqual(titlebar, {"class": "titlebar", "aria-hidden": "true", "data-shell-drag-region": None})
        self.assertEqual(elements[0], ("html", {"lang": "en"}))

        metas = [attrs for tag, attrs in elements if tag == "meta"]
        self.assertEqual(metas, [{"charset": "utf-8"},
                                 {"name": "viewport", "content": "width=device-width, initial-scale=1"},
                                 {"name": "color-scheme", "content": "light dark"},
                                 {"name": "theme-color", "content": "#f5f2ea"}])
        self.assertIn("<title>Tamblin</title>", self.text)

    def test_mark_is_the_four_pointed_star(self):
        svg = next(attrs for tag, attrs in _elements(self.text) if tag == "svg")
        self.assertEqual((svg["class"], svg["role"], svg["viewbox"]), ("mark", "img", "0 0 40 40"))
        path = next(attrs["d"] for tag, attrs in _elements(self.text) if tag == "path")
        numbers = [float(n) for n in re.findall(r"\d+(?:\.\d+)?", path)]
        points = set(zip(numbers[::2], numbers[1::2]))
        self.assertEqual(points, {(20, 3.5), (36.5, 20), (20, 36.5), (3.5, 20),
                                  (24.15, 15.85), (24.15, 24.15), (15.85, 24.15), (15.85, 15.85)})


if __name__ == "__main__":
    unittest.main()
