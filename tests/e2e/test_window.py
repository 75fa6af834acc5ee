"""The real shell opens its one main window from the compiled-in definition."""

import subprocess
import unittest

from support.harness import SandboxTestCase
from support.x11 import find_window, minimum_size, window_geometry, window_title
from support.x11_close import request_close
from support.waiting import wait_until


def top_level_windows(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout
    return out.split()


class MainWindowTest(SandboxTestCase):
    def open_main_window(self, *args):
        shell = self.start_shell(*args)
        window = find_window(pid=shell.pid, name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, "no window appeared\n" + shell.log())
        return shell, window

    def test_window_follows_its_definition_whatever_the_arguments(self):
        for args in ([], ["--help", "--version", "https://example.com/", "-x"]):
            with self.subTest(args=args):
                shell, window = self.open_main_window(*args)
                self.assertEqual(window_title(window), "Tamblin")
                self.assertEqual(window_geometry(window)[2:], (1220, 820))
                # The size hints arrive once the content has been laid out.
                self.assertEqual(wait_until(lambda: minimum_size(window), 10), (900, 600))
                self.assertEqual(wait_until(lambda: top_level_windows(shell.pid), 10), [window])
                self.assertTrue(shell.running(), shell.log())
                shell.stop()

    def test_closing_the_window_ends_the_process(self):
        shell, window = self.open_main_window()
        self.assertTrue(request_close(window))
        self.assertTrue(wait_until(lambda: not shell.running(), 10),
                        "the shell kept running without its window\n" + shell.log())
        self.assertEqual(shell.process.returncode, 0, shell.log())


if __name__ == "__main__":
    unittest.main()
