"""Shared pieces of the display tests: the sandbox's settings, the stand-in
service on port 443, the shell and the page host as processes, artifacts."""

import json
import os
import pathlib
import re
import subprocess
import tempfile
import time
import unittest

from .app_folder import installed_copy
from .page_host import PageHost
from .processes import Program
from .standin import ProbeAnswer, StandIn
from .waiting import wait_until
from .x11 import find_window

PROBE_PATH = "/assets/tamblin-star-v8-48.png"


def artifacts_dir():
    """Where tests leave screenshots and logs for people to look at."""
    path = pathlib.Path(os.environ.get("TAMBLIN_TEST_ARTIFACTS")
                        or pathlib.Path(tempfile.gettempdir()) / "tamblin-test-artifacts")
    path.mkdir(parents=True, exist_ok=True)
    return path


def _safe_name(text):
    return re.sub(r"[^A-Za-z0-9_.-]+", "_", text)


class SandboxTestCase(unittest.TestCase):
    """A test that runs inside tests/support/sandbox.sh, where the service
    domain resolves to this machine and the sandbox's CA is trusted."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        missing = [name for name in ("TAMBLIN_TEST_DOMAIN", "TAMBLIN_TEST_CERT",
                                     "TAMBLIN_TEST_KEY", "DISPLAY") if not os.environ.get(name)]
        if missing:
            raise unittest.SkipTest("run through tests/support/sandbox.sh (missing "
                                    + ", ".join(missing) + ")")
        cls.domain = os.environ["TAMBLIN_TEST_DOMAIN"]
        cls.origin = "https://" + cls.domain

    # Where to put things

    def artifact(self, suffix):
        return artifacts_dir() / _safe_name(f"{self.id()}.{suffix}")

    # The service

    def start_standin(self, probe=None):
        """The stand-in on 127.0.0.1:443; stopped when the test ends."""
        standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                          domain=self.domain)
        standin.probe = probe or ProbeAnswer()
        standin.start()
        self.addCleanup(standin.stop)
        return standin

    def add_hosts_entry(self, line):
        """Adds a line to this sandbox's hosts file until the test ends."""
        hosts = pathlib.Path("/etc/hosts")
        original = hosts.read_text()
        hosts.write_text(original.rstrip("\n") + "\n" + line + "\n")
        self.addCleanup(hosts.write_text, original)

    # The programs

    def binary(self, variable):
        path = os.environ.get(variable)
        if not path or not os.access(path, os.X_OK):
            self.skipTest(f"{variable} does not name a built program ({path!r})")
        return path

    def start_shell(self, *args, env=None, in_app_folder=False):
        """The real tamblin binary (a copy of it installed in an app folder, if
        asked); stopped (and its log kept) when the test ends."""
        program = self.binary("TAMBLIN_BIN")
        if in_app_folder:
            program, remove = installed_copy(program)
            self.addCleanup(remove)
        shell = Program([program, *args], self.artifact("shell.log"), env=env)
        self.addCleanup(shell.stop)
        return shell

    def start_page_host(self, **options):
        """tamblin_page_host with one web view; see page_host.PageHost for options."""
        host = PageHost(self.binary("TAMBLIN_PAGE_HOST"), self.artifact("page-host.log"),
                        **options)
        self.addCleanup(host.close)
        return host

    # Assertions about the stand-in's log

    def probe_requests(self, standin):
        return standin.requests(PROBE_PATH)

    def assertProbeStamp(self, request, near_ms, slack_ms=10_000):
        """The probe carries desktop_probe = a time in ms near the given one."""
        stamp = request.value("desktop_probe")
        self.assertIsNotNone(stamp, f"probe without desktop_probe: {request.raw_query}")
        self.assertRegex(stamp, r"^\d{13}$")
        self.assertLess(abs(int(stamp) - near_ms), slack_ms)
        return int(stamp)

    def assertRestarted(self, first):
        """The shell ended with status 0 and a new instance opened its window
        in its place; returns the new process id (killed when the test ends)."""
        self.assertTrue(wait_until(lambda: not first.running(), 10), "the shell did not end\n" + first.log())
        self.assertEqual(first.process.returncode, 0)
        window = find_window(name="^Tamblin$", timeout=20)
        self.assertIsNotNone(window, "no new window appeared")
        pid = int(subprocess.run(["xdotool", "getwindowpid", window], capture_output=True, text=True).stdout)
        self.addCleanup(lambda: subprocess.run(["kill", "-9", str(pid)]))
        self.assertNotEqual(pid, first.pid)
        return pid

    def navigate(self, standin, report, address, timeout=15):
        """Sends the window from the page of report to address; returns the
        new document's "load" report."""
        started = time.time()
        standin.run_script(report["doc"], f"location.href = {json.dumps(address)};", wait=False)
        loaded = standin.wait_for_report(
            lambda r: r.get("label") == "load" and r.get("doc") != report["doc"]
            and r["receivedAt"] >= started, timeout)
        shell = getattr(self, "shell", None)
        self.assertIsNotNone(loaded, f"no page loaded from {address}\n" + (shell.log() if shell else ""))
        return loaded
