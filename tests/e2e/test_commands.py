"""Page commands through the real shell: the permission table's answers, the
update check, the opener and the restart command, from the service's page."""

import json
import os
import signal
import time
import unittest

from support.harness import SandboxTestCase
from support.processes import web_processes
from support.standin import ProbeAnswer
from support.system_launcher import RecordingLauncher, environment_of
from support.waiting import holds_for, wait_until

# Runs one command from the page; resolves with {ok, value}.
INVOKE = """return window.__SHELL_INTERNALS__.invoke(%s, %s).then(
  function (value) { return { ok: true, value: value === undefined ? null : value }; },
  function (error) { return { ok: false, value: error }; });"""


# What the shell sets for itself on a display whose GL is software.
DRAWING_VARIABLES = ("GSK_RENDERER", "GDK_DEBUG", "GDK_DISABLE", "WEBKIT_DISABLE_DMABUF_RENDERER")


def own_choices(environment):
    return {name: environment.get(name) for name in DRAWING_VARIABLES}


class CommandTest(SandboxTestCase):
    def setUp(self):
        # The system's URL launcher is replaced by one that writes down what it is asked.
        self.launcher = RecordingLauncher()
        env = self.env = self.launcher.environment()
        self.standin = self.start_standin(ProbeAnswer())
        # From an app folder, where the update commands work.
        self.shell = self.start_shell("--some", "arguments", env=env, in_app_folder=True)
        self.chat = self.standin.wait_for_chat_load(timeout=30)
        self.assertIsNotNone(self.chat, "the chat page did not load\n" + self.shell.log())

    def invoke(self, command, args=None):
        return self.standin.run_script(self.chat["doc"], INVOKE % (json.dumps(command), json.dumps(args or {})))

    def test_service_page_gets_exactly_its_rights(self):
        cases = [
            ("plugin:window|title", {}, {"ok": False, "value": "Command plugin:window|title not allowed by ACL"}),
            ("plugin:updater|check", {}, {"ok": False, "value": "Command plugin:updater|check not allowed by ACL"}),
            ("TAMBLIN_RESTART", {}, {"ok": False, "value": "Command TAMBLIN_RESTART not allowed by ACL"}),
            ("plugin:foo|bar", {}, {"ok": False, "value": "Command plugin:foo|bar not allowed by ACL"}),
            # No update is published: the stand-in answers the manifest request with 204.
            ("tamblin_check_update", {"ignored": 1}, {"ok": True, "value": None}),
            ("plugin:opener|open_url", {"url": "http://example.com/", "with": None},
             {"ok": False, "value": "Not allowed to open url http://example.com/"}),
            ("plugin:opener|open_url", {"url": "https://example.com/a b", "with": None}, {"ok": True, "value": None}),
            ("plugin:opener|open_url", {"url": "mailto:help@example.com", "with": None},
             {"ok": True, "value": None}),
        ]
        for command, args, answer in cases:
            with self.subTest(command=command, args=args):
                self.assertEqual(self.invoke(command, args), answer)
        # Each address reaches the launcher as one argument, as the page wrote it.
        self.assertEqual(self.launcher.wait_for(2), ["https://example.com/a b", "mailto:help@example.com"])
        # The browser it starts draws as it would have without this shell.
        self.assertEqual(own_choices(self.launcher.last_environment()), own_choices(self.env))
        self.assertIn("/updates/latest.json", [r.path for r in self.standin.requests()])

    def manifest_requests(self):
        return len(self.standin.requests("/updates/latest.json"))

    def test_a_silent_update_server_holds_up_neither_the_launcher_nor_other_commands(self):
        self.standin.manifest = "hang"
        # Three installations asked for at once share one run: one request.
        self.standin.run_script(self.chat["doc"], """
            for (var i = 0; i < 3; i++) window.__SHELL_INTERNALS__.invoke("tamblin_install_update", {});
            return 1;""")
        self.assertTrue(wait_until(lambda: self.manifest_requests() == 1, 15), self.shell.log())
        self.assertTrue(holds_for(lambda: self.manifest_requests() == 1, 1.5),
                        "a second installation ran beside the first")
        # Then more update checks than the platform has workers for its
        # assets, all stuck on the server too.
        self.standin.run_script(self.chat["doc"], """
            for (var i = 0; i < 6; i++) window.__SHELL_INTERNALS__.invoke("tamblin_check_update", {});
            return 1;""")
        self.assertTrue(wait_until(lambda: self.manifest_requests() >= 2, 15), self.shell.log())

        # The launcher's packaged page still loads, probes and moves on. Only
        # the shell may load it: it does when the page of another site the
        # window shows loses its process.
        lookalike = "not" + self.domain
        self.add_hosts_entry(f"127.0.0.1 {lookalike}")
        self.navigate(self.standin, self.chat, f"https://{lookalike}/chat", timeout=30)
        ended = time.time()
        for pid in web_processes(self.shell.pid):
            os.kill(pid, signal.SIGKILL)
        self.chat = self.standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "load" and r["receivedAt"] >= ended
            and r["href"].startswith(f"https://{self.domain}/"), 40)
        self.assertIsNotNone(self.chat, "the launcher did not come back to the chat\n" + self.shell.log())
        # Other commands are answered meanwhile.
        self.assertEqual(self.invoke("plugin:opener|open_url", {"url": "https://example.com/", "with": None}),
                         {"ok": True, "value": None})

    def test_restart_starts_a_new_instance_with_the_same_arguments(self):
        first = self.shell
        self.standin.run_script(self.chat["doc"], 'window.__SHELL_INTERNALS__.invoke("tamblin_restart"); return 1;',
                                wait=False)
        pid = self.assertRestarted(first)
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            self.assertEqual(cmdline.read().split(b"\0")[1:-1], [b"--some", b"arguments"])
        # It decides how to draw afresh, from what the user set: the first
        # one's own choices do not pass for the user's.
        with open(f"/proc/{pid}/environ", "rb") as environ:
            self.assertEqual(own_choices(environment_of(environ.read())), own_choices(self.env))


if __name__ == "__main__":
    unittest.main()
