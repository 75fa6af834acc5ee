"""Tamblin on GNOME 43 (Wayland), headless: gnome-shell with its own
notification service and GNOME's portal (printing; no global shortcuts in
43) and no tray watcher (plain GNOME shows none). The shell takes no key
presses from a test (its remote-desktop keys do not reach the window).

Two homes: an app folder never added to the menu (no desktop entry), and
one whose entry was installed before the shell started, as after
add-to-menu.sh or the package."""

import os
import subprocess
import unittest

from support.desktop_case import (APP_ID, NO_GLOBAL_SHORTCUTS, NO_TRAY, DesktopTestCase, EveryDesktop,
                                  write_as_user)
from support.waiting import wait_until

ENTRY = f"""[Desktop Entry]
Type=Application
Name=Tamblin
Exec={os.environ.get("TAMBLIN_BIN", "tamblin")} %U
Icon={APP_ID}
StartupWMClass=tamblin
"""


class GnomeTest(EveryDesktop, DesktopTestCase):
    KIND = "gnome"

    def shell_window(self):
        windows = [w for w in self.session.gnome_windows().values() if w.get("title") == "Tamblin"
                   or w.get("app-id", "").startswith(APP_ID)]
        return windows[0] if windows else None

    def test_tray_and_quick_ask_say_why_gnome_cannot(self):
        self.open_chat()
        self.wait_for_window_item(NO_GLOBAL_SHORTCUTS)
        self.wait_for_window_item(NO_TRAY)

    def test_title_bar_names_the_window(self):
        self.open_chat()
        window = wait_until(self.shell_window, 10)
        self.assertIsNotNone(window, self.session.gnome_windows())
        self.assertEqual(window.get("title"), "Tamblin")
        # The window fills the screen below the top bar; its title bar carries
        # the title in its middle, where the bare decoration has none.
        path = self.artifact("screen.png")

        def ink():
            self.session.screenshot(path)
            return float(subprocess.run(
                ["convert", str(path), "-crop", "300x34+490+36", "+repage", "-colorspace", "Gray",
                 "-threshold", "50%", "-negate", "-format", "%[fx:mean]", "info:"],
                capture_output=True, text=True, check=True).stdout)
        self.assertGreater(self.chat_on_screen(), 0.5)
        self.assertGreater(ink(), 0.01, f"no title in the title bar; see {path}")

    def test_print_dialog_sits_on_the_window(self):
        parent, answer = self.print_parent()
        self.assertRegex(parent, r'^string "wayland:.+"$')


class GnomeNoticesTest(DesktopTestCase):
    """On a desktop of its own: GNOME keeps a notice's banner up, over the
    window's title bar, while the user is idle."""
    KIND = "gnome"

    def test_notifications_reach_gnome_from_an_app_folder_never_added_to_the_menu(self):
        chat = self.open_chat()
        summary, body = self.download(chat)
        self.assertTrue(wait_until(lambda: (summary, body, True) in self.fdo_notices(), 15),
                        f"{self.fdo_notices()}\n" + self.shell.log())
        refused = [answer for _, _, answer in self.monitor.calls("AddNotification") if answer and "error" in answer]
        self.assertEqual(refused, [])


class GnomeWithEntryTest(DesktopTestCase):
    KIND = "gnome"

    @classmethod
    def prepare_home(cls, session):
        write_as_user(session.home / ".local/share/applications" / f"{APP_ID}.desktop", ENTRY, 0o644)

    def test_top_bar_names_the_app_from_its_entry(self):
        self.open_chat()
        windows = wait_until(lambda: [w for w in self.session.gnome_windows().values()
                                      if w.get("title") == "Tamblin"], 10)
        self.assertTrue(windows, self.session.gnome_windows())
        self.assertEqual(windows[0]["app-id"], f"{APP_ID}.desktop")

    def test_notifications_reach_gnome_as_the_app(self):
        chat = self.open_chat()
        self.download(chat)
        # Sent without asking for an answer: the shell's taking it shows in
        # the notification settings it keeps for each app it knows.
        self.assertTrue(wait_until(lambda: self.monitor.calls("AddNotification"), 15), self.shell.log())
        self.assertTrue(wait_until(lambda: "/org/gnome/desktop/notifications/application/app-tamblin-desktop/"
                                   in self.monitor.text(), 10), self.shell.log())
        self.assertEqual(self.fdo_notices(), [])


if __name__ == "__main__":
    unittest.main()
