#!/usr/bin/env python3
"""Start-up benchmark: the tamblin shell beside three peers on the same flow.

Runs inside tests/support/sandbox.sh (see run.sh), where the service domain
resolves to the local stand-in on 127.0.0.1:443. The peers open the same
configured launcher page from a file:// address; its script probes the same
absolute https address and then moves to the stand-in's /chat page, so all
four programs go through the same launcher -> chat flow:

  - tamblin (the build under test);
  - WebKitGTK 6.0's MiniBrowser (GTK 4, the engine tamblin uses);
  - WebKitGTK 4.1's MiniBrowser (GTK 3, the same engine version);
  - Chromium in app mode (--app=URL), no toolbar, like a shell window.

Rounds alternate the order. Per program it prints medians of:
  exec -> probe request, probe -> the chat document running its scripts,
  exec -> the chat page visibly painted on screen (its colour seen in the
  screen's pixels), whole-tree PSS 10 s after it became visible and after a
  longer idle, the UI process's PSS, the processes in the tree; and the
  ratios to the leanest and to the fastest peer.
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
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from tests.support.screen_watch import ScreenWatch  # noqa: E402
from tests.support.processes import Program  # noqa: E402
from tests.support.standin import StandIn  # noqa: E402

MINIBROWSER_6 = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser"
MINIBROWSER_41 = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHROMIUM = "/usr/bin/chromium"
PROBE_PATH = "/assets/tamblin-star-v8-48.png"
WAIT_S = 30.0       # give up on a request or the screen after this long
# The chat page's background in these runs: a colour nothing else on the
# screen has, so its first pixels on screen mark the page as painted.
CHAT_RGB = (0x17, 0x72, 0x45)
CHAT_STYLE = "<style>html, body { background: #177245 !important; }</style>"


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
    """The program's name; Chromium's helpers by their --type (they rewrite
    their command line into one string, so it is read as words)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            words = file.read().replace(b"\0", b" ").decode(errors="replace").split()
    except OSError:
        return "?"
    if not words:
        return "?"
    name = os.path.basename(words[0])
    for word in words[1:]:
        if word.startswith("--type="):
            return f"{name} {word[len('--type='):]}"
    return name


def memory_kib(pid):
    """(Pss, Uss) in KiB from smaps_rollup, or None once the process is gone.
    PSS shares each page among every process on the machine that maps it, so
    it moves when other programs load the same libraries; USS (private pages
    only) does not, and shows what ending the process would give back."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as file:
            for line in file:
                key, _, rest = line.partition(":")
                if key in ("Pss", "Private_Clean", "Private_Dirty"):
                    values[key] = int(rest.split()[0])
    except OSError:
        return None
    if "Pss" not in values:
        return None  # zombies and kernel threads have no mappings
    return values["Pss"], values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)


def cpu_ms(pid):
    """CPU time (user and system) the process has used so far, in ms, or None."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            fields = file.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def tree_memory(pid):
    """{"ui": PSS KiB, "by_name": {name: [PSS KiB, ...]}, "tree": PSS KiB,
    "tree_uss": KiB, "count": n}."""
    ui, ui_uss = memory_kib(pid) or (0, 0)
    by_name = {}
    uss = ui_uss
    for child in descendants(pid):
        value = memory_kib(child)
        if value is not None:
            by_name.setdefault(process_name(child), []).append(value[0])
            uss += value[1]
    total = ui + sum(sum(v) for v in by_name.values())
    count = 1 + sum(len(v) for v in by_name.values())
    return {"ui": ui, "by_name": by_name, "tree": total, "tree_uss": uss, "count": count}


def alive_outside(baseline):
    """Processes started since the baseline was taken, zombies excluded."""
    return [pid for pid, (_, state) in process_table().items()
            if pid not in baseline and pid != os.getpid() and state != "Z"]


def end_leftovers(baseline):
    """Kills, by id, anything a launch left behind (helpers that left the
    process group), and waits until it is gone."""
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


# One launch

class Launch:
    def __init__(self, label, argv, env=None, prepare=None):
        self.label = label
        self.argv = argv
        self.env = env or {}
        self.prepare = prepare  # called before each launch (fresh profile folders)


