"""The engine's spare web process: WebKit starts one after every page load
for a next site it never gives it to under its sandbox. The shell ends it,
unless the user keeps it."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import signal
import tempfile
import threading
import time
import unittest

from support.harness import SandboxTestCase
from support.processes import descendants, web_processes
from support import standin_pages as pages
from support.standin import ProbeAnswer
from support.waiting import holds_for, wait_until

CHOICE_LINE = re.compile(r"the engine's spare web process is (?P<choice>ended|kept) \((?P<reason>[^)]*)\)")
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
        env = {k: v for k, v in os.environ.items() if k != "TAMBLIN_SPARE_PROCESS"}
        env.update(extra_env)
        env["G_MESSAGES_DEBUG"] = "tamblin"  # where the shell says what it does with the spare
        shell = self.start_shell(env=env)
        try:
            started = time.time()
            chat = standin.wait_for_chat_load(started, 40)
            self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
            after_chat = self.settled_count(shell)
            # The next site still gets a process of its own, and loads.
            other = self.navigate(standin, chat, "https://elsewhere.example/chat", timeout=30)
            self.assertEqual(other["href"], "https://elsewhere.example/chat")
            after_other_site = self.settled_count(shell)
            choice = CHOICE_LINE.search(shell.log())
            self.assertIsNotNone(choice, "the shell did not say what it does with the spare\n" + shell.log())
            self.assertTrue(shell.running(), shell.log())
            return choice["choice"], after_chat, after_other_site
        finally:
            shell.stop()
            standin.stop()

    def test_spare_ends_unless_kept(self):
        # The launcher moving into the chat itself: the swap after which the
        # engine starts its spare.
        ended = self.run_chat_then_another_site({"TAMBLIN_CHAT_AHEAD": "off"})
        kept = self.run_chat_then_another_site({"TAMBLIN_CHAT_AHEAD": "off", "TAMBLIN_SPARE_PROCESS": "keep"})
        # The chat loaded behind the launcher: no view swaps processes, so the
        # engine starts no spare to keep.
        ahead = self.run_chat_then_another_site({"TAMBLIN_SPARE_PROCESS": "keep"})
        print(f"\nweb processes after the chat: {ended[1]} ({kept[1]} with the spare kept, "
              f"{ahead[1]} with the chat loaded ahead); after another site: {ended[2]} ({kept[2]}, {ahead[2]})")
        self.assertEqual(ended[0], "ended")
        self.assertEqual(kept[0], "kept")
        # The chat alone, where the engine left it a spare beside it.
        self.assertEqual(ended[1], 1)
        self.assertEqual(kept[1], 2)
        self.assertEqual(ahead[1], 1)
        # After another site, one process fewer than with the spare kept.
        self.assertEqual(ended[2], kept[2] - 1)


# A service page that sends the window to another site from its load
# handler, as an auto-submitted sign-in form or a redirect on load does.
HOP = pages.chat_page(body_extra="""<script>
addEventListener("load", function () { location.href = new URLSearchParams(location.search).get("to"); });
</script>""")
LANDING = pages.chat_page()
ROUNDS = 3
# Each round lands on a site of its own, so each needs a new process.
SITES = [f"site{n}.test" for n in range(ROUNDS)]
STALL_SECONDS = 1.6  # longer than the spare's one-second grace


class BusyMachine:
    """A bounded CPU load: one busy process per core and one more, at the
    shell's own priority, until stopped."""

    def __init__(self):
        count = (os.cpu_count() or 2) + 1
        self.processes = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]

    def stop(self):
        for process in self.processes:
            process.kill()
            process.wait()


class StalledShell:
    """Stops the shell's UI process for longer than the spare's grace as soon
    as it has started a new process (the sandbox launcher that becomes the
    web process): a shell held up by a busy machine just then."""

    def __init__(self, shell, standin, started):
        self.shell = shell
        self.stalls = 0
        self._done = threading.Event()
        self._known = {pid for pid, _ in descendants(shell.pid)}
        self._thread = threading.Thread(target=self._run, args=(standin, started), daemon=True)
        self._thread.start()

    def _run(self, standin, started):
        if standin.wait_for_request(lambda r: r.path == "/hop" and r.time >= started, 30) is None:
            return
        while not self._done.is_set():
            if {pid for pid, _ in descendants(self.shell.pid)} - self._known:
                os.kill(self.shell.pid, signal.SIGSTOP)
                try:
                    time.sleep(STALL_SECONDS)
                finally:
                    os.kill(self.shell.pid, signal.SIGCONT)
                self.stalls += 1
                return
            time.sleep(0.001)

    def stop(self):
        self._done.set()
        self._thread.join()


class NavigationFromLoadHandlerTest(SandboxTestCase):
    """The process of a page that moves to another site from its load handler
    may start in the turn in which the first page's load is reported
    finished. It is the new page's, not the engine's spare: it must never be
    ended."""

    def hop_rounds(self, load):
        standin = self.start_standin(ProbeAnswer())
        standin.extra_pages = {"/hop": HOP, "/landing": LANDING}
        for site in SITES:
            self.add_hosts_entry(f"127.0.0.1 {site}")
        env = {k: v for k, v in os.environ.items() if k != "TAMBLIN_SPARE_PROCESS"}
        shell = self.start_shell(env=env)
        chat = standin.wait_for_chat_load(timeout=40)
        self.assertIsNotNone(chat, "the chat page did not load\n" + shell.log())
        page = chat
        for site in SITES:
            with self.subTest(site=site):
                landing = f"https://{site}/landing"
                started = time.time()
                busy = load(shell, standin, started)
                standin.run_script(page["doc"], f"location.href = 'https://{self.domain}/hop?to={landing}';",
                                   wait=False)
                try:
                    landed = standin.wait_for_report(
                        lambda r: r.get("label") == "load" and r["href"] == landing and r["receivedAt"] >= started,
                        30)
                finally:
                    busy.stop()
                self.assertIsNotNone(landed, "the page after the hop never arrived\n" + shell.log())
                self.assertTrue(shell.running(), shell.log())
                # Back to the service for the next round.
                page = self.navigate(standin, landed, f"https://{self.domain}/chat", timeout=40)

    def test_arrives_on_a_busy_machine(self):
        self.hop_rounds(lambda *_: BusyMachine())

    def test_arrives_when_the_shell_stalls_as_the_process_starts(self):
        stalls = []
        self.hop_rounds(lambda *args: stalls.append(StalledShell(*args)) or stalls[-1])
        self.assertTrue(all(stall.stalls for stall in stalls), [stall.stalls for stall in stalls])


if __name__ == "__main__":
    unittest.main()
