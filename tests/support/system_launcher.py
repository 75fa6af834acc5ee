"""A stand-in for the system's URL launcher (xdg-open) that only writes down
the addresses it is given, one per line, so tests can see what the shell
handed to the system."""

import os
import pathlib
import tempfile

from .waiting import holds_for, wait_until


class RecordingLauncher:
    def __init__(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="launcher-"))
        self.log = folder / "opened.txt"
        program = folder / "xdg-open"
        program.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.log}"\n')
        program.chmod(0o755)
        self.folder = folder

    def environment(self):
        """The environment for a shell that must use this launcher."""
        return dict(os.environ, PATH=f"{self.folder}:{os.environ['PATH']}")

    def opened(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def wait_for(self, count, timeout=5):
        """The addresses opened so far, once there are at least count of them."""
        wait_until(lambda: len(self.opened()) >= count, timeout)
        return self.opened()

    def stays_at(self, count, duration=1.0):
        """True when exactly count addresses have been opened for the whole duration."""
        return holds_for(lambda: len(self.opened()) == count, duration)