def run_once(launch, standin, watch, baseline, logs, settle, idle):
    """Starts the program, times its requests and the chat page on screen,
    reads the tree's memory at visible + settle and at visible + idle, then
    ends everything it started."""
    standin.clear()
    if launch.prepare:
        launch.prepare()
    env = dict(os.environ)
    env.update(launch.env)
    watch.start()
    started = time.time()
    program = Program(launch.argv, logs / f"{launch.label.replace(' ', '-')}.log",
                      env=env, stdout=subprocess.DEVNULL)
    try:
        probe = standin.wait_for_request(lambda r: r.path == PROBE_PATH, WAIT_S)
        if probe is None:
            raise RuntimeError(f"{launch.label}: no probe request within {WAIT_S:.0f} s\n"
                               + program.log()[-2000:])
        cpu_at_probe = cpu_ms(program.pid)
        asked = standin.wait_for_request(lambda r: r.path == "/chat", WAIT_S)
        cpu_at_ask = cpu_ms(program.pid)
        ran = standin.wait_for_report(
            lambda r: r.get("page") == "chat" and r.get("label") == "domcontentloaded", WAIT_S)
        if ran is None:
            raise RuntimeError(f"{launch.label}: the chat page did not run within {WAIT_S:.0f} s")
        visible = watch.wait(WAIT_S)
        if visible is None:
            raise RuntimeError(f"{launch.label}: the chat page never showed on screen")
        time.sleep(max(0.0, visible + settle - time.time()))
        if not program.running():
            raise RuntimeError(f"{launch.label} exited early:\n{program.log()[-2000:]}")
        settled = tree_memory(program.pid)
        idled = None
        if idle > settle:
            time.sleep(max(0.0, visible + idle - time.time()))
            idled = tree_memory(program.pid)
    finally:
        watch.stop()
        program.stop()
        end_leftovers(baseline)
    return {
        "probe_ms": (probe.time - started) * 1000,
        "asked_ms": (asked.time - probe.time) * 1000 if asked else None,
        # The UI process's CPU while the launcher shows, read as the requests
        # arrive (a few ms late): what it leaves to the web processes.
        "ui_cpu_ms": (cpu_at_ask - cpu_at_probe) if asked and None not in (cpu_at_probe, cpu_at_ask) else None,
        "ran_ms": (ran["receivedAt"] - probe.time) * 1000,
        "visible_ms": (visible - started) * 1000,
        "settled": settled,
        "idled": idled,
    }


def alternate(launches, rounds, one):
    """Runs every launch once per round, turning the order each round so
    that every program takes every place in turn."""
    results = {launch.label: [] for launch in launches}
    for i in range(rounds):
        shift = i % len(launches)
        order = launches[shift:] + launches[:shift]
        if i % 2:
            order = order[::-1]
        print(f"  round {i + 1}/{rounds}: {', '.join(l.label for l in order)}", flush=True)
        for launch in order:
            results[launch.label].append(one(launch))
            time.sleep(0.5)
    return results


# Figures

def mib(kib):
    return kib / 1024


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, pattern="{:.0f}"):
    return "-" if value is None else pattern.format(value)


def summary(runs):
    def memory(key, part):
        return median([mib(r[key][part]) if r[key] else None for r in runs])
    return {
        "probe_ms": median([r["probe_ms"] for r in runs]),
        "asked_ms": median([r["asked_ms"] for r in runs]),
        "ui_cpu_ms": median([r["ui_cpu_ms"] for r in runs]),
        "ran_ms": median([r["ran_ms"] for r in runs]),
        "visible_ms": median([r["visible_ms"] for r in runs]),
        "tree": memory("settled", "tree"),
        "tree_uss": memory("settled", "tree_uss"),
        "tree_idle": memory("idled", "tree"),
        "ui": memory("settled", "ui"),
        "count": median([r["settled"]["count"] for r in runs]),
    }


def per_process(runs, key):
    """{name: (median count, median PSS MiB of each)} over the runs."""
    names = sorted({n for r in runs if r[key] for n in r[key]["by_name"]})
    out = {}
    for name in names:
        counts = [len(r[key]["by_name"].get(name, [])) for r in runs if r[key]]
        values = [mib(v) for r in runs if r[key] for v in r[key]["by_name"].get(name, [])]
        out[name] = (median(counts), median(values), median([mib(sum(r[key]["by_name"].get(name, [])))
                                                            for r in runs if r[key]]))
    return out


