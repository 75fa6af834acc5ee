"""Keyboard shortcuts, zoom and the native menu's commands on the chat page of
the real shell."""

import json
import os
import subprocess
import time
import unittest
from urllib.parse import urlsplit

from support.shared_shell import SharedShellTestCase
from support.waiting import wait_until
from support.x11 import find_window

# Runs an async function body in the page.
ASYNC = "return (async function () { %s })();"

# Waits until the page has painted twice, so that work queued for the next
# animation frame has run.
TWO_FRAMES = """
await new Promise(function (resolve) { requestAnimationFrame(function () { requestAnimationFrame(resolve); }); });
"""

# Dispatches one keydown at the focused element and says what came of it:
# whether its default action was prevented and which controls were clicked.
KEYDOWN = ASYNC % ("""
var spec = %s;
var clicks = [];
function count(event) {
  var control = event.target.closest("[id], .menu-item, .st");
  clicks.push(control.id || control.className);
}
document.addEventListener("click", count, true);
var init = { key: spec.key, bubbles: true, cancelable: true };
Object.keys(spec.mods).forEach(function (name) { init[name] = true; });
var event = new KeyboardEvent("keydown", init);
var notCancelled = (document.activeElement || document.body).dispatchEvent(event);
""" + TWO_FRAMES + """
document.removeEventListener("click", count, true);
return { prevented: !notCancelled, clicks: clicks,
         focused: document.activeElement ? document.activeElement.id : null,
         zoom: document.documentElement.style.zoom };
""")

# Raises the page event exactly as the shell's menu forwarding does.
MENU = """
var details = %s;
var clicks = [];
function count(event) {
  var control = event.target.closest("[id], .menu-item, .st");
  clicks.push(control.id || control.className);
}
document.addEventListener("click", count, true);
var zooms = details.map(function (detail) {
  window.dispatchEvent(new CustomEvent("tamblin:native-menu", { detail: detail }));
  return document.documentElement.style.zoom;
});
""" + TWO_FRAMES + """
document.removeEventListener("click", count, true);
return { zooms: zooms, clicks: clicks, focused: document.activeElement ? document.activeElement.id : null };
"""

# Put here by the page while it is being parsed, before the bridge's second
# stage: these must do nothing.
EARLY_MENU_EVENTS = """<script>
["new-chat", "toggle-sidebar", "zoom-in"].forEach(function (detail) {
  window.dispatchEvent(new CustomEvent("tamblin:native-menu", { detail: detail }));
});
</script>
"""


def status_page(domain):
    """The build's status page, as an absolute address ("/" for an empty path)."""
    page = urlsplit(os.environ.get("TAMBLIN_STATUS_PAGE") or "https://status." + domain)
    return page._replace(path=page.path or "/").geturl()


def press(window, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
    for key in keys:
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=10)


