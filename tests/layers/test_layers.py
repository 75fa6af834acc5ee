"""The allowed arrows between the source folders, checked on every include.

A folder may include its own headers and those of the folders listed for
it; anything else is an arrow the layer picture in the README does not
have. Build-time tools (a folder's tools/) are held to the same rule.
"""
import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)

# Folder -> the project folders it may include besides itself.
ALLOWED = {
    "base": set(),
    "permissions": {"base"},
    "assets": {"base"},
    "updater": {"base"},
    "config": {"base", "permissions"},
    "platform": {"base"},
    "platform/gtk": {"base", "platform"},
    "menu": {"base", "platform"},
    # The page texts' generator reads the shell's tables of menu ids and
    # link schemes; nothing of the page is linked into other code.
    "page": {"menu", "shell", "platform", "base"},
    "shell": {"base", "config", "permissions", "assets", "updater", "platform", "menu", "page"},
}

# Toolkit headers belong to the backend alone.
TOOLKIT = re.compile(r'^\s*#\s*include\s+<(gtk|gdk|glib|gio|webkit|jsc|libsoup|X11|wayland|EGL)[/-]',
                     re.MULTILINE)


def folder_of(path):
    relative = path.relative_to(ROOT).parts
    if relative[0] == "platform" and len(relative) > 2 and relative[1] == "gtk":
        return "platform/gtk"
    return relative[0]


def sources():
    for folder in {name.split("/")[0] for name in ALLOWED}:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".hpp", ".in"):
                yield path


class LayerTest(unittest.TestCase):
    def test_every_include_follows_an_allowed_arrow(self):
        wrong = []
        for path in sources():
            folder = folder_of(path)
            own = folder.split("/")[0]
            for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if target == own or target in ALLOWED[folder]:
                    continue
                wrong.append(f"{path.relative_to(ROOT)} includes {target}/")
        self.assertEqual(wrong, [])

    def test_only_the_backend_includes_toolkit_headers(self):
        wrong = [str(path.relative_to(ROOT)) for path in sources()
                 if folder_of(path) != "platform/gtk" and TOOLKIT.search(path.read_text(encoding="utf-8"))]
        self.assertEqual(wrong, [])

    def test_the_neutral_core_does_not_reach_into_its_backend(self):
        core = [path for path in sources() if folder_of(path) == "platform"]
        wrong = [str(path.relative_to(ROOT)) for path in core
                 if '#include "platform/gtk/' in path.read_text(encoding="utf-8")]
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    unittest.main()