def print_table(labels, sums, settle, idle, rounds):
    print()
    print(f"Launcher -> chat, medians of {rounds} rounds (times in ms, memory PSS in MiB)")
    columns = ["exec>probe", "probe>ask", "UI CPU", "probe>runs", "exec>visible",
               f"tree+{settle:g}s", f"tree+{idle:g}s" if idle > settle else "tree idle", f"USS+{settle:g}s",
               "UI", "processes"]
    keys = ["probe_ms", "asked_ms", "ui_cpu_ms", "ran_ms", "visible_ms", "tree", "tree_idle", "tree_uss", "ui", "count"]
    print(f"  {'':<18}" + "".join(f"{c:>13}" for c in columns))
    for label in labels:
        s = sums[label]
        print(f"  {label:<18}" + "".join(f"{fmt(s[k]):>13}" for k in keys))
    print("  exec>probe: exec to the launcher's probe request; probe>ask: to the /chat request;")
    print("  UI CPU: CPU time the UI process used between those two requests;")
    print("  probe>runs: to the chat document's DOMContentLoaded (both include the launcher's 850 ms")
    print("  minimum display time, counted from just before the probe); exec>visible: to the chat")
    print(f"  page's first pixels on screen; tree+: the whole process tree {settle:g} s (and {idle:g} s)")
    print("  after that; USS: the tree's private memory (what ending it would give back; unlike")
    print("  PSS it does not move with other programs on the machine); UI: PSS of the process")
    print("  started; processes: in the tree.")


def print_ratios(labels, sums, subject):
    peers = [l for l in labels if not l.startswith("tamblin")]
    if not peers:
        return
    def best(key):
        values = [(sums[p][key], p) for p in peers if sums[p][key] is not None]
        return min(values) if values else (None, None)
    print()
    print(f"Ratios of {subject} to the best peer (below 1 is better than every peer)")
    for key, name in (("visible_ms", "exec -> chat visible, to the fastest"),
                      ("tree", "tree PSS after settling, to the leanest"),
                      ("tree_idle", "tree PSS after the idle, to the leanest"),
                      ("tree_uss", "tree USS after settling, to the leanest"),
                      ("ui", "UI process PSS, to the leanest")):
        value, peer = best(key)
        mine = sums[subject][key]
        if value and mine is not None:
            print(f"  {name:<42} {mine / value:5.2f}x  ({fmt(mine)} vs {peer} {fmt(value)})")


def print_processes(labels, results, key, title):
    print()
    print(title)
    for label in labels:
        rows = per_process(results[label], key)
        ui = median([mib(r[key]["ui"]) for r in results[label] if r[key]])
        parts = [f"UI {fmt(ui)}"] + [
            f"{name} {fmt(n)}x{fmt(each)}" if n and n > 1 else f"{name} {fmt(each)}"
            for name, (n, each, _) in rows.items()]
        print(f"  {label:<22} {', '.join(parts)}")


def print_runs(labels, results):
    print()
    print("Each run (exec -> chat visible, ms / tree PSS after settling, MiB)")
    for label in labels:
        runs = results[label]
        print(f"  {label:<22} " + "  ".join(
            f"{r['visible_ms']:.0f}/{mib(r['settled']['tree']):.0f}" for r in runs))


# Peers

