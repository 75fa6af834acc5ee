"""How the shell draws on a display whose GL is software (Xvfb has only
Mesa's llvmpipe): without GL in GTK and in the web view (no GL context in
the window's process at all, nor Mesa's driver loaded there), keeping frame
memory between frames drawn with cairo, unless the user chose otherwise.
The page itself still draws: its web process has its GL driver back."""

import os
import pathlib
import re
import time
import unittest

from support.harness import SandboxTestCase
from support.waiting import wait_until
from support.x11 import find_window

DRAWING_LINE = re.compile(r"drawing \((?P<reason>.*)\): "
                          r"window renderer (?P<renderer>\S+), web view GL (?P<policy>[a-z ]+)"
                          r"(?P<kept>, frame memory kept between frames)?;")


def gl_driver_loaded(pid):
    """Mesa's driver (or the compiler it links) mapped into the process."""
    maps = pathlib.Path(f"/proc/{pid}/maps").read_text()
    return "_dri.so" in maps or "libLLVM" in maps


def thread_names(pid):
    names = []
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            names.append((task / "comm").read_text().strip())
        except OSError:  # the thread ended meanwhile
            pass
    return names


class DrawingTest(SandboxTestCase):

    def setUp(self):
        if os.environ.get("TAMBLIN_SANDBOX_DISPLAY") != "virtual":
            self.skipTest("the host's display may have a GPU; these cases are about software GL")

    def test_software_gl_draws_without_gl(self):
        cases = [
            # name, extra environment, GTK renderer, web view GL, frame memory kept, reason starts with,
            # a GL context in the window's process, Mesa's driver loaded there
            ("decided from the display", {}, "GskCairoRenderer", "never", True, "software GL", False, False),
            ("user asks for software", {"TAMBLIN_DRAWING": "software"}, "GskCairoRenderer", "never", True,
             "asked for software", False, False),
            ("user asks for GL", {"TAMBLIN_DRAWING": "gpu"}, "GskGLRenderer", "always", False, "asked for GL", True,
             True),
            ("user's GTK renderer is kept", {"GSK_RENDERER": "gl"}, "GskGLRenderer", "never", False, "software GL",
             True, True),
            ("user's allocator tuning is kept", {"GLIBC_TUNABLES": "glibc.malloc.arena_max=2"}, "GskCairoRenderer",
             "never", False, "software GL", False, False),
            # The user's own list of GL vendors is what the pages get back.
            ("user's GL vendors are kept for the pages",
             {"__EGL_VENDOR_LIBRARY_FILENAMES": "/usr/share/glvnd/egl_vendor.d/50_mesa.json"}, "GskCairoRenderer",
             "never", True, "software GL", False, False),
        ]
        standin = self.start_standin()
        for name, extra, renderer, policy, kept, reason, gl_context, gl_driver in cases:
            with self.subTest(case=name):
                env = {k: v for k, v in os.environ.items()
                       if k not in ("TAMBLIN_DRAWING", "GSK_RENDERER", "GLIBC_TUNABLES",
                                    "__EGL_VENDOR_LIBRARY_FILENAMES")}
                env.update(extra)
                env["G_MESSAGES_DEBUG"] = "tamblin"  # where the shell says how it draws
                started = time.time()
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
                    # Mesa's software rasteriser runs a context's drawing on
                    # threads of its own: none unless something made a context.
                    self.assertEqual(any(name.startswith("llvmpipe") for name in thread_names(shell.pid)),
                                     gl_context, thread_names(shell.pid))
                    # The chat is there for the user: its web process draws.
                    chat = standin.wait_for_chat_load(started, 30)
                    self.assertIsNotNone(chat, "the chat never showed\n" + shell.log())
                    self.assertEqual(gl_driver_loaded(shell.pid), gl_driver)
                finally:
                    shell.stop()


if __name__ == "__main__":
    unittest.main()
