"""Starting and stopping the programs under test."""

import os
import signal
import subprocess


class Program:
    """A program under test in its own process group, with its error output
    kept in a file so a failing test can show it."""

    def __init__(self, argv, log_path, env=None, stdin=None, stdout=None, **popen_options):
        self.argv = [str(a) for a in argv]
        self.log_path = str(log_path)
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            self.argv, stdin=stdin, stdout=stdout, stderr=self._log,
            env=env, start_new_session=True, **popen_options)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def stop(self, timeout=5):
        """Asks the whole process group to end, then insists. Returns the exit status."""
        if self.running():
            self._signal_group(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self._signal_group(signal.SIGKILL)
                self.process.wait(timeout)
        # Helpers the program started (web engine processes) share its group.
        self._signal_group(signal.SIGKILL)
        self._log.close()
        return self.process.returncode

    def helpers_running(self):
        """Whether any process of the program's group (the web engine's
        helpers, say) is still there."""
        try:
            os.killpg(self.process.pid, 0)
        except (ProcessLookupError, PermissionError):
            return False
        return True

    def log(self):
        try:
            with open(self.log_path, "rb") as file:
                return file.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def _signal_group(self, sig):
        try:
            os.killpg(self.process.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass


def descendants(pid):
    """The process ids and names of every process below pid, read from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as file:
                stat = file.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The name sits in parentheses and may hold spaces; the parent follows.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry), name))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child[0])
    return found


def web_processes(pid):
    """The engine's web processes below pid (their names are cut to 15 bytes)."""
    return [p for p, name in descendants(pid) if name.startswith("WebKitWebProces")]