class ShortcutTest(SharedShellTestCase):
    """One chat page, reloaded only where a test changes it for good. Menu
    events sent while it is parsed must do nothing."""

    chat_options = {"body_extra": EARLY_MENU_EVENTS}

    def control_clicks(self, doc):
        """The controls clicked in a document, as the stand-in page reports them."""
        return [r["extra"]["id"] or r["extra"]["className"] for r in self.standin.reports()
                if r.get("label") == "click" and r.get("doc") == doc]

    # The page's own key listener, on keydown events sent into the page.

    def keydown(self, key, *mods):
        return self.run_in_chat(KEYDOWN % json.dumps({"key": key, "mods": {m + "Key": True for m in mods}}))

    def zoom(self):
        return self.run_in_chat("return document.documentElement.style.zoom;")

    def test_command_key_shortcuts(self):
        zoom = self.zoom()
        self.run_in_chat('document.getElementById("convoSearch").value = "older";'
                         'document.getElementById("composer").focus(); return true;')
        cases = [
            (("n", "ctrl"), True, ["newChat"]),
            (("N", "ctrl", "shift"), True, ["newChat"]),
            (("\\", "ctrl"), True, ["openSb"]),
            (("\\", "ctrl"), True, ["openSb"]),
            # Settings opens on its General page, one frame after the dialog.
            ((",", "ctrl"), True, ["menu-item", "st"]),
            # Meta is not the command key here; Alt turns a shortcut off.
            (("n", "meta"), False, []),
            (("n", "ctrl", "alt"), False, []),
            (("n",), False, []),
            # Reload and zoom keys belong to the menu's accelerators only.
            (("r", "ctrl"), False, []),
            (("0", "ctrl"), False, []),
            (("=", "ctrl"), False, []),
            (("-", "ctrl"), False, []),
        ]
        for (key, *mods), prevented, clicks in cases:
            with self.subTest(key=key, mods=mods):
                result = self.keydown(key, *mods)
                self.assertEqual((result["prevented"], result["clicks"]), (prevented, clicks))
                self.assertEqual(result["zoom"], zoom)

        self.run_in_chat('document.getElementById("composer").focus(); return true;')
        result = self.keydown("k", "ctrl")
        self.assertEqual((result["prevented"], result["focused"]), (True, "convoSearch"))
        selection = self.run_in_chat('var field = document.getElementById("convoSearch");'
                                     'return [field.selectionStart, field.selectionEnd];')
        self.assertEqual(selection, [0, len("older")])

    def test_keys_without_their_controls_are_left_alone(self):
        self.addCleanup(self.reload_chat)
        self.run_in_chat("""
            ["#newChat", "#convoSearch", '.menu-item[data-set="account"]', "#openSb"].forEach(function (s) {
              document.querySelector(s).remove();
            });
            document.getElementById("composer").focus();
            return true;""")
        for key in ("n", "k", ",", "\\"):
            with self.subTest(key=key):
                result = self.keydown(key, "ctrl")
                self.assertEqual((result["prevented"], result["clicks"], result["focused"]),
                                 (False, [], "composer"))

    # The page event that the native menu raises, sent into the page.

    def menu(self, *details):
        return self.run_in_chat(ASYNC % (MENU % json.dumps(list(details))))

    def test_events_before_the_page_is_parsed_do_nothing(self):
        self.reload_chat()
        state = self.run_in_chat('return [document.documentElement.style.zoom,'
                                 ' document.querySelector(".sidebar").hidden];')
        self.assertEqual(state, ["", False])
        self.assertEqual(self.control_clicks(self.chat["doc"]), [])

    def test_zoom_stays_between_its_bounds(self):
        self.assertEqual(self.menu("actual-size", "zoom-in")["zooms"], ["1", "1.1"])
        self.assertEqual(self.menu("zoom-in", "zoom-in", "zoom-in")["zooms"][-1], "1.3")
        self.assertEqual(self.menu("actual-size")["zooms"], ["1"])
        self.assertEqual(self.menu("zoom-out", "zoom-out", "zoom-out")["zooms"][-2:], ["0.8", "0.8"])
        self.assertEqual(self.menu("zoom-in")["zooms"], ["0.9"])

    def test_commands_act_on_the_page_and_open_help_pages_outside(self):
        # The sidebar is shown again before the search field in it is focused.
        result = self.menu("new-chat", "toggle-sidebar", "toggle-sidebar", "settings", "search")
        self.assertEqual(result["clicks"], ["newChat", "openSb", "openSb", "menu-item", "st"])
        self.assertEqual(result["focused"], "convoSearch")

        # Nothing else, and nothing for what is not a menu action.
        zoom = self.zoom()
        result = self.menu("zoom", "New-Chat", 42, None, {"action": "new-chat"}, "toString", "__proto__")
        self.assertEqual((result["zooms"], result["clicks"]), ([zoom] * 7, []))

        before = len(self.launcher.opened())
        self.menu("help", "privacy", "status")
        self.assertOpenedExactly([self.origin + "/help", self.origin + "/privacy", status_page(self.domain)],
                                 before)

    # Keys pressed on the window: the page's listener and the menu's
    # accelerators share them, and each press acts exactly once.

    def test_each_key_press_acts_once(self):
        window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        doc = self.chat["doc"]
        self.run_in_chat('document.getElementById("convoSearch").value = "older";'
                         'document.getElementById("composer").focus(); return true;')
        # Twice the sidebar key, so that the search field is shown again.
        cases = [("ctrl+n", ["newChat"]), ("ctrl+backslash", ["openSb"]), ("ctrl+backslash", ["openSb"]),
                 ("ctrl+comma", ["menu-item", "st"])]
        for key, clicks in cases:
            with self.subTest(key=key):
                before = len(self.control_clicks(doc))
                press(window, key)
                wait_until(lambda: len(self.control_clicks(doc)) - before >= len(clicks), 5)
                time.sleep(1.0)  # a second action would come within this time
                # Reports may arrive out of order; the order is checked above.
                self.assertEqual(sorted(self.control_clicks(doc)[before:]), clicks)

        self.run_in_chat('document.getElementById("composer").focus(); return true;')
        press(window, "ctrl+k")
        self.assertTrue(wait_until(lambda: self.run_in_chat(
            'var field = document.activeElement;'
            'return field.id === "convoSearch" && field.selectionEnd - field.selectionStart === 5;'), 5))

        press(window, "ctrl+equal", "ctrl+equal", "ctrl+equal", "ctrl+equal")
        self.assertTrue(wait_until(lambda: self.zoom() == "1.3", 5))
        press(window, "ctrl+0")
        self.assertTrue(wait_until(lambda: self.zoom() == "1", 5))
        press(window, "ctrl+minus", "ctrl+minus", "ctrl+minus")
        self.assertTrue(wait_until(lambda: self.zoom() == "0.8", 5))

        # A reload starts the new document at the normal size.
        started = time.time()
        press(window, "ctrl+r")
        self.assertNotEqual(self.chat_loaded_after(started)["doc"], doc)
        self.assertEqual(self.zoom(), "")


if __name__ == "__main__":
    unittest.main()
