"""Where the window may go, tried as a hostile page, frame or server would:
the packaged launcher never comes up at a page's word, plain HTTP never loads
in the window, a link into the app does not chain on to another site, and a
page of another site is shown for what it is (its host above the page and in
the window's title)."""

import json
import subprocess
import time
import unittest

from support import standin_pages
from support.harness import PROBE_PATH
from support.processes import Program
from support.shared_shell import SharedShellTestCase
from support.standin import Routed, ScriptError
from support.waiting import holds_for, wait_until
from support.x11 import find_window, screenshot, window_geometry, window_title

ELSEWHERE = "elsewhere.example"  # not the service's; the stand-in serves it too
TITLE = "Tamblin"
TITLE_ELSEWHERE = "Tamblin \u2014 " + ELSEWHERE

# Puts a form into the chat page and submits it, as a script would.
SUBMIT = """
var form = document.createElement("form");
form.method = "post";
form.action = %s;
var field = form.appendChild(document.createElement("input"));
field.name = "secret";
field.value = "chat";
document.body.appendChild(form);
form.submit();
return 1;
"""

# One element over the whole page, so that a click in the middle of the
# window lands on it.
COVER = "position:fixed;left:0;top:0;width:100vw;height:100vh;border:0;margin:0;z-index:2147483647;"

FRAME_WITH_TOP_LINK = """<!doctype html><html><body style="margin:0">
<a id="top" target="_top" href="%s" style="display:block;width:100vw;height:100vh">go</a>
</body></html>"""


def redirect_to(address):
    return lambda request: Routed(status=302, headers={"Location": address})


