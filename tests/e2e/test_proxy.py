"""One way out for everything: with a proxy set in the environment, or in the
desktop's settings (GSettings, on a real settings backend), the real shell's
chat page and its update check both go through it. The proxy connects from
an address of its own, so the stand-in sees which requests it carried."""

import os
import subprocess
import tempfile
import unittest

from support.app_folder import installed_copy
from support.connect_proxy import ConnectProxy
from support.harness import SandboxTestCase
from support.processes import Program
from support.waiting import wait_until

PROXY_SOURCE = "10.255.255.1"  # the sandbox's second loopback address
PROXY_VARIABLES = ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                   "no_proxy", "NO_PROXY")


class ProxyTest(SandboxTestCase):
    def start_proxy(self):
        proxy = ConnectProxy(source_address=PROXY_SOURCE)
        self.addCleanup(proxy.stop)
        return proxy

    def base_environment(self):
        env = {k: v for k, v in os.environ.items() if k not in PROXY_VARIABLES}
        home = tempfile.mkdtemp(prefix="proxy-home-")
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        return env

    def run_shell(self, env):
        standin = self.start_standin()
        standin.manifest = None  # the check asks; nothing is offered
        binary, remove = installed_copy(os.environ["TAMBLIN_BIN"])  # a copy that updates itself
        self.addCleanup(remove)
        shell = Program([binary], self.artifact("shell.log"), env=env)
        self.addCleanup(shell.stop)
        return standin, shell

    def assertThroughProxy(self, standin, shell, proxy):
        chat = wait_until(lambda: standin.requests("/chat"), 40)
        self.assertTrue(chat, "the chat page was not asked for\n" + shell.log())
        self.assertEqual({r.client for r in chat}, {PROXY_SOURCE}, "the chat page came directly")
        # The first update check runs some seconds after the chat page.
        check = wait_until(lambda: standin.requests("/updates/latest.json"), 60)
        self.assertTrue(check, "no update check\n" + shell.log())
        self.assertEqual({r.client for r in check}, {PROXY_SOURCE}, "the update check came directly")
        self.assertTrue(check[0].header("user-agent").startswith("tamblin-updater/"))
        self.assertIn(f"{self.domain}:443", proxy.targets())

    def test_a_proxy_in_the_environment(self):
        proxy = self.start_proxy()
        env = self.base_environment()
        env["https_proxy"] = proxy.url
        standin, shell = self.run_shell(env)
        self.assertThroughProxy(standin, shell, proxy)

    def test_a_proxy_in_the_desktops_settings(self):
        proxy = self.start_proxy()
        env = self.base_environment()
        # GNOME's settings in a settings file of this test's own; the
        # desktop's resolver reads them where the desktop is GNOME.
        env.update(GSETTINGS_BACKEND="keyfile", XDG_CURRENT_DESKTOP="GNOME")
        for args in (["org.gnome.system.proxy", "mode", "manual"],
                     ["org.gnome.system.proxy.https", "host", "127.0.0.1"],
                     ["org.gnome.system.proxy.https", "port", str(proxy.port)]):
            subprocess.run(["gsettings", "set", *args], env=env, check=True, timeout=20)
        keyfile = os.path.join(env["XDG_CONFIG_HOME"], "glib-2.0", "settings", "keyfile")
        self.assertTrue(os.path.exists(keyfile), "gsettings wrote no settings file")
        standin, shell = self.run_shell(env)
        self.assertThroughProxy(standin, shell, proxy)


if __name__ == "__main__":
    unittest.main()
