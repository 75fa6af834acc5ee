"""A stand-in for the system's URL launcher (xdg-open) that only writes down
the addresses it is given, one per line, and the environment it last got,
so tests can see what the shell handed to the system."""

import os
import pathlib
import tempfile

from .waiting import holds_for, wait_until


def environment_of(raw):
    """A NAME=VALUE list separated by NUL bytes (env -0, /proc/PID/environ)."""
    entries = (entry.decode(errors="replace") for entry in raw.split(b"\0") if entry)
    return dict(entry.partition("=")[::2] for entry in entries)


class RecordingLauncher:
    def __init__(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="launcher-"))
        self.log = folder / "opened.txt"
        self.environment_file = folder / "environment"
        program = folder / "xdg-open"
        program.write_text(f'#!/bin/sh\nenv -0 > "{self.environment_file}"\nprintf "%s\\n" "$*" >> "{self.log}"\n')
        program.chmod(0o755)
        self.folder = folder

    def environment(self):
        """The environment for a shell that must use this launcher."""
        return dict(os.environ, PATH=f"{self.folder}:{os.environ['PATH']}")

    def last_environment(self):
        """The environment the launcher was last started with."""
        return environment_of(self.environment_file.read_bytes())

    def opened(self):
        return self.log.read_text().splitlines() if self.log.exists() else []

    def wait_for(self, count, timeout=5):
        """The addresses opened so far, once there are at least count of them."""
        wait_until(lambda: len(self.opened()) >= count, timeout)
        return self.opened()

    def stays_at(self, count, duration=1.0):
        """True when exactly count addresses have been opened for the whole duration."""
        return holds_for(lambda: len(self.opened()) == count, duration)
