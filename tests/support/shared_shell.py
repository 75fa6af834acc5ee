"""One stand-in and one shell for all tests of a class: starting the shell and
reaching the chat page takes seconds, while the tests of a page feature only
need a chat page in a known state. A test that changes the page for good
loads it again (reload_chat)."""

import os
import time

from .app_folder import installed_copy
from .harness import SandboxTestCase, artifacts_dir
from .processes import Program
from .standin import StandIn
from .system_launcher import RecordingLauncher


class SharedShellTestCase(SandboxTestCase):
    chat_options = {}  # keyword arguments of the stand-in's chat page
    in_app_folder = False  # run a copy installed in an app folder (it then updates itself)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        binary = os.environ.get("TAMBLIN_BIN")
        if not binary or not os.access(binary, os.X_OK):
            raise cls.failureException(f"TAMBLIN_BIN does not name a built program ({binary!r})")
        cls.launcher = RecordingLauncher()
        cls.standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                              domain=cls.domain)
        cls.standin.chat_options = dict(cls.chat_options)
        cls.standin.start()
        cls.addClassCleanup(cls.standin.stop)
        if cls.in_app_folder:
            binary, remove = installed_copy(binary)
            cls.addClassCleanup(remove)
        log = artifacts_dir() / f"{cls.__module__}.{cls.__name__}.shell.log"
        cls.shell = Program([binary], log, env=cls.launcher.environment())
        cls.addClassCleanup(cls.shell.stop)
        cls.chat = cls._wait_for_chat(0)

    @classmethod
    def _wait_for_chat(cls, after):
        report = cls.standin.wait_for_chat_load(after, 30)
        if report is None:
            raise cls.failureException("the chat page did not load\n" + cls.shell.log())
        return report

    def run_in_chat(self, source, timeout=10):
        return self.standin.run_script(type(self).chat["doc"], source, timeout)

    def chat_loaded_after(self, started):
        """The next chat page loaded since started (a time.time()); it becomes
        the page the class's tests use."""
        type(self).chat = self._wait_for_chat(started)
        return type(self).chat

    def reload_chat(self):
        started = time.time()
        self.standin.run_script(type(self).chat["doc"], "location.reload();", wait=False)
        return self.chat_loaded_after(started)

    def assertOpenedExactly(self, expected, before=0):
        """After the first before addresses, the launcher got exactly these (in
        any order), and no more within a second."""
        self.launcher.wait_for(before + len(expected))
        self.assertTrue(self.launcher.stays_at(before + len(expected), 1.0),
                        f"opened: {self.launcher.opened()[before:]}")
        self.assertEqual(sorted(self.launcher.opened()[before:]), sorted(expected))
