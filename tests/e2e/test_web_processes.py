"""The engine's spare web process: WebKit starts one after every page load
for a next site it never gives it to under its sandbox. The shell ends it,
unless the user keeps it."""

import os
import re
import time
import unittest

from support.harness import SandboxTestCase
from support.processes import web_processes
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until

CHOICE_LINE = re.compile(r"tamblin: the engine's spare web process is (?P<choice>ended|kept) \((?P<reason>[^)]*)\)")
SETTLE_SECONDS = 4  # the spare starts after the load and ends a second after it has started


class SpareWebProcessTest(SandboxTestCase):

    def settled_count(self, shell):
        """The number of web processes once it has stayed the same for a while."""
        def steady():
            count = len(web_processes(shell.pid))
            return count if holds_for(lambda: len(web_processes(shell.pid)) == count, SETTLE_SECONDS) else None
        count = wait_until(steady, 30, interval=0.5)
        self.assertIsNotNone(count, "the web processes never settled\n" + shell.log())
        return count

    def run_chat_then_another_site(self, extra_env):
        standin = self.start_standin(ProbeAnswer())
        standin.serve_plain()
        env = {k: v for k, v in os.environ.items() if k != "TAMBLIN_SPARE_PROCESS"}
        env.update(extra_env)
        shell = self.start_shell(env=env)
        try:
            started = time.time()
            chat = standin.wait_for_report(
                lambda r: r.get("page") == "chat" and r.get("label") == "load" and r["receivedAt"] >= started, 40)
            self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
            after_chat = self.settled_count(shell)
            # The next site still gets a process of its own, and loads.
            other = self.navigate(standin, chat, "http://127.0.0.1/chat", timeout=30)
            self.assertEqual(other["href"], "http://127.0.0.1/chat")
            after_other_site = self.settled_count(shell)
            choice = CHOICE_LINE.search(shell.log())
            self.assertIsNotNone(choice, "the shell did not say what it does with the spare\n" + shell.log())
            self.assertTrue(shell.running(), shell.log())
            return choice["choice"], after_chat, after_other_site
        finally:
            shell.stop()
            standin.stop()

    def test_spare_ends_unless_kept(self):
        ended = self.run_chat_then_another_site({})
        kept = self.run_chat_then_another_site({"TAMBLIN_SPARE_PROCESS": "keep"})
        print(f"\nweb processes after the chat: {ended[1]} ({kept[1]} with the spare kept); "
              f"after another site: {ended[2]} ({kept[2]})")
        self.assertEqual(ended[0], "ended")
        self.assertEqual(kept[0], "kept")
        # The chat alone, where the engine left it a spare beside it.
        self.assertEqual(ended[1], 1)
        self.assertEqual(kept[1], 2)
        # After another site, one process fewer than with the spare kept.
        self.assertEqual(ended[2], kept[2] - 1)


if __name__ == "__main__":
    unittest.main()
