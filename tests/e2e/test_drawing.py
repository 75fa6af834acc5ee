"""How the shell draws on a display whose GL is software (Xvfb has only
Mesa's llvmpipe): without GL in GTK and in the web view, keeping frame
memory between frames drawn with cairo, unless the user chose otherwise."""

import os
import re
import unittest

from support.harness import SandboxTestCase
from support.waiting import wait_until
from support.x11 import find_window

DRAWING_LINE = re.compile(r"tamblin: drawing \((?P<reason>.*)\): "
                          r"window renderer (?P<renderer>\S+), web view GL (?P<policy>[a-z ]+)"
                          r"(?P<kept>, frame memory kept between frames)?;")


class DrawingTest(SandboxTestCase):

    def setUp(self):
        if os.environ.get("TAMBLIN_SANDBOX_DISPLAY") != "virtual":
            self.skipTest("the host's display may have a GPU; these cases are about software GL")

    def test_software_gl_draws_without_gl(self):
        cases = [
            # name, extra environment, GTK renderer, web view GL, frame memory kept, reason starts with
            ("decided from the display", {}, "GskCairoRenderer", "never", True, "software GL"),
            ("user asks for software", {"TAMBLIN_DRAWING": "software"}, "GskCairoRenderer", "never", True,
             "asked for software"),
            ("user asks for GL", {"TAMBLIN_DRAWING": "gpu"}, "GskGLRenderer", "always", False, "asked for GL"),
            ("user's GTK renderer is kept", {"GSK_RENDERER": "gl"}, "GskGLRenderer", "never", False, "software GL"),
            ("user's allocator tuning is kept", {"GLIBC_TUNABLES": "glibc.malloc.arena_max=2"}, "GskCairoRenderer",
             "never", False, "software GL"),
        ]
        self.start_standin()
        for name, extra, renderer, policy, kept, reason in cases:
            with self.subTest(case=name):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("TAMBLIN_DRAWING", "GSK_RENDERER", "GLIBC_TUNABLES")}
                env.update(extra)
                shell = self.start_shell(env=env)
                try:
                    self.assertIsNotNone(find_window(pid=shell.pid, name="^Tamblin$", timeout=20),
                                         "no window\n" + shell.log())
                    seen = wait_until(lambda: DRAWING_LINE.search(shell.log()), 10)
                    self.assertIsNotNone(seen, "the shell did not say how it draws\n" + shell.log())
                    self.assertEqual(seen["renderer"], renderer)
                    self.assertEqual(seen["policy"], policy)
                    self.assertEqual(seen["kept"] is not None, kept)
                    self.assertTrue(seen["reason"].startswith(reason), seen["reason"])
                finally:
                    shell.stop()


if __name__ == "__main__":
    unittest.main()