def chromium_launch(page, workdir, ca):
    """Chromium in app mode with a fresh profile each run; it trusts the
    sandbox's CA only through the user's NSS database, so HOME is private."""
    home = workdir / "chromium-home"
    profile = workdir / "chromium-profile"

    def prepare():
        shutil.rmtree(profile, ignore_errors=True)
        if (home / ".pki").exists():
            return
        nssdb = home / ".pki" / "nssdb"
        nssdb.mkdir(parents=True)
        subprocess.run(["certutil", "-d", f"sql:{nssdb}", "-N", "--empty-password"], check=True)
        subprocess.run(["certutil", "-d", f"sql:{nssdb}", "-A", "-t", "C,,", "-n", "bench-ca",
                        "-i", ca], check=True)

    # As root Chromium runs only without its sandbox; the WebKit programs
    # keep theirs, which costs them processes and memory.
    argv = [CHROMIUM, "--no-sandbox", f"--user-data-dir={profile}", "--no-first-run",
            "--no-default-browser-check", "--password-store=basic", "--disable-component-update",
            f"--app={page.as_uri()}"]
    return Launch("Chromium --app", argv, env={"HOME": str(home)}, prepare=prepare)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build directory holding shell/tamblin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds from the chat page on screen to the first memory reading")
    parser.add_argument("--idle", type=float, default=60.0,
                        help="seconds from the chat page on screen to the second memory reading "
                             "(300 for the five-minute figure; 0 skips it)")
    parser.add_argument("--only", action="append", default=[],
                        help="run only the programs whose label starts with this (repeatable)")
    parser.add_argument("--shell-env", action="append", default=[], metavar="NAME=VALUE",
                        help="environment for tamblin only, for experiments (repeatable)")
    parser.add_argument("--shell-variant", action="append", default=[], metavar="'LABEL NAME=VALUE...'",
                        help="one more tamblin launch, labelled 'tamblin LABEL', with this environment "
                             "added: levers measured in the same rounds (repeatable)")
    args = parser.parse_args()

    build = pathlib.Path(args.build).resolve()
    shell = build / "shell" / "tamblin"
    page = build / "page" / "index.html"
    for path in (shell, page):
        if not path.exists():
            sys.exit(f"startup bench: missing {path}")
    for variable in ("TAMBLIN_TEST_CERT", "TAMBLIN_TEST_KEY", "TAMBLIN_TEST_DOMAIN",
                     "TAMBLIN_TEST_CA", "DISPLAY"):
        if not os.environ.get(variable):
            sys.exit("startup bench: run through bench/startup/run.sh (it sets up the sandbox)")

    workdir = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-startup-bench."))
    shell_env = dict(item.split("=", 1) for item in args.shell_env)
    launches = [Launch("tamblin", [str(shell)], env=shell_env)]
    for variant in args.shell_variant:
        label, *settings = variant.split()
        launches.append(Launch(f"tamblin {label}", [str(shell)],
                               env={**shell_env, **dict(item.split("=", 1) for item in settings)}))
    for label, path in (("MiniBrowser 6.0", MINIBROWSER_6), ("MiniBrowser 4.1", MINIBROWSER_41)):
        if os.access(path, os.X_OK):
            launches.append(Launch(label, [path, page.as_uri()]))
        else:
            print(f"{label}: not installed ({path}); scripts/install-deps.sh installs it")
    if os.access(CHROMIUM, os.X_OK):
        launches.append(chromium_launch(page, workdir, os.environ["TAMBLIN_TEST_CA"]))
    else:
        print("Chromium: not installed; scripts/install-deps.sh installs it")
    if args.only:
        launches = [l for l in launches if any(l.label.startswith(o) for o in args.only)]
    labels = [l.label for l in launches]

    for launch in launches:
        extra = " ".join(f"{k}={v}" for k, v in launch.env.items() if k != "HOME")
        print(f"{launch.label + ':':<17} {(extra + ' ') if extra else ''}{' '.join(launch.argv)}")
    print(f"display {os.environ['DISPLAY']} (Xvfb: software GL), service "
          f"https://{os.environ['TAMBLIN_TEST_DOMAIN']} (local stand-in)")
    print("load average %.2f %.2f %.2f (figures move with the machine's load)" % os.getloadavg())

    standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                      domain=os.environ["TAMBLIN_TEST_DOMAIN"])
    standin.chat_options = {"head_extra": CHAT_STYLE}
    standin.start()
    watch = ScreenWatch(CHAT_RGB)
    baseline = set(process_table())
    try:
        # One unmeasured launch each warms the file cache.
        print("warming up", flush=True)
        for launch in launches:
            run_once(launch, standin, watch, baseline, workdir, 1.0, 0.0)
        results = alternate(launches, args.rounds,
                            lambda l: run_once(l, standin, watch, baseline, workdir, args.settle, args.idle))
    finally:
        standin.stop()
        watch.close()
        end_leftovers(baseline)

    sums = {label: summary(results[label]) for label in labels}
    print_table(labels, sums, args.settle, args.idle, args.rounds)
    for label in labels:
        if label.startswith("tamblin"):
            print_ratios(labels, sums, label)
    print_processes(labels, results, "settled", f"PSS by process, {args.settle:g} s after the chat "
                    "page showed (MiB, medians; NxM = N processes of M each)")
    if args.idle > args.settle:
        print_processes(labels, results, "idled", f"PSS by process, {args.idle:g} s after it showed")
    print_runs(labels, results)
    left = alive_outside(baseline)
    print("\nload average %.2f %.2f %.2f" % os.getloadavg())
    print(f"processes left behind: {left if left else 'none'}")
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
