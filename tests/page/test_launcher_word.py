"""The launcher's word is revealed whole in the fonts Linux desktops stand in
with when Inter is missing, and exactly as designed in Inter. Each case runs
the launcher in real WebKit with a font configuration that offers only that
family."""

import math
import os
import pathlib
import subprocess
import tempfile
import unittest

from support.harness import SandboxTestCase

DESIGNED_REVEAL_PX = 102

# What the page reports once the word is revealed: the reveal width and the
# width the word's text takes.
MEASURE = """(function () {
  var word = document.querySelector(".word");
  if (!word || getComputedStyle(word).width === "0px") { return null; }
  var range = document.createRange();
  range.selectNodeContents(word);
  return { reveal: word.getBoundingClientRect().width, text: range.getBoundingClientRect().width };
})()"""


def family_files(family):
    out = subprocess.run(["fc-list", "--format", "%{file}\\n", family], capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def only_family_config(folder, family):
    """A fontconfig file that knows only the family's files, and makes it
    every generic family."""
    fonts = pathlib.Path(folder, "fonts")
    fonts.mkdir()
    for index, path in enumerate(family_files(family)):
        (fonts / f"{index}-{pathlib.Path(path).name}").symlink_to(path)
    aliases = "".join(f"<alias><family>{generic}</family><prefer><family>{family}</family></prefer></alias>"
                      for generic in ("sans-serif", "ui-sans-serif", "system-ui", "serif"))
    config = pathlib.Path(folder, "fonts.conf")
    config.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>{fonts}</dir><cachedir>{folder}/cache</cachedir>{aliases}</fontconfig>
""")
    return config


class LauncherWordTest(SandboxTestCase):
    def reveal_under(self, family):
        with tempfile.TemporaryDirectory() as folder:
            # The web process reads the configuration only outside the engine's
            # sandbox, which does not see the test's folder; the page is ours.
            env = dict(os.environ, FONTCONFIG_FILE=str(only_family_config(folder, family)),
                       WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1")
            host = self.start_page_host(reduced_motion=True, env=env)
            try:
                return host.poll(MEASURE, timeout=20)
            finally:
                host.close()

    def test_word_fits_its_reveal_width_in_each_font(self):
        widths = {}
        # Inter's display cut is the one the design's width was drawn for; its
        # text cut, as Debian ships it, sets the word wider.
        for family in ("Inter Display", "Inter", "DejaVu Sans", "Noto Sans", "Cantarell", "Liberation Sans"):
            with self.subTest(font=family):
                if not family_files(family):
                    self.fail(f"{family} is not installed (scripts/install-deps.sh installs it)")
                seen = self.reveal_under(family)
                self.assertTrue(seen, f"the launcher's word never showed in {family}")
                self.assertLessEqual(seen["text"], seen["reveal"], seen)
                # The designed width wherever the word fits in it, else just enough.
                self.assertEqual(seen["reveal"], max(DESIGNED_REVEAL_PX, math.ceil(seen["text"])), seen)
                widths[family] = seen["text"]
                print(f"\n{family}: word {seen['text']:.1f} px, reveal {seen['reveal']:.0f} px", end="")

        # Each family set the word at its own width: each was the one in use.
        self.assertEqual(len(set(widths.values())), len(widths), widths)


if __name__ == "__main__":
    unittest.main()
