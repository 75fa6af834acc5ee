"""The bridge script in the real shell: what it does to the service's pages,
and what it leaves alone. The stand-in's pages report what they see; tests
steer a loaded page with scripts run through the stand-in (run_script)."""

import json
import os
import pathlib
import subprocess
import time
import unittest

from support import standin_pages
from support.harness import SandboxTestCase
from support.waiting import wait_until

VERSION = "1.1.1"
LIGHT_CANVAS = "#f5f2ea"
DARK_CANVAS = "#1b1b18"
OFFLINE_TEXT = {
    "en": "You're offline. Tamblin will reconnect when your connection returns.",
    "de": "Du bist offline. Tamblin verbindet sich wieder, sobald deine Verbindung zurück ist.",
    "fr": "Vous êtes hors ligne. Tamblin se reconnectera dès que votre connexion reviendra.",
}

# Reads a value one task later, after the bridge's mutation observers ran.
NEXT_TASK = "await new Promise(function (resolve) { setTimeout(resolve, 0); });"


class BridgeTestCase(SandboxTestCase):
    """Starts the shell on the chat page and moves its window between pages."""

    def open_chat(self, standin=None):
        """The shell, moved on by the launcher to the chat page; returns the
        stand-in and the chat page's "load" report."""
        standin = standin or self.start_standin()
        shell = self.start_shell()
        self.shell = shell
        report = standin.wait_for_chat_load(timeout=30)
        self.assertIsNotNone(report, "the chat page never loaded\n" + shell.log())
        return standin, report

    def run_async(self, standin, report, body, timeout=10):
        """Runs an async function body in the page of report; returns its value."""
        return standin.run_script(report["doc"], f"return (async function () {{ {body} }})();",
                                  timeout)

    def configured_text(self, name):
        """A page text as the build configured and compiled it in (desktop.css,
        desktop.js), or None when the binary has no build tree around it."""
        path = pathlib.Path(os.environ["TAMBLIN_BIN"]).resolve().parents[1] / "page" / name
        return path.read_text(encoding="utf-8") if path.is_file() else None


