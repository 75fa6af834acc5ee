"""What passes on a session bus, as dbus-monitor prints it: to check which
desktop service a message went to and what it answered."""

import re
import subprocess

from .waiting import wait_until


class BusMonitor:
    """Records every message on the bus at `address` from now on."""

    def __init__(self, address, log_path):
        self.log_path = str(log_path)
        self._log = open(self.log_path, "wb")
        self._process = subprocess.Popen(["dbus-monitor", "--address", address], stdout=self._log,
                                         stderr=subprocess.STDOUT)
        # It prints its own connection's first message once it listens.
        if not wait_until(lambda: "NameAcquired" in self.text() or "NameLost" in self.text(), 10):
            raise RuntimeError("dbus-monitor did not start:\n" + self.text())

    def text(self):
        with open(self.log_path, "rb") as file:
            return file.read().decode("utf-8", "replace")

    def messages(self):
        """Each message as (header line, [argument lines])."""
        found = []
        for line in self.text().splitlines():
            if re.match(r"^(method call|method return|signal|error) ", line):
                found.append((line, []))
            elif found:
                found[-1][1].append(line.strip())
        return found

    def calls(self, member):
        """The calls of `member` as (header, arguments, answer header or None)."""
        messages = self.messages()
        out = []
        for header, args in messages:
            if not header.startswith("method call") or f"member={member}" not in header:
                continue
            serial = re.search(r" serial=(\d+)", header).group(1)
            sender = re.search(r"sender=(\S+)", header).group(1)
            answer = next((h for h, _ in messages if re.match(r"^(method return|error) ", h)
                           and f"reply_serial={serial}" in h and f"destination={sender}" in h), None)
            out.append((header, args, answer))
        return out

    def signals(self, member):
        """The signals named member, as (header, arguments)."""
        return [(h, a) for h, a in self.messages() if h.startswith("signal ") and f"member={member}" in h]

    def stop(self):
        self._process.terminate()
        self._process.wait(5)
        self._log.close()
