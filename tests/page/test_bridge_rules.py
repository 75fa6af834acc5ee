"""The bridge script holds to the shell's own rules: it takes the same pages
for the service's, and it has an action for every item of the shell's menu.

The compiled-in bridge script runs in the real engine, in fresh frames of a
blank page, each frame told that it is at a given address (the script reads
the address from "location" only). The shell's side comes from the shell's
own code in the page host."""

import json
import os
import pathlib
import unittest

from support.harness import SandboxTestCase

FIXTURE = pathlib.Path(__file__).parent / "fixtures" / "bridge_frames.html"
DOMAIN = os.environ.get("TAMBLIN_SERVICE_DOMAIN", "tamblin.app")

# Runs the bridge script in a new frame that takes itself to be at the
# address; the frame stays as window.bridgeFrame. Answers the address as the
# engine writes it and whether the script took the page for the service's.
RUN_IN_FRAME = """(function (address, bridge) {
  var url = new URL(address);
  if (window.bridgeFrame) window.bridgeFrame.remove();
  var frame = document.createElement("iframe");
  document.body.appendChild(frame);
  window.bridgeFrame = frame;
  var win = frame.contentWindow, doc = frame.contentDocument;
  doc.body.innerHTML = '<button id="newChat"></button><input id="convoSearch">' +
    '<div class="menu-item" data-set="account"></div><button id="openSb"></button>' +
    '<textarea id="composer"></textarea>';
  win.effects = [];
  doc.addEventListener("click", function (event) { win.effects.push("click " + event.target.id); }, true);
  win.__SHELL_INTERNALS__ = { invoke: function (name, args) {
    win.effects.push(name + " " + JSON.stringify(args));
    return Promise.resolve(null);
  } };
  var place = { href: url.href, origin: url.origin, protocol: url.protocol, host: url.host,
                hostname: url.hostname, port: url.port, pathname: url.pathname, search: url.search,
                hash: url.hash, reload: function () { win.effects.push("reload"); } };
  new win.Function("location", bridge)(place);
  return { href: url.href, service: win.__TAMBLIN_DESKTOP_BRIDGE_LOADED__ === true };
})(%s)"""

# Sends one menu action to the frame's page; answers what the page did.
MENU_ACTION = """(function (action) {
  var win = window.bridgeFrame.contentWindow, doc = win.document;
  win.effects = [];
  doc.documentElement.style.removeProperty("zoom");
  if (doc.activeElement && doc.activeElement.blur) doc.activeElement.blur();
  win.dispatchEvent(new win.CustomEvent("tamblin:native-menu", { detail: action }));
  var effects = win.effects.slice();
  var zoom = doc.documentElement.style.getPropertyValue("zoom");
  if (zoom) effects.push("zoom " + zoom);
  if (doc.activeElement && doc.activeElement.id) effects.push("focus " + doc.activeElement.id);
  return effects;
})(%s)"""


class BridgeRulesTest(SandboxTestCase):
    def setUp(self):
        path = os.environ.get("TAMBLIN_BRIDGE_SCRIPT", "")
        if not os.path.isfile(path):
            self.skipTest(f"TAMBLIN_BRIDGE_SCRIPT does not name the built bridge script ({path!r})")
        self.bridge = pathlib.Path(path).read_text(encoding="utf-8")
        self.host = self.start_page_host(url=FIXTURE.as_uri())
        self.assertTrue(self.host.wait_for_load(FIXTURE.as_uri(), timeout=20), "the fixture did not load")

    def run_bridge_at(self, address):
        return self.host.eval(RUN_IN_FRAME % json.dumps([address, self.bridge])[1:-1])

    def test_page_and_shell_agree_on_which_pages_are_the_services(self):
        hosts = [DOMAIN, "www." + DOMAIN, DOMAIN.upper(), "a.b." + DOMAIN, "evil-" + DOMAIN,
                 DOMAIN + ".evil.com", DOMAIN + ".", "www." + DOMAIN + ".", "x" + DOMAIN,
                 DOMAIN.split(".")[-1], "localhost", "127.0.0.1"]
        addresses = ([f"https://{host}/" for host in hosts] +
                     [f"http://{DOMAIN}/", f"https://user:pw@{DOMAIN}:8443/x?y#z",
                      f"wss://{DOMAIN}/", "shell://localhost/index.html", "about:blank",
                      f"data:text/html,{DOMAIN}", f"blob:https://{DOMAIN}/7d3c2a5e-0000-4000-8000-000000000000",
                      f"file:///{DOMAIN}/x", f"https://evil.example/https://{DOMAIN}/"])
        for address in addresses:
            with self.subTest(address=address):
                page = self.run_bridge_at(address)
                shell = self.host.shell_says_service_page(page["href"])
                self.assertEqual(page["service"], shell, page["href"])
        # The table holds both answers.
        self.assertTrue(self.run_bridge_at(f"https://www.{DOMAIN}/")["service"])
        self.assertFalse(self.run_bridge_at(f"https://evil-{DOMAIN}/")["service"])

    def test_every_item_of_the_shells_menu_acts_in_the_page(self):
        self.assertTrue(self.run_bridge_at(f"https://{DOMAIN}/")["service"])
        ids = self.host.shell_menu_ids()
        self.assertTrue(ids)
        for action in ids:
            with self.subTest(action=action):
                self.assertTrue(self.host.eval(MENU_ACTION % json.dumps(action)),
                                f"the page does nothing for the menu item {action!r}")
        for action in ["", "about", "quit", "New-Chat", "constructor", "toString", "__proto__"]:
            with self.subTest(action=action):
                self.assertEqual(self.host.eval(MENU_ACTION % json.dumps(action)), [])


if __name__ == "__main__":
    unittest.main()