class ServicePageTest(BridgeTestCase):

    def test_chat_page_becomes_a_desktop_page(self):
        standin = self.start_standin()
        # A stylesheet of the website's own, which the desktop one must follow.
        standin.chat_options = {"head_extra": '<style id="siteStyle">body { margin: 0; }</style>\n'}
        standin, report = self.open_chat(standin)

        # Before the page's first script: root marked, style in place, flag set.
        start = report["atStart"]
        self.assertEqual(start["rootAttributes"].get("data-tamblin-desktop"), "")
        self.assertEqual(start["rootAttributes"].get("data-tamblin-platform"), "linux")
        self.assertNotIn("data-tamblin-desktop-ready", start["rootAttributes"])
        self.assertTrue(start["hasStyle"])
        self.assertTrue(start["loadedFlag"])

        # Once parsed, before the page's own DOMContentLoaded listener.
        parsed = standin.wait_for_report(
            lambda r: r.get("doc") == report["doc"] and r.get("label") == "domcontentloaded", 5)
        desktop = parsed["desktop"]
        self.assertEqual(parsed["rootAttributes"].get("data-tamblin-desktop-ready"), "")
        self.assertEqual(desktop["styles"], 1)
        self.assertEqual(desktop["style"]["parent"], "head")
        self.assertTrue(desktop["style"]["lastInHead"], "the desktop stylesheet is not last")
        self.assertTrue(desktop["style"]["textIsGlobal"])
        self.assertEqual(desktop["title"], "Tamblin")
        self.assertEqual(desktop["version"], VERSION)
        self.assertEqual(desktop["menuVer"], "Desktop " + VERSION,
                         "the web application's own labeller was not used")
        self.assertEqual([d["className"] for d in desktop["dragRegions"]], ["sb-top", "topbar"])
        self.assertEqual({d["value"] for d in desktop["dragRegions"]}, {""})
        self.assertEqual(desktop["themeColor"], LIGHT_CANVAS)

        text = self.run_async(standin, report,
                              'return document.getElementById("tamblin-desktop-style").textContent;')
        self.assertIn("[data-tamblin-desktop]", text)
        expected = self.configured_text("desktop.css")
        if expected is not None:
            self.assertEqual(text, expected)

        # Bars the web application adds later are no drag handles.
        late = self.run_async(standin, report, """
            var panel = document.createElement("div");
            panel.className = "brand-panel";
            document.body.appendChild(panel);
            """ + NEXT_TASK + """
            return panel.hasAttribute("data-shell-drag-region");""")
        self.assertFalse(late)

    def test_later_evaluations_change_only_the_stylesheet_global(self):
        standin = self.start_standin()
        # The page tries to reset the load-once flag while it is parsed, then
        # undoes parts of the setup once it has loaded. The shell evaluates the
        # presentation script again when loading finishes, which assigns the
        # stylesheet global again and must leave everything else as it is.
        standin.chat_options = {"head_extra": """<script>
"use strict";
window.__TAMBLIN_DESKTOP_CSS__ = "/* the page's own */";
window.flagResets = [];
try { window.__TAMBLIN_DESKTOP_BRIDGE_LOADED__ = false; } catch (error) { flagResets.push(error.name); }
try { delete window.__TAMBLIN_DESKTOP_BRIDGE_LOADED__; } catch (error) { flagResets.push(error.name); }
try {
  Object.defineProperty(window, "__TAMBLIN_DESKTOP_BRIDGE_LOADED__", { value: false });
} catch (error) { flagResets.push(error.name); }
window.addEventListener("load", function () {
  window.__TAMBLIN_DESKTOP_CSS__ = "/* the page's own */";
  document.title = "Renamed by the page";
  document.documentElement.removeAttribute("data-tamblin-desktop-ready");
  document.getElementById("desktopNetworkBanner").remove();
  document.getElementById("menuVer").textContent = "web";
});
</script>
"""}
        standin, report = self.open_chat(standin)

        restored = wait_until(lambda: self.run_async(
            standin, report, 'return window.__TAMBLIN_DESKTOP_CSS__ !== "/* the page\'s own */";'), 10)
        self.assertTrue(restored, "the shell did not evaluate the presentation script at load end")
        state = self.run_async(standin, report, """
            var style = document.getElementById("tamblin-desktop-style");
            return {
              flag: window.__TAMBLIN_DESKTOP_BRIDGE_LOADED__,
              resets: window.flagResets,
              title: document.title,
              ready: document.documentElement.hasAttribute("data-tamblin-desktop-ready"),
              banners: document.querySelectorAll("#desktopNetworkBanner").length,
              styles: document.querySelectorAll("#tamblin-desktop-style").length,
              styleText: style.textContent,
              global: window.__TAMBLIN_DESKTOP_CSS__,
              menuVer: document.getElementById("menuVer").textContent
            };""")
        self.assertIs(state["flag"], True)
        self.assertEqual(state["resets"], ["TypeError"] * 3)
        self.assertEqual(state["title"], "Renamed by the page")
        self.assertFalse(state["ready"])
        self.assertEqual(state["banners"], 0)
        self.assertEqual(state["menuVer"], "web")
        self.assertEqual(state["styles"], 1)
        # The style element kept the text it was created with.
        self.assertEqual(state["styleText"], state["global"])

    def test_address_keeps_the_desktop_markers(self):
        standin = self.start_standin()
        # Service pages on paths that only look like the chat and sign-in pages.
        for path in ("/chat/", "/Chat", "/Login"):
            standin.extra_pages[path] = standin_pages.chat_page()
        standin, report = self.open_chat(standin)
        www = "https://www." + self.domain
        cases = [
            ("/chat?guest=1", "/chat?app=desktop"),
            ("/chat?app=web&x=1", "/chat?app=desktop&x=1"),
            ("/chat?x=1&app=web&guest=1&app=other&guest=#thread", "/chat?x=1&app=desktop#thread"),
            ("/chat.html?app=desktop", "/chat.html?app=desktop"),
            ("/chat.html?guest=1", "/chat.html?app=desktop"),
            ("/login", "/login?from=desktop"),
            ("/login#start", "/login?from=desktop#start"),
            ("/login.html?next=%2Fchat&from=web&from=desktop", "/login.html?next=%2Fchat&from=desktop"),
            ("/login?from=desktop#start", "/login?from=desktop#start"),
            ("/chat/?guest=1", "/chat/?guest=1"),
            ("/Chat?guest=1", "/Chat?guest=1"),
            ("/Login", "/Login"),
            (www + "/chat?guest=1", www + "/chat?app=desktop"),
        ]
        for address, expected in cases:
            with self.subTest(address=address):
                if address.startswith("/"):
                    address, expected = self.origin + address, self.origin + expected
                sent = time.time()
                report = self.navigate(standin, report, address)
                self.assertEqual(report["atStart"]["href"], expected,
                                 "not rewritten before the page's scripts")
                self.assertEqual(report["href"], expected)
                self.assertEqual(report["rootAttributes"].get("data-tamblin-desktop"), "")
                # The address changed in place: the page was fetched once, as asked.
                path, _, query = address.split("#")[0].partition("://")[2].partition("/")[2].partition("?")
                fetched = [r.raw_query for r in standin.requests("/" + path) if r.time >= sent]
                self.assertEqual(fetched, [query])

    def test_other_hosts_are_left_alone(self):
        standin = self.start_standin()
        # A host that ends in the service domain without a dot before it.
        lookalike = "not" + self.domain
        self.add_hosts_entry(f"127.0.0.1 {lookalike}")
        standin, report = self.open_chat(standin)
        for address in ("https://elsewhere.example/login", f"https://{lookalike}/login",
                        f"https://{lookalike}/chat?guest=1"):
            with self.subTest(address=address):
                report = self.navigate(standin, report, address)
                # The shell's document-start script goes to its own pages only.
                self.assertFalse(report["hasDesktopCss"])
                desktop = report["desktop"]
                self.assertEqual(report["href"], address)
                self.assertFalse([name for name in report["rootAttributes"]
                                  if name.startswith("data-tamblin-")])
                self.assertEqual((desktop["styles"], desktop["banners"]), (0, 0))
                self.assertIsNone(desktop["loadedFlag"])
                self.assertIsNone(desktop["version"])
                self.assertEqual(desktop["dragRegions"], [])
                self.assertEqual(desktop["themeColor"], "#ffffff")
                if "/login" in address:
                    self.assertEqual(desktop["title"], "Sign in - Tamblin")

    def test_finishing_setup_on_pages_without_optional_parts(self):
        standin = self.start_standin()
        # No labeller of the web application's own; a second top bar.
        standin.chat_options = {"version_labels": False,
                                "body_extra": '<div class="topbar" id="laterBar"></div>'}
        standin, report = self.open_chat(standin)
        desktop = report["desktop"]
        self.assertEqual(desktop["menuVer"], "Tamblin Desktop " + VERSION)
        self.assertEqual(desktop["version"], VERSION)
        self.assertEqual([(d["className"], d["id"]) for d in desktop["dragRegions"]],
                         [("sb-top", ""), ("topbar", "")])

        login = self.navigate(standin, report, self.origin + "/login")
        desktop = login["desktop"]
        self.assertEqual(desktop["title"], "Tamblin")
        self.assertEqual(login["rootAttributes"].get("data-tamblin-desktop-ready"), "")
        self.assertEqual([d["className"] for d in desktop["dragRegions"]], ["brand-panel"])
        self.assertEqual(desktop["version"], VERSION)
        self.assertEqual(desktop["banners"], 1)
        self.assertTrue(desktop["style"]["lastInHead"])

    def test_document_without_a_root_element_is_tagged_when_one_appears(self):
        # This engine always has the root element at document start, so the
        # compiled-in bridge script is run in a frame of the service whose
        # document has lost it (frames get no scripts from the shell).
        bridge = self.configured_text("desktop.js")
        if bridge is None:
            self.skipTest("the configured bridge script is not next to the binary")
        standin = self.start_standin()
        standin.extra_pages["/frame"] = "<!doctype html><html><head></head><body></body></html>"
        standin, report = self.open_chat(standin)
        state = self.run_async(standin, report, """
            var frame = document.createElement("iframe");
            frame.src = "/frame";
            await new Promise(function (resolve) { frame.onload = resolve; document.body.appendChild(frame); });
            var win = frame.contentWindow, doc = frame.contentDocument;
            doc.removeChild(doc.documentElement);
            win.__TAMBLIN_DESKTOP_CSS__ = "p { color: red; }";
            win.eval(""" + json.dumps(bridge) + """);
            var before = { ready: doc.readyState, flag: win.__TAMBLIN_DESKTOP_BRIDGE_LOADED__,
                           styles: doc.querySelectorAll("style").length };
            var html = doc.createElement("html");
            html.appendChild(doc.createElement("body"));
            doc.appendChild(html);
            """ + NEXT_TASK + """
            var style = doc.getElementById("tamblin-desktop-style");
            return { before: before,
                     desktop: html.getAttribute("data-tamblin-desktop"),
                     platform: html.getAttribute("data-tamblin-platform"),
                     styleParent: style && style.parentNode.nodeName.toLowerCase(),
                     styleText: style && style.textContent,
                     ready: html.hasAttribute("data-tamblin-desktop-ready") };""")
        # The second stage ran at once, found nothing to work on and did nothing.
        self.assertEqual(state["before"], {"ready": "complete", "flag": True, "styles": 0})
        self.assertEqual((state["desktop"], state["platform"]), ("", "linux"))
        self.assertEqual((state["styleParent"], state["styleText"]), ("html", "p { color: red; }"))
        self.assertFalse(state["ready"])


