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
  ratios to the leanest and to the fastest peer. With --load N, N busy
  processes (one core each) run beside every launch.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from bench.common.busy_cores import BusyCores, add_load_option  # noqa: E402
from bench.common.figures import fmt, median, mib, print_ratios  # noqa: E402
from bench.common.processes import end_of_run, cpu_ms, end_leftovers, process_table, tree_memory  # noqa: E402
from bench.common.programs import (PROBE_PATH, all_launches, alternate, build_files,  # noqa: E402
                                   print_launches, require_sandbox)
from tests.support.screen_watch import ScreenWatch  # noqa: E402
from tests.support.processes import Program  # noqa: E402
from tests.support.standin import StandIn  # noqa: E402

WAIT_S = 30.0       # give up on a request or the screen after this long
# The chat page's background in these runs: a colour nothing else on the
# screen has, so its first pixels on screen mark the page as painted.
CHAT_RGB = (0x17, 0x72, 0x45)
CHAT_STYLE = "<style>html, body { background: #177245 !important; }</style>"


# One launch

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
    program = Program(launch.argv, logs / f"{launch.file_stem()}.log",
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


# Figures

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


def print_table(labels, sums, settle, idle, rounds, load):
    print()
    beside = f", {load} busy cores beside it" if load else ""
    print(f"Launcher -> chat, medians of {rounds} rounds{beside} (times in ms, memory PSS in MiB)")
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


# The figures read against the best peer, each with how it is printed.
RATIO_ROWS = (
    ("visible_ms", "exec -> chat visible, to the fastest", "{:.0f}"),
    ("tree", "tree PSS after settling, to the leanest", "{:.0f}"),
    ("tree_idle", "tree PSS after the idle, to the leanest", "{:.0f}"),
    ("tree_uss", "tree USS after settling, to the leanest", "{:.0f}"),
    ("ui", "UI process PSS, to the leanest", "{:.0f}"),
)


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
    add_load_option(parser)
    args = parser.parse_args()

    require_sandbox("startup")
    shell, page = build_files(args.build, "startup")
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-startup-bench."))
    launches = all_launches(shell, page, workdir, args.shell_env, args.shell_variant, args.only)
    labels = [l.label for l in launches]
    print_launches(launches)
    if args.load:
        print(f"with {args.load} busy processes beside it (one core each, started and ended by the bench)")

    standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                      domain=os.environ["TAMBLIN_TEST_DOMAIN"])
    standin.chat_options = {"head_extra": CHAT_STYLE}
    standin.start()
    watch = ScreenWatch(CHAT_RGB)
    load = BusyCores(args.load).start()
    baseline = set(process_table())
    try:
        # One unmeasured launch each warms the file cache.
        print("warming up", flush=True)
        for launch in launches:
            run_once(launch, standin, watch, baseline, workdir, 1.0, 0.0)
        results = alternate(launches, args.rounds,
                            lambda l: run_once(l, standin, watch, baseline, workdir, args.settle, args.idle))
        load_line = load.describe()
    finally:
        load.stop()
        standin.stop()
        watch.close()
        end_leftovers(baseline)

    sums = {label: summary(results[label]) for label in labels}
    print_table(labels, sums, args.settle, args.idle, args.rounds, args.load)
    if args.load:
        print(load_line)
    for label in labels:
        if label.startswith("tamblin"):
            print_ratios(labels, sums, label, RATIO_ROWS, width=42)
    print_processes(labels, results, "settled", f"PSS by process, {args.settle:g} s after the chat "
                    "page showed (MiB, medians; NxM = N processes of M each)")
    if args.idle > args.settle:
        print_processes(labels, results, "idled", f"PSS by process, {args.idle:g} s after it showed")
    print_runs(labels, results)
    end_of_run(baseline, workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
