"""The real shell opens its one main window from the compiled-in definition,
and stays one instance per session."""

import os
import subprocess
import unittest

from support import app_bus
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
                # The page's own minimum, plus the menu bar above it.
                minimum = wait_until(lambda: minimum_size(window), 10)
                self.assertEqual(minimum[0], 900)
                self.assertTrue(600 + 20 <= minimum[1] <= 600 + 40, minimum)
                self.assertEqual(wait_until(lambda: top_level_windows(shell.pid), 10), [window])
                self.assertTrue(shell.running(), shell.log())
                shell.stop()

    def test_closing_the_window_ends_the_process(self):
        shell, window = self.open_main_window()
        self.assertTrue(request_close(window))
        self.assertTrue(wait_until(lambda: not shell.running(), 10),
                        "the shell kept running without its window\n" + shell.log())
        self.assertEqual(shell.process.returncode, 0, shell.log())


    def test_second_launch_hands_over_to_the_running_one(self):
        shell, window = self.open_main_window()
        app_id = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
        self.assertEqual(wait_until(lambda: app_bus.owner_pid(app_id), 10), shell.pid)
        second = self.start_shell()
        self.assertTrue(wait_until(lambda: not second.running(), 15),
                        "the second launch kept running\n" + second.log())
        self.assertEqual(second.process.returncode, 0, second.log())
        self.assertEqual(all_tamblin_windows(), [window])
        self.assertTrue(shell.running(), shell.log())

    def test_without_a_session_bus_each_launch_runs_alone(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/dev/null")
        first = self.start_shell(env=env)
        second = self.start_shell(env=env)
        windows = [find_window(pid=p.pid, timeout=20) for p in (first, second)]
        self.assertTrue(all(windows), first.log() + second.log())
        self.assertEqual(sorted(all_tamblin_windows()), sorted(windows))
        self.assertTrue(first.running() and second.running())


def all_tamblin_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tamblin$"],
                         capture_output=True, text=True).stdout
    return out.split()


if __name__ == "__main__":
    unittest.main()
