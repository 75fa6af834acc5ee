"""A bounded CPU load beside a bench: N processes that each keep one core
busy from start() to stop(), at the same priority as the programs measured,
so a bench can show how they fare on a loaded machine."""

import os
import signal
import subprocess
import sys
import time

from bench.common.processes import cpu_ms

# A loop that never sleeps and touches no memory to speak of.
_SPIN = "while True:\n    pass\n"


class BusyCores:
    def __init__(self, count):
        self.count = count
        self._workers = []
        self._cpu_at_start = []

    def start(self):
        for _ in range(self.count):
            worker = subprocess.Popen([sys.executable, "-c", _SPIN], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._workers.append(worker)
        self._cpu_at_start = [cpu_ms(w.pid) or 0 for w in self._workers]
        self._started = time.monotonic()
        return self

    def pids(self):
        return [w.pid for w in self._workers]

    def share(self):
        """The share of a core each worker has had since start(), on average."""
        if not self._workers:
            return 0.0
        return self.cpu_ms() / 1000 / max(1e-9, time.monotonic() - self._started) / len(self._workers)

    def cpu_ms(self):
        """CPU time the workers have had since start(), summed."""
        return sum((cpu_ms(w.pid) or 0) - before for w, before in zip(self._workers, self._cpu_at_start))

    def stop(self):
        for worker in self._workers:
            try:
                os.kill(worker.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            worker.wait()
        self._workers = []

    def describe(self):
        """The line a bench prints under its table when it ran loaded."""
        return f"  The {self.count} busy processes had {self.share():.0%} of a core each on average."

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def add_load_option(parser):
    parser.add_argument("--load", type=int, default=0, metavar="N",
                        help="keep N processes busy (one core each) beside the programs, from the "
                             "warm-up to the last measurement: the figures on a loaded machine")