class ThemeAndNetworkTest(BridgeTestCase):

    def test_theme_colour_follows_the_page_theme(self):
        standin = self.start_standin()
        standin.theme = "dark"
        standin, report = self.open_chat(standin)
        self.assertEqual(report["desktop"]["themeColor"], DARK_CANVAS)

        def switch(value):
            change = ('document.documentElement.removeAttribute("data-theme");' if value is None
                      else f'document.documentElement.setAttribute("data-theme", {json.dumps(value)});')
            return self.run_async(standin, report, change + NEXT_TASK + """
                var meta = document.querySelector('meta[name="theme-color"]');
                return meta && meta.getAttribute("content");""")

        for value, expected in [("light", LIGHT_CANVAS), ("dark", DARK_CANVAS), (None, LIGHT_CANVAS),
                                ("dark", DARK_CANVAS), ("Dark", LIGHT_CANVAS), ("sepia", LIGHT_CANVAS)]:
            with self.subTest(theme=value):
                self.assertEqual(switch(value), expected)

        # Other attributes are not watched.
        unchanged = self.run_async(standin, report, """
            var meta = document.querySelector('meta[name="theme-color"]');
            meta.setAttribute("content", "#123456");
            document.documentElement.setAttribute("data-extra", "1");
            """ + NEXT_TASK + """
            return meta.getAttribute("content");""")
        self.assertEqual(unchanged, "#123456")

        # A page without the element gets none.
        standin.chat_options = {"theme_meta": False}
        report = self.navigate(standin, report, self.origin + "/chat")
        self.assertIsNone(report["desktop"]["themeColor"])
        self.assertIsNone(switch("light"))
        self.assertIsNone(switch("dark"))

    def test_banner_text_follows_the_page_language(self):
        standin = self.start_standin()
        standin.lang = "fr-CA"
        standin, report = self.open_chat(standin)
        banner = report["desktop"]["banner"]
        self.assertEqual((banner["role"], banner["ariaLive"], banner["parent"]),
                         ("status", "polite", "body"))
        self.assertEqual(banner["text"], OFFLINE_TEXT["fr"])
        # The web view's language stands in when the page names none. This
        # engine takes it from the system locale, which has no German here, so
        # the page reports one as the web view's.
        as_german_web_view = ('<script>Object.defineProperty(navigator, "language", '
                              '{ get: function () { return "de-DE"; } });</script>\n')
        cases = [("es", "", OFFLINE_TEXT["en"]), ("DE-at", "", OFFLINE_TEXT["de"]),
                 ("", as_german_web_view, OFFLINE_TEXT["de"]),
                 ("fr", as_german_web_view, OFFLINE_TEXT["fr"]),
                 ("", "", OFFLINE_TEXT["en"])]
        for lang, head_extra, expected in cases:
            with self.subTest(lang=lang, web_view_german=bool(head_extra)):
                standin.lang = lang
                standin.chat_options = {"head_extra": head_extra}
                report = self.navigate(standin, report, self.origin + "/chat")
                self.assertEqual(report["rootAttributes"].get("lang"), lang)
                self.assertEqual(report["desktop"]["banner"]["text"], expected)

    def test_offline_banner_follows_the_network(self):
        # The engine is online while the namespace has a default route.
        self.set_default_route(False)
        standin, report = self.open_chat()
        desktop = report["desktop"]
        self.assertFalse(desktop["onLine"], "the engine should see no network yet")
        self.assertEqual(desktop["banner"]["className"], "show")
        self.assertIn("tamblin-offline", desktop["rootClasses"].split())

        def state():
            return self.run_async(standin, report, """
                var banners = document.querySelectorAll("#desktopNetworkBanner");
                return { onLine: navigator.onLine, banners: banners.length,
                         banner: banners[0].className,
                         offline: document.documentElement.classList.contains("tamblin-offline") };""")

        def state_once(on_line):
            # The engine tells pages of a change a few seconds after the fact.
            seen = wait_until(lambda: (lambda s: s if s["onLine"] is on_line else None)(state()),
                              20, interval=0.2)
            self.assertTrue(seen, f"the engine never saw onLine = {on_line}")
            return seen

        self.set_default_route(True)
        self.assertEqual(state_once(True), {"onLine": True, "banners": 1, "banner": "", "offline": False})
        self.set_default_route(False)
        self.assertEqual(state_once(False),
                         {"onLine": False, "banners": 1, "banner": "show", "offline": True})

    def set_default_route(self, present):
        """Adds or removes this namespace's default route (put back as it was
        when the test ends)."""
        def has_route():
            return bool(subprocess.run(["ip", "route", "show", "default"], capture_output=True,
                                       text=True, check=True).stdout.strip())
        if not hasattr(self, "_route_restored"):
            self._route_restored = True
            self.addCleanup(self.set_default_route, has_route())
        if present and not has_route():
            subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
        elif not present and has_route():
            subprocess.run(["ip", "route", "del", "default"], check=True)


