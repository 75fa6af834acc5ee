#!/usr/bin/env python3
"""Start-up benchmark: the tamblin shell beside WebKitGTK's MiniBrowser.

Runs inside tests/support/sandbox.sh (see run.sh), where the service domain
resolves to the local stand-in on 127.0.0.1:443. Prints, in one run:

  1. binary sizes (stripped copies) and how many shared libraries each links;
  2. resident memory with the launcher page shown and idle, 5 s after exec:
     the UI process, and the sum over its web-engine processes (its whole
     process tree), as RSS and PSS;
  3. exec -> the launcher's probe request reaching the stand-in, and
     probe -> the /chat request.

MiniBrowser opens the same configured launcher page from a file:// URL; its
script asks the same absolute https address, so both probes reach the same
stand-in. Runs alternate between the two programs; figures are medians.
"""

import argparse
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))

from tests.support.processes import Program  # noqa: E402
from tests.support.standin import ProbeAnswer, StandIn  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser"
PROBE_PATH = "/assets/tamblin-star-v8-48.png"
SETTLE_S = 5.0      # memory is read this long after exec (--settle)
WAIT_S = 30.0       # give up on a request after this long


# Processes

def process_table():
    """{pid: (ppid, state)} for every process this namespace can see."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                rest = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        table[int(entry)] = (int(rest[1]), rest[0])
    return table


def descendants(pid):
    table = process_table()
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        children = [p for p, (pp, _) in table.items() if pp == parent]
        found += children
        frontier += children
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            argv0 = file.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return "?"
    return os.path.basename(argv0) or "?"


def memory_kib(pid):
    """(Rss, Pss) in KiB from smaps_rollup, or None once the process is gone."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as file:
            for line in file:
                key, _, rest = line.partition(":")
                if key in ("Rss", "Pss"):
                    values[key] = int(rest.split()[0])
    except OSError:
        return None
    if "Rss" not in values:
        return None  # zombies and kernel threads have no mappings
    return values["Rss"], values["Pss"]


def alive_outside(baseline):
    """Processes started since the baseline was taken, zombies excluded."""
    return [pid for pid, (_, state) in process_table().items()
            if pid not in baseline and pid != os.getpid() and state != "Z"]


# One launch

class Launch:
    def __init__(self, label, argv):
        self.label = label
        self.argv = argv


def run_once(launch, standin, baseline, logs, want_chat, settle=SETTLE_S):
    """Starts the program, waits for its requests and the settle time, reads
    the memory of its process tree, then ends everything it started."""
    standin.clear()
    started = time.time()
    program = Program(launch.argv, logs / f"{launch.label}.log",
                      env=dict(os.environ), stdout=subprocess.DEVNULL)
    try:
        probe = standin.wait_for_request(lambda r: r.path == PROBE_PATH, WAIT_S)
        chat = None
        if probe and want_chat:
            chat = standin.wait_for_request(lambda r: r.path == "/chat", WAIT_S)
        time.sleep(max(0.0, started + settle - time.time()))
        if not program.running():
            raise RuntimeError(f"{launch.label} exited early:\n{program.log()[-2000:]}")
        ui = memory_kib(program.pid)
        engine = {}
        for pid in descendants(program.pid):
            mem = memory_kib(pid)
            if mem:
                engine.setdefault(process_name(pid), []).append(mem)
    finally:
        program.stop()
        end_leftovers(baseline)
    if probe is None:
        raise RuntimeError(f"{launch.label}: no probe request within {WAIT_S:.0f} s")
    if want_chat and chat is None:
        raise RuntimeError(f"{launch.label}: no /chat request within {WAIT_S:.0f} s")
    return {
        "probe_ms": (probe.time - started) * 1000,
        "chat_ms": (chat.time - probe.time) * 1000 if chat else None,
        "ui": ui,
        "engine": engine,
    }


