"""Links on the service's pages in the real shell: the chat and sign-in pages
stay in the window, everything else goes to the system's launcher, which here
only writes down what it was given."""

import json
import subprocess
import time
import unittest

from support.shared_shell import SharedShellTestCase
from support.x11 import find_window, window_geometry

# Clicks a link (or the control named by selector) with a synthetic main-button
# click. A window listener added last stands for the page: it sees only what
# the click router left alone, and keeps the window where it is.
CLICK = """
var spec = %s;
var target;
if (spec.selector) {
  target = document.querySelector(spec.selector);
  if (spec.inside) target = target.appendChild(document.createElement("span"));
} else {
  target = document.body.appendChild(document.createElement("a"));
  target.setAttribute("href", spec.href);
  if (spec.target) target.setAttribute("target", spec.target);
  target.textContent = "link";
}
var seen = null;
function page(event) {
  seen = { preventedBefore: event.defaultPrevented };
  event.preventDefault();
}
function earlier(event) { event.preventDefault(); }
if (spec.preventFirst) window.addEventListener("click", earlier, true);
window.addEventListener("click", page);
var init = { bubbles: true, cancelable: true, composed: true, button: 0 };
Object.keys(spec.init || {}).forEach(function (key) { init[key] = spec.init[key]; });
var notCancelled = target.dispatchEvent(new MouseEvent("click", init));
window.removeEventListener("click", page);
window.removeEventListener("click", earlier, true);
if (!spec.selector || spec.inside) target.remove();
return { prevented: !notCancelled, seen: seen, address: location.href };
"""

ROUTED = "routed"  # taken away from the page
LEFT = "left"      # left to the page (and to the shell's own link listener)