class OfflineWorkerTest(BridgeTestCase):

    def test_offline_worker_and_caches_are_switched_off(self):
        standin, report = self.open_chat()
        registered = self.run_async(standin, report, """
            var answer = await navigator.serviceWorker.register("/sw.js");
            var registrations = await navigator.serviceWorker.getRegistrations();
            return { answer: answer === undefined ? "undefined" : String(answer),
                     registrations: registrations.length };""")
        self.assertEqual(registered, {"answer": "undefined", "registrations": 0})
        self.assertEqual(standin.requests("/sw.js"), [])

        # A worker and caches left from an earlier visit (registered the
        # engine's own way, around the bridge) are gone after the next load.
        before = self.run_async(standin, report, """
            var container = navigator.serviceWorker;
            await ServiceWorkerContainer.prototype.register.call(container, "/sw.js");
            for (var name of ["tamblin-pages", "TAMBLIN-Shell-v2", "other-cache", "my-tamblin-"]) {
              await caches.open(name);
            }
            return { registrations: (await container.getRegistrations()).length,
                     caches: (await caches.keys()).sort() };""", timeout=15)
        self.assertEqual(before["registrations"], 1)
        self.assertEqual(len(before["caches"]), 4)

        report = self.navigate(standin, report, self.origin + "/chat")

        def cleared():
            left = self.run_async(standin, report, """
                return { registrations: (await navigator.serviceWorker.getRegistrations()).length,
                         caches: (await caches.keys()).sort() };""")
            return left if left["registrations"] == 0 and len(left["caches"]) == 2 else None

        after = wait_until(cleared, 10, interval=0.2)
        self.assertTrue(after, "the earlier worker or caches survived")
        self.assertEqual(after["caches"], ["my-tamblin-", "other-cache"])


if __name__ == "__main__":
    unittest.main()