def end_leftovers(baseline):
    """Kills, by id, anything a launch left behind (web-engine helpers that
    left the process group), and waits until it is gone."""
    deadline = time.monotonic() + 5
    while True:
        left = alive_outside(baseline)
        if not left:
            return
        if time.monotonic() > deadline:
            raise RuntimeError(f"processes outlived the run: {left}")
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.05)


# Figures

def mib(kib):
    return kib / 1024


def median(values):
    return statistics.median(values) if values else float("nan")


def ratio(a, b):
    return f"{a / b:.2f}x" if b else "-"


def row(name, a, b, unit, fmt="{:.1f}"):
    print(f"  {name:<34} {fmt.format(a) + unit:>14} {fmt.format(b) + unit:>14} {ratio(a, b):>8}")


def header(title, a, b):
    print()
    print(title)
    print(f"  {'':<34} {a:>14} {b:>14} {'ratio':>8}")


def library_counts(path):
    ldd = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    closure = [l for l in ldd.splitlines() if l.strip() and "linux-vdso" not in l]
    dyn = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    needed = [l for l in dyn.splitlines() if "(NEEDED)" in l]
    return len(needed), len(closure)


def stripped_size(path, workdir):
    copy = workdir / (pathlib.Path(path).name + ".stripped")
    subprocess.run(["strip", "-o", str(copy), path], check=True)
    return copy.stat().st_size


def print_sizes(shell, peer, workdir):
    header("Binary (both dynamically linked)", "tamblin", "MiniBrowser")
    row("file size (KiB)", os.path.getsize(shell) / 1024, os.path.getsize(peer) / 1024, "")
    row("stripped copy (KiB)", stripped_size(shell, workdir) / 1024,
        stripped_size(peer, workdir) / 1024, "")
    (a_needed, a_all), (b_needed, b_all) = library_counts(shell), library_counts(peer)
    row("shared libraries, direct (NEEDED)", a_needed, b_needed, "", "{:.0f}")
    row("shared libraries, all (ldd)", a_all, b_all, "", "{:.0f}")


def memory_summary(result):
    engine = result["engine"]
    def total(names=None, index=1):
        return sum(m[index] for name, mems in engine.items()
                   if names is None or name in names for m in mems)
    known = ("WebKitWebProcess", "WebKitNetworkProcess")
    return {
        "ui_rss": result["ui"][0], "ui_pss": result["ui"][1],
        "eng_rss": total(index=0), "eng_pss": total(),
        "web_pss": total(("WebKitWebProcess",)),
        "web_n": len(engine.get("WebKitWebProcess", [])),
        "net_pss": total(("WebKitNetworkProcess",)),
        "other_pss": total() - total(known),
        "other_n": sum(len(m) for n, m in engine.items() if n not in known),
        "tree_pss": result["ui"][1] + total(),
        "processes": 1 + sum(len(m) for m in engine.values()),
    }


def print_memory(title, results_a, results_b, runs):
    a = [memory_summary(r) for r in results_a]
    b = [memory_summary(r) for r in results_b]
    def med(rows, key):
        return median([r[key] for r in rows])
    header(f"{title} (medians of {runs}, MiB)", "tamblin", "MiniBrowser")
    for key, name in (("ui_rss", "UI process RSS"), ("ui_pss", "UI process PSS"),
                      ("eng_rss", "engine processes RSS (sum)"),
                      ("eng_pss", "engine processes PSS (sum)"),
                      ("web_pss", "  web processes PSS"),
                      ("net_pss", "  network process PSS"),
                      ("other_pss", "  others PSS (bwrap, proxy...)"),
                      ("tree_pss", "whole tree PSS")):
        row(name, mib(med(a, key)), mib(med(b, key)), "")
    row("processes in the tree", med(a, "processes"), med(b, "processes"), "", "{:.0f}")
    row("  of them web processes", med(a, "web_n"), med(b, "web_n"), "", "{:.0f}")
    names = lambda rows: sorted({n for r in rows for n in r["engine"]})
    print(f"  engine processes seen: tamblin {', '.join(names(results_a))}; "
          f"MiniBrowser {', '.join(names(results_b))}")