class LinkTest(SharedShellTestCase):
    def test_clicks_leave_the_app_except_to_chat_and_sign_in(self):
        before = len(self.launcher.opened())
        origin = self.origin
        other = "https://www." + self.domain + "/chat"
        cases = [
            ("pricing page", {"href": "/pricing"}, ROUTED, origin + "/pricing"),
            ("help page", {"href": "/help"}, ROUTED, origin + "/help"),
            ("chat with a query", {"href": "/chat?c=2&x=y"}, LEFT, None),
            ("chat with .html", {"href": "/chat.html"}, LEFT, None),
            ("sign-in page", {"href": "/login?from=desktop"}, LEFT, None),
            ("chat with a trailing slash", {"href": "/chat/"}, ROUTED, origin + "/chat/"),
            ("chat on another subdomain", {"href": other}, ROUTED, other),
            ("another site", {"href": "https://example.com/a?b=c#d"}, ROUTED, "https://example.com/a?b=c#d"),
            ("mail", {"href": "mailto:help@example.com"}, ROUTED, "mailto:help@example.com"),
            ("telephone", {"href": "tel:+15550100"}, ROUTED, "tel:+15550100"),
            ("plain http", {"href": "http://example.com/"}, ROUTED, None),
            ("chat with Shift", {"href": "/chat?c=3", "init": {"shiftKey": True}}, ROUTED, origin + "/chat?c=3"),
            ("chat with Alt", {"href": "/chat?c=4", "init": {"altKey": True}}, ROUTED, origin + "/chat?c=4"),
            ("chat with Control", {"href": "/chat?c=5", "init": {"ctrlKey": True}}, ROUTED, origin + "/chat?c=5"),
            ("chat with Meta", {"href": "/chat?c=6", "init": {"metaKey": True}}, ROUTED, origin + "/chat?c=6"),
            ("chat in a new window", {"href": "/chat?c=7", "target": "_blank"}, ROUTED, origin + "/chat?c=7"),
            ("script link in a new window", {"href": "javascript:void(0)", "target": "_blank"}, LEFT, None),
            ("other button", {"href": "/pricing", "init": {"button": 1}}, LEFT, None),
            ("already prevented", {"href": "/pricing", "preventFirst": True}, LEFT, None),
            ("upgrade button", {"selector": "#miUpgrade"}, ROUTED, origin + "/pricing"),
            ("inside See plans", {"selector": "#seePlans", "inside": True}, ROUTED, origin + "/pricing"),
        ]
        expected = []
        for name, spec, outcome, opened in cases:
            with self.subTest(name):
                result = self.run_in_chat(CLICK % json.dumps(spec))
                if outcome == ROUTED:
                    self.assertTrue(result["prevented"])
                    self.assertIsNone(result["seen"], "a routed click reached the page")
                else:
                    self.assertEqual(result["seen"], {"preventedBefore": bool(spec.get("preventFirst"))})
            if opened:
                expected.append(opened)
        self.assertOpenedExactly(expected, before)

    def test_fragment_link_in_a_new_window_is_left_to_the_shell(self):
        # The router leaves it alone; the shell's own link listener opens the
        # page's address with the fragment.
        before = len(self.launcher.opened())
        result = self.run_in_chat(CLICK % json.dumps({"href": "#part", "target": "_blank"}))
        self.assertTrue(result["seen"]["preventedBefore"])
        self.assertOpenedExactly([result["address"].split("#")[0] + "#part"], before)

    def test_links_are_judged_where_they_lead(self):
        # With a base element, a relative chat link leads to another site,
        # and the web view would follow it there.
        before = len(self.launcher.opened())
        result = self.run_in_chat("""
            var base = document.head.appendChild(document.createElement("base"));
            base.href = "https://example.com/elsewhere/";
            try { %s } finally { base.remove(); }""" % (CLICK % json.dumps({"href": "chat"})))
        self.assertEqual((result["prevented"], result["seen"]), (True, None))
        self.assertOpenedExactly(["https://example.com/elsewhere/chat"], before)

    def test_real_clicks_through_the_web_view(self):
        window = find_window(pid=self.shell.pid, name="^Tamblin$", timeout=10)
        geometry = window_geometry(window)
        self.assertIsNotNone(geometry)
        centre = (str(geometry[2] // 2), str(geometry[3] // 2))

        def cover_with_link(href):
            # One link over the whole page, so a click in the middle lands on it.
            self.run_in_chat("""
                var link = document.getElementById("coverLink") || document.createElement("a");
                link.id = "coverLink";
                link.setAttribute("href", %s);
                link.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;" +
                  "z-index:2147483647;display:block;background:rgba(0,0,0,0.02)";
                document.body.appendChild(link);
                return true;""" % json.dumps(href))

        def click(*modifiers):
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
            subprocess.run(["xdotool", "mousemove", "--window", window, *centre], check=True, timeout=10)
            keys = [part for key in modifiers for part in ("keydown", key)]
            releases = [part for key in modifiers for part in ("keyup", key)]
            subprocess.run(["xdotool", *keys, "click", "1", *releases], check=True, timeout=10)

        def page_loads():
            return [r for r in self.standin.reports() if r.get("label") == "load"]

        before = len(self.launcher.opened())
        loads = len(page_loads())
        cover_with_link("/pricing")
        click()
        self.assertOpenedExactly([self.origin + "/pricing"], before)

        # A Control-click on a chat link opens it once: the shell's own link
        # listener never sees the click the router took.
        cover_with_link("/chat?c=9")
        click("ctrl")
        self.assertOpenedExactly([self.origin + "/pricing", self.origin + "/chat?c=9"], before)
        self.assertEqual(len(page_loads()), loads, "the window left the chat page")

        # A plain click on it moves the window to that chat page.
        started = time.time()
        click()
        moved = self.chat_loaded_after(started)
        self.assertIn("c=9", moved["href"])
        self.assertEqual(len(self.launcher.opened()), before + 2)

    def test_new_windows_open_in_the_system_browser(self):
        before = len(self.launcher.opened())
        result = self.run_in_chat("""
            var first = window.open("https://example.com/w1", "_blank", "noopener");
            var blank = window.open("", "_blank");
            var opened = [first.location, first.closed, blank.location, blank.closed];
            var descriptor = Object.getOwnPropertyDescriptor(blank, "location");
            blank.focus();
            blank.location = "https://example.com/w2";   // a checkout page's late address
            blank.close();
            blank.location = "https://example.com/w3";   // closed: ignored
            window.open("http://example.com/plain", "_blank");
            window.open("/privacy", "_blank");
            return {
              opened: opened,
              closedAfter: blank.closed,
              locationAfter: blank.location,
              enumerable: descriptor.enumerable,
              configurable: descriptor.configurable,
              untargeted: window.open("https://example.com/own"),
              named: window.open("https://example.com/named", "elsewhere")
            };""")
        self.assertEqual(result, {
            "opened": ["", False, "", False],
            "closedAfter": True,
            "locationAfter": "",
            "enumerable": True,
            "configurable": False,
            # The web view's own window.open, which opens no window in this shell.
            "untargeted": None,
            "named": None,
        })
        self.assertOpenedExactly(["https://example.com/w1", "https://example.com/w2",
                                  self.origin + "/privacy"], before)


if __name__ == "__main__":
    unittest.main()