class NavigationTest(SharedShellTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.standin.serve_plain(80)
        cls.plain = f"http://{cls.domain}/plain-landing"
        cls.standin.extra_pages["/plain-landing"] = standin_pages.plain_page("plain-landing", "Plain")
        cls.standin.extra_pages["/look-alike"] = standin_pages.plain_page("look-alike", "Sign in")
        cls.standin.extra_pages["/landing"] = standin_pages.plain_page("landing", "Landing")
        cls.standin.routes["/to-launcher"] = redirect_to("shell://localhost/index.html")
        cls.standin.routes["/to-http"] = redirect_to(cls.plain)
        cls.standin.routes["/go"] = redirect_to(f"https://{ELSEWHERE}/landing")
        cls.window = find_window(pid=cls.shell.pid, name="^Tamblin$", timeout=10)

    def setUp(self):
        # Each test starts on the chat page, wherever the one before left the
        # window.
        shown = [r for r in self.standin.reports() if r.get("label") == "load"][-1]
        if shown["doc"] != type(self).chat["doc"] or self.title() != TITLE:
            type(self).chat = shown
            self.back_to_chat()

    # What the user sees

    def title(self):
        return window_title(self.window)

    def back_to_chat(self):
        started = time.time()
        self.standin.run_script(type(self).chat["doc"], f"location.href = {json.dumps(self.origin + '/chat')};",
                                wait=False)
        self.chat_loaded_after(started)

    def page_loaded(self, name, started, timeout=10):
        return self.standin.wait_for_report(
            lambda r: r.get("page") == name and r.get("label") == "load" and r["receivedAt"] >= started, timeout)

    def click_middle(self):
        geometry = window_geometry(self.window)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True, timeout=10)
        subprocess.run(["xdotool", "mousemove", "--window", self.window,
                        str(geometry[2] // 2), str(geometry[3] // 2)], check=True, timeout=10)
        subprocess.run(["xdotool", "click", "1"], check=True, timeout=10)

    def assertStillOnChat(self, started, what):
        """The chat document still answers, and nothing the attack aimed at
        loaded: no launcher (it would probe the service at once), no page of
        plain HTTP."""
        chat = type(self).chat
        self.assertTrue(holds_for(lambda: not self.standin.requests(PROBE_PATH)[-1:] or
                                  self.standin.requests(PROBE_PATH)[-1].time < started, 1.5),
                        f"{what}: the launcher came up")
        self.assertEqual([r.path for r in self.standin.requests("/plain-landing") if r.time >= started], [],
                         f"{what}: the window asked for a page over plain HTTP")
        self.assertEqual(self.address_of_chat(), chat["href"], what)
        self.assertEqual(self.title(), TITLE)

    def start_in_chat(self, source):
        """Runs an attack in the chat without waiting for its answer: a
        navigation the engine gives up on may take the answer's request
        down with it, as it may the document's wait for the next script
        (address_of_chat asks again)."""
        self.standin.run_script(type(self).chat["doc"], source, wait=False)

    def address_of_chat(self):
        """The chat document's address, asked of the document itself. A load
        the engine gave up on midway (a refused redirect) also ends the
        document's requests under way, among them its wait for the next
        script, which the stand-in may then hand to that dead request: the
        question is asked twice."""
        try:
            return self.run_in_chat("return location.href;", timeout=4)
        except ScriptError:
            return self.run_in_chat("return location.href;")

    def assertAttacksKeepTheChat(self, attacks):
        for what, attack in attacks:
            with self.subTest(what):
                started = time.time()
                self.start_in_chat(attack)
                self.assertStillOnChat(started, what)

    # The attacks

    def test_no_page_or_server_brings_up_the_launcher(self):
        before = len(self.launcher.opened())
        attacks = [
            ("a script", 'location = "shell://localhost/index.html"; return 1;'),
            ("a script, to the offline state", 'location = "shell://localhost/index.html#offline"; return 1;'),
            ("a server's redirect", 'location = "/to-launcher"; return 1;'),
            ("a form", SUBMIT % json.dumps("shell://localhost/index.html")),
        ]
        self.assertAttacksKeepTheChat(attacks)
        self.assertTrue(self.launcher.stays_at(before, 0.5), self.launcher.opened()[before:])

    def test_plain_http_never_loads_in_the_window(self):
        before = len(self.launcher.opened())
        attacks = [
            ("a script", f"location = {json.dumps(self.plain)}; return 1;"),
            ("a server's redirect", 'location = "/to-http"; return 1;'),
            ("a form", SUBMIT % json.dumps(self.plain)),
        ]
        self.assertAttacksKeepTheChat(attacks)
        # Nobody asked: no browser either.
        self.assertTrue(self.launcher.stays_at(before, 0.5), self.launcher.opened()[before:])

    def test_a_form_the_user_sends_to_plain_http_goes_to_the_browser(self):
        before = len(self.launcher.opened())
        started = time.time()
        self.run_in_chat("""
            var form = document.createElement("form");
            form.method = "post";
            form.action = %s;
            var button = form.appendChild(document.createElement("button"));
            button.id = "sendPlain";
            button.textContent = "send";
            button.style.cssText = %s;
            document.body.appendChild(form);
            return 1;""" % (json.dumps(self.plain), json.dumps(COVER)))
        self.click_middle()
        self.assertOpenedExactly([self.plain], before)
        self.assertStillOnChat(started, "a clicked form")

    def test_a_link_into_the_app_does_not_chain_on_to_another_site(self):
        before = len(self.launcher.opened())
        started = time.time()
        other = Program([self.binary("TAMBLIN_BIN"), "tamblin://go"], self.artifact("second.log"),
                        env=self.launcher.environment())
        self.addCleanup(other.stop)
        self.assertTrue(wait_until(lambda: not other.running(), 15), "the second launch did not end")
        self.assertIsNotNone(self.standin.wait_for_request(lambda r: r.path == "/go" and r.time >= started, 15),
                             self.shell.log())
        # The site it redirects to opens in the browser, where its address shows.
        self.assertOpenedExactly([f"https://{ELSEWHERE}/landing"], before)
        self.assertIsNone(self.page_loaded("landing", started, 1), "the window followed the redirect")
        self.assertStillOnChat(started, "an app link's redirect")
        # The link's load is over: the page goes where it likes again.
        moved = time.time()
        move = 'setTimeout(function () { location = "/chat?after=link"; }, 100); return 1;'
        try:
            self.run_in_chat(move, timeout=4)
        except ScriptError:  # handed to a request the refused load took down
            self.run_in_chat(move)
        after = self.chat_loaded_after(moved)
        self.assertIn("/chat?after=link", after["href"])

    def test_a_third_party_frame_taking_the_window_is_shown_for_what_it_is(self):
        # The engine does not say which frame started a navigation, so a frame
        # of another site can take the window to an HTTPS page of its choice,
        # as the page could: the window then names that site, above the page
        # and in its title, and offers the way back.
        chat_height = self.run_in_chat("return innerHeight;")
        look_alike = f"https://{ELSEWHERE}/look-alike"
        self.standin.extra_pages["/top-frame"] = FRAME_WITH_TOP_LINK % look_alike
        started = time.time()
        self.run_in_chat("""
            var frame = document.createElement("iframe");
            frame.src = "https://%s/top-frame";
            frame.style.cssText = %s;
            return new Promise(function (resolve) {
              frame.onload = function () { resolve(1); };
              document.body.appendChild(frame);
            });""" % (ELSEWHERE, json.dumps(COVER)))
        self.click_middle()
        landed = self.page_loaded("look-alike", started)
        self.assertIsNotNone(landed, "the frame's link did not load\n" + self.shell.log())
        self.assertTrue(wait_until(lambda: self.title() == TITLE_ELSEWHERE, 5), self.title())
        type(self).chat = landed  # scripts go to the page now shown
        height = self.run_in_chat("return innerHeight;")
        bar = chat_height - height
        self.assertGreaterEqual(bar, 20, "no bar above the page")
        screenshot(self.artifact("bar.png"), self.window)  # for people to look at

        # The bar's last button opens the page in the browser.
        geometry = window_geometry(self.window)
        bar_middle = geometry[3] - height - bar // 2
        before = len(self.launcher.opened())
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(geometry[2] - 30), str(bar_middle),
                        "click", "1"], check=True, timeout=10)
        self.assertOpenedExactly([look_alike], before)

        # Its first button goes back to the chat, where the bar and the host
        # go away again.
        started = time.time()
        subprocess.run(["xdotool", "mousemove", "--window", self.window, "30", str(bar_middle), "click", "1"],
                       check=True, timeout=10)
        self.chat_loaded_after(started)
        self.assertTrue(wait_until(lambda: self.title() == TITLE, 5), self.title())
        self.assertEqual(self.run_in_chat("return innerHeight;"), chat_height)

    def test_a_third_party_frame_cannot_take_the_window_to_plain_http_or_the_launcher(self):
        for what, target, opened in (("plain HTTP", self.plain, [self.plain]),
                                     ("the launcher", "shell://localhost/index.html", [])):
            with self.subTest(what):
                before = len(self.launcher.opened())
                path = "/top-frame-" + what.replace(" ", "-")
                self.standin.extra_pages[path] = FRAME_WITH_TOP_LINK % target
                self.run_in_chat("""
                    var frame = document.createElement("iframe");
                    frame.src = "https://%s%s";
                    frame.style.cssText = %s;
                    return new Promise(function (resolve) {
                      frame.onload = function () { resolve(1); };
                      document.body.appendChild(frame);
                    });""" % (ELSEWHERE, path, json.dumps(COVER)))
                started = time.time()
                self.click_middle()
                if opened:
                    self.assertOpenedExactly(opened, before)
                self.assertStillOnChat(started, what)
                self.run_in_chat("document.querySelectorAll('iframe').forEach(function (f) { f.remove(); }); return 1;")
                self.assertTrue(self.launcher.stays_at(before + len(opened), 0.3))


if __name__ == "__main__":
    unittest.main()