def print_times(results_a, results_b, runs):
    header(f"Start-up, launcher page (medians of {runs}, ms)", "tamblin", "MiniBrowser")
    for key, name in (("probe_ms", "exec -> probe request"), ("chat_ms", "probe -> /chat request")):
        a = [r[key] for r in results_a]
        b = [r[key] for r in results_b]
        row(name, median(a), median(b), "", "{:.0f}")
        if key == "chat_ms":
            print("    (includes the launcher's 850 ms minimum display time)")
        print(f"    {'runs':<32} tamblin {' '.join(f'{v:.0f}' for v in a)}")
        print(f"    {'':<32} MiniBrowser {' '.join(f'{v:.0f}' for v in b)}")


# Main

def alternate(launches, runs, one):
    """Runs every launch `runs` times, swapping the order each round."""
    results = {launch.label: [] for launch in launches}
    for i in range(runs):
        for launch in (launches if i % 2 == 0 else launches[::-1]):
            results[launch.label].append(one(launch))
            time.sleep(0.5)
    return [results[launch.label] for launch in launches]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build directory holding shell/tamblin")
    parser.add_argument("--peer", default=MINIBROWSER)
    parser.add_argument("--time-runs", type=int, default=7)
    parser.add_argument("--memory-runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=SETTLE_S,
                        help="seconds from exec to reading memory")
    parser.add_argument("--peer-arg", action="append", default=[],
                        help="extra MiniBrowser option, for experiments (repeatable)")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    shell = build / "shell" / "tamblin"
    page = build / "config" / "page" / "index.html"
    for path in (shell, page, pathlib.Path(args.peer)):
        if not path.exists():
            sys.exit(f"startup bench: missing {path}")
    for variable in ("TAMBLIN_TEST_CERT", "TAMBLIN_TEST_KEY", "TAMBLIN_TEST_DOMAIN", "DISPLAY"):
        if not os.environ.get(variable):
            sys.exit("startup bench: run through bench/startup/run.sh (it sets up the sandbox)")

    workdir = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-startup-bench."))
    baseline = set(process_table())
    launches = [Launch("tamblin", [str(shell)]),
                Launch("MiniBrowser", [args.peer, *args.peer_arg, page.as_uri()])]

    print(f"tamblin:     {shell}")
    print(f"MiniBrowser: {' '.join(launches[1].argv)}")
    print(f"display {os.environ['DISPLAY']}, service https://{os.environ['TAMBLIN_TEST_DOMAIN']} "
          f"(local stand-in), GSK_RENDERER={os.environ.get('GSK_RENDERER', '(default)')}")
    print("load average %.2f %.2f %.2f (figures are noisy on a busy machine)" % os.getloadavg())
    print_sizes(str(shell), args.peer, workdir)

    standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                      domain=os.environ["TAMBLIN_TEST_DOMAIN"])
    standin.start()
    try:
        # One unmeasured launch each warms the page cache.
        for launch in launches:
            run_once(launch, standin, baseline, workdir, want_chat=True)

        # Memory: the probe answer is not an image, so the launcher stays,
        # showing its offline state with nothing animating: open and idle.
        standin.probe = ProbeAnswer(kind="html")
        idle = alternate(launches, args.memory_runs,
                         lambda l: run_once(l, standin, baseline, workdir, False, args.settle))

        # Start-up: the normal path, probe answered, then on to /chat.
        standin.probe = ProbeAnswer()
        timed = alternate(launches, args.time_runs,
                          lambda l: run_once(l, standin, baseline, workdir, True, args.settle))
    finally:
        standin.stop()
        end_leftovers(baseline)

    print_memory(f"Memory, launcher page shown and idle, {args.settle:g} s after exec",
                 *idle, args.memory_runs)
    print_times(*timed, args.time_runs)
    print_memory(f"Memory after the move to /chat, {args.settle:g} s after exec",
                 *timed, args.time_runs)
    left = alive_outside(baseline)
    print("\nload average %.2f %.2f %.2f" % os.getloadavg())
    print(f"processes left behind: {left if left else 'none'}")
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
