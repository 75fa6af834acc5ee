#!/usr/bin/env python3
"""Session benchmark: a day of use of the tamblin shell beside three peers.

Runs inside tests/support/sandbox.sh (see run.sh). Every program goes
through the same launcher -> chat flow as in the start-up bench; the chat
page the stand-in serves then runs a scripted session by itself (see
chat_page.js): questions, answers streamed word by word with markdown, code
blocks, tables and images, and switches between conversations. Then the
window stays open with nothing happening, first shown and then hidden.

Per program it prints: the tree's PSS at the start and after every
checkpoint (100 answers by default), its growth per 100 answers, USS and the
UI and web processes' PSS at the end, the CPU time of the session, and for
each idle phase the wakeups per second of the UI process, the web
processes and the whole tree, and their CPU time; then the ratios of the
shell to the best peer, and which threads woke while the window was hidden.
"""

import argparse
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))

from bench.common import engine_memory  # noqa: E402
from bench.common.busy_cores import BusyCores, add_load_option  # noqa: E402
from bench.common.figures import fmt, median, mib, percentile, print_ratios  # noqa: E402
from bench.common.processes import (activity_between, end_of_run, end_leftovers,  # noqa: E402
                                    MEMORY_KINDS, process_table, tree_activity, tree_memory,
                                    web_memory_by_kind)
from bench.common.programs import (all_launches, alternate, build_files, print_launches,  # noqa: E402
                                   require_sandbox)
from bench.common.screen_keys import ScreenKeys  # noqa: E402
from bench.session import key_paint, timer_log, windows  # noqa: E402
from bench.session.chat_service import ChatService, Plan  # noqa: E402
from tests.support.processes import Program  # noqa: E402
from tests.support.standin import StandIn  # noqa: E402

START_S = 60.0      # from exec to the chat page's first report
STALL_S = 120.0     # between two reports of the page
HIDDEN_SEEN_S = 10.0  # for the page to report that it is hidden
FRAME_MS = 1000 / 60
TYPING_GAP_S = 0.15   # between two key presses: a steady typist's pace


class SessionFailed(RuntimeError):
    pass


def wait_event(service, seen, timeout, program, label, what):
    event = service.next_event(seen, timeout)
    if event is None:
        raise SessionFailed(f"{label}: no {what} within {timeout:.0f} s\n{program.log()[-2000:]}")
    if event.get("stage") == "failed":
        raise SessionFailed(f"{label}: the chat page failed: {event.get('error')}")
    if not program.running():
        raise SessionFailed(f"{label} exited early:\n{program.log()[-2000:]}")
    return event


def idle_phase(program, seconds):
    """Activity of the tree over `seconds` with nothing happening."""
    before = tree_activity(program.pid)
    time.sleep(seconds)
    return activity_between(before, tree_activity(program.pid))


def time_typing(program, keys, presses, label):
    """ms from each key press in the composer to its paint on the screen."""
    shown = sorted(windows.shown_windows(program.pid), key=windows.area)
    if not shown:
        raise SessionFailed(f"{label}: no window to type into")
    windows.focus(shown[-1])
    band = key_paint.find_band(keys)
    if band is None:
        raise SessionFailed(f"{label}: what was typed never showed on the screen")
    before = tree_activity(program.pid)
    times = key_paint.type_and_time(keys, band, presses, TYPING_GAP_S)
    return times, activity_between(before, tree_activity(program.pid))


def run_session(launch, service, plan, baseline, logs, idle, size, settle=0.0, keys=None, presses=0,
                checkpoint_settle=0.0):
    """Starts the program, follows the page through the plan reading the
    tree's memory at every checkpoint, times key presses in the composer
    when the plan types, then idles with the window shown and hidden; ends
    everything it started."""
    service.reset(plan)
    timers = launch.env.get(timer_log.VARIABLE)
    if timers:
        pathlib.Path(timers).unlink(missing_ok=True)
    if launch.prepare:
        launch.prepare()
    env = dict(os.environ)
    env.update(launch.env)
    program = Program(launch.argv, logs / f"{launch.file_stem()}.log", env=env, stdout=subprocess.DEVNULL)
    out = {"checkpoints": [], "visibility": []}
    try:
        seen = 0
        timeout = START_S
        while True:
            event = wait_event(service, seen, timeout, program, launch.label, "report from the chat page")
            seen += 1
            timeout = STALL_S
            if event["kind"] == "visibility":
                out["visibility"].append(event["state"])
                continue
            if event.get("stage") == "typing":
                out["typing"], out["typing_activity"] = time_typing(program, keys, presses, launch.label)
                service.release(event)
                continue
            if event.get("held"):
                if event.get("stage") == "ready":
                    # Every program draws the same area: the work differs
                    # with the window's size.
                    windows.resize(windows.shown_windows(program.pid), size)
                elif checkpoint_settle > 0:
                    # The page holds: what the last answer left for the
                    # collectors is collected before the reading.
                    time.sleep(checkpoint_settle)
                reading = tree_activity(program.pid)
                memory = tree_memory(program.pid)
                memory["web_kinds"] = web_memory_by_kind(program.pid)
                inspector = engine_memory.port_of(launch.env)
                if inspector:
                    memory["engine"] = read_engine_memory(inspector, launch.label)
                out["checkpoints"].append((event["answers"], memory))
                if event.get("stage") == "ready":
                    out["ready"], out["ready_at"] = reading, time.monotonic()
                else:
                    out["last"], out["last_at"] = reading, time.monotonic()
                service.release(event)
            if event.get("stage") == "done":
                break
        out["session"] = activity_between(out["ready"], out["last"])
        out["session_s"] = out["last_at"] - out["ready_at"]
        shown = windows.shown_windows(program.pid)
        out["window"] = windows.geometry(shown[0]) if shown else "?"
        if idle > 0:
            # The last answer's paints and the collections after it are
            # the session's tail, not idling.
            time.sleep(settle)
            out["idle_shown"] = idle_phase(program, idle)
            windows.hide(shown)
            hidden = service.next_event(seen, HIDDEN_SEEN_S)
            while hidden is not None and hidden.get("state") != "hidden":
                seen += 1
                hidden = service.next_event(seen, HIDDEN_SEEN_S)
            out["hidden_seen"] = hidden is not None
            hidden_from = time.monotonic()
            out["idle_hidden"] = idle_phase(program, idle)
            if timers:
                out["hidden_timers"] = timer_log.armed(timers, program.pid, hidden_from, time.monotonic(),
                                                       launch.argv[0])
            out["after_hidden"] = tree_memory(program.pid)
            if not program.running():
                raise SessionFailed(f"{launch.label} exited while idle:\n{program.log()[-2000:]}")
    finally:
        service.close()
        program.stop()
        end_leftovers(baseline)
    return out


def read_engine_memory(port, label):
    """The engine's own categories, as read and after a full collection of
    the script heap; {} when the inspector does not answer twice (the
    session goes on: this is a diagnosis beside the bench's own figures)."""
    page = f"https://{os.environ['TAMBLIN_TEST_DOMAIN']}/chat"
    for attempt in (1, 2):
        try:
            return {"read": engine_memory.read(port, page),
                    "collected": engine_memory.read(port, page, collect_first=True)}
        except (engine_memory.InspectorError, OSError, ValueError) as error:
            print(f"  {label}: no engine memory reading (attempt {attempt}): {error}", flush=True)
            time.sleep(1)
    return {}


# Figures

def growth_per_100(checkpoints):
    """Tree PSS growth per 100 answers, MiB: from the first checkpoint after
    the start to the last (from the start when there is only one)."""
    points = [(n, mib(m["tree"])) for n, m in checkpoints]
    later = [p for p in points if p[0] > 0]
    first = later[0] if len(later) >= 2 else points[0]
    last = points[-1]
    if last[0] <= first[0]:
        return None
    return (last[1] - first[1]) / (last[0] - first[0]) * 100


def rates(phase):
    if not phase:
        return {}
    seconds = max(phase["seconds"], 1e-9)
    return {"ui": phase["wakeups"]["ui"] / seconds, "web": phase["wakeups"]["web"] / seconds,
            "tree": phase["wakeups"]["tree"] / seconds, "cpu": phase["cpu_ms"]["tree"] / seconds * 60}


def run_figures(run):
    end = run["checkpoints"][-1][1]
    figures = {f"pss@{n}": mib(m["tree"]) for n, m in run["checkpoints"]}
    figures.update({f"uss@{n}": mib(m["tree_uss"]) for n, m in run["checkpoints"]})
    figures.update({f"ui@{n}": mib(m["ui"]) for n, m in run["checkpoints"]})
    figures.update({f"web@{n}": mib(m["web"]) for n, m in run["checkpoints"]})
    for kind in MEMORY_KINDS:
        figures.update({f"web{kind}@{n}": mib(m["web_kinds"][kind]) for n, m in run["checkpoints"]})
    for n, m in run["checkpoints"]:
        for when, reading in m.get("engine", {}).items():
            for category in engine_memory.CATEGORIES:
                figures[f"engine_{when}_{category}@{n}"] = reading.get(category, 0) / (1 << 20)
    figures.update({
        "pss_end": mib(end["tree"]), "uss_end": mib(end["tree_uss"]), "ui_end": mib(end["ui"]),
        "web_end": mib(end["web"]), "growth": growth_per_100(run["checkpoints"]),
        "cpu_s": run["session"]["cpu_ms"]["tree"] / 1000, "ui_cpu_s": run["session"]["cpu_ms"]["ui"] / 1000,
        "web_cpu_s": run["session"]["cpu_ms"]["web"] / 1000, "wall_s": run["session_s"],
        "count": end["count"],
    })
    for phase in ("shown", "hidden"):
        for key, value in rates(run.get(f"idle_{phase}")).items():
            figures[f"{phase}_{key}"] = value
    if run.get("after_hidden"):
        figures["pss_hidden"] = mib(run["after_hidden"]["tree"])
    if run.get("typing"):
        times = run["typing"]
        # A press never painted counts as slower than every other.
        ranked = [math.inf if t is None else t for t in times]
        figures.update({"key_median": median(ranked), "key_p95": percentile(ranked, 0.95),
                        "key_max": max((t for t in times if t is not None), default=None),
                        "key_frame": 100 * sum(1 for t in times if t is not None and t <= FRAME_MS) / len(times),
                        "key_missed": sum(1 for t in times if t is None),
                        # CPU per press, the composer's emptying and the caret's blinking included
                        "key_ui_cpu": run["typing_activity"]["cpu_ms"]["ui"] / len(times),
                        "key_web_cpu": run["typing_activity"]["cpu_ms"]["web"] / len(times),
                        "key_tree_cpu": run["typing_activity"]["cpu_ms"]["tree"] / len(times)})
    return figures


def summary(runs):
    each = [run_figures(r) for r in runs]
    keys = {k for f in each for k in f}
    return {k: median([f.get(k) for f in each]) for k in keys}


def print_session(labels, sums, results, plan, rounds):
    marks = [n for n, _ in results[labels[0]][0]["checkpoints"]]
    print()
    times = f"medians of {rounds} rounds, " if rounds > 1 else ""
    print(f"A session of {plan.answers} answers in {plan.conversations} conversations ({times}"
          "tree PSS in MiB after each checkpoint; CPU in s)")
    columns = [("start" if n == 0 else str(n), f"pss@{n}") for n in marks] + [
        ("+/100", "growth"), ("USS end", "uss_end"), ("UI end", "ui_end"), ("web end", "web_end"),
        ("CPU", "cpu_s"), ("UI CPU", "ui_cpu_s"), ("web CPU", "web_cpu_s"), ("wall", "wall_s"),
        ("procs", "count")]
    print(f"  {'':<18}" + "".join(f"{title:>9}" for title, _ in columns))
    for label in labels:
        print(f"  {label:<18}" + "".join(
            f"{fmt(sums[label].get(key), '{:.1f}' if key == 'growth' else '{:.0f}'):>9}" for _, key in columns))
    # Which part grows: the tree's private memory, then the UI process and
    # the page-rendering processes apart, at the same moments.
    parts = [("tree USS", "uss"), ("UI PSS", "ui"), ("web PSS", "web")]
    parts += [(f"  web {kind}", f"web{kind}") for kind in MEMORY_KINDS]
    for title, key in parts:
        print(f"  {title:<18}" + "".join(f"{'start' if n == 0 else n:>9}" for n in marks))
        for label in labels:
            print(f"  {label:<18}" + "".join(f"{fmt(sums[label].get(f'{key}@{n}')):>9}" for n in marks))
    print_engine_memory(labels, sums, marks)
    print("  start: when the page is ready, before the first question; then after every checkpoint's")
    print("  answers; +/100: growth of the tree per 100 answers, from the first checkpoint to the last;")
    print("  USS: the tree's private memory; UI, web: PSS of the UI process and of the processes that")
    print("  render pages; web code, heap, shared: their PSS in the program's and libraries' files,")
    print("  in anonymous memory (allocators, script heaps, decoded images), in shared memory;")
    print("  CPU: the tree's CPU time over the session (UI and web processes' parts);")
    print("  wall: the session's length; procs: processes in the tree at the end.")


def print_engine_memory(labels, sums, marks):
    """The WebKit programs' own count, read after the bench's figures (only
    when the run asked for it)."""
    webkit = [label for label in labels if f"engine_read_javascript@{marks[-1]}" in sums[label]]
    if not webkit:
        return
    rows = [("engine: script", "read_javascript"), ("  collected", "collected_javascript"),
            ("engine: images", "read_images"), ("engine: other", "read_other"),
            ("  collected", "collected_other")]
    for title, key in rows:
        print(f"  {title:<18}" + "".join(f"{'start' if n == 0 else n:>9}" for n in marks))
        for label in webkit:
            print(f"  {label:<18}" + "".join(f"{fmt(sums[label].get(f'engine_{key}@{n}')):>9}" for n in marks))
    print("  engine: the web process's memory as the engine counts it (its inspector's memory")
    print("  samples, MiB): the script heap, decoded images, and the rest of its footprint; collected:")
    print("  the same right after a full collection of the script heap, asked through the inspector.")


def print_typing(labels, sums, results, plan):
    presses = len(results[labels[0]][0].get("typing") or [])
    print()
    print(f"Typing after {plan.answers} answers: {presses} key presses in the composer, {TYPING_GAP_S * 1000:.0f} ms "
          "apart; ms from the press to its paint on the screen")
    columns = [("median", "key_median"), ("p95", "key_p95"), ("max", "key_max"),
               (f"<={FRAME_MS:.1f}ms %", "key_frame"), ("missed", "key_missed"),
               ("UI CPU", "key_ui_cpu"), ("web CPU", "key_web_cpu"), ("tree CPU", "key_tree_cpu")]
    print(f"  {'':<18}" + "".join(f"{title:>13}" for title, _ in columns))
    for label in labels:
        print(f"  {label:<18}" + "".join(
            f"{fmt(sums[label].get(key), '{:.0f}' if key in ('key_frame', 'key_missed') else '{:.1f}'):>13}"
            for _, key in columns))
    print("  (the press: just before the key's request leaves for the X server; its paint: the first")
    print("  read of the composer's rows holding more of the typed colour; the screen is read about")
    print("  once a millisecond); CPU: ms of CPU time per press in the UI process, the processes that")
    print("  render pages and the whole tree, over all the presses (the composer's emptying and the caret")
    print("  blinking meanwhile included)")


def print_idle(labels, sums, idle, settle):
    print()
    print(f"Idle, {idle:g} s with the window shown (from {settle:g} s after the last answer), then {idle:g} s "
          "hidden (wakeups per second; CPU ms per minute)")
    columns = [("UI", "shown_ui"), ("web", "shown_web"), ("tree", "shown_tree"), ("CPU", "shown_cpu"),
               ("UI", "hidden_ui"), ("web", "hidden_web"), ("tree", "hidden_tree"), ("CPU", "hidden_cpu"),
               ("PSS", "pss_hidden")]
    print(f"  {'':<18}{'shown':>9}{'':>27}{'hidden':>9}")
    print(f"  {'':<18}" + "".join(f"{title:>9}" for title, _ in columns) + "  page hidden")
    for label in labels:
        s = sums[label]
        print(f"  {label:<18}" + "".join(
            f"{fmt(s.get(key), '{:.0f}' if key in ('pss_hidden', 'shown_cpu', 'hidden_cpu') else '{:.2f}'):>9}"
            for _, key in columns) + f"  {sums[label].get('hidden_seen', '')}")
    print("  UI, web, tree: wakeups per second (voluntary context switches of every thread) of the")
    print("  UI process, of the processes that render pages, of the whole tree; CPU: the tree's CPU")
    print("  time per minute; PSS: the tree after the hidden idle (MiB); page hidden: whether the")
    print("  page's document.visibilityState became \"hidden\" when the window was.")


# The figures read against the best peer, each with how it is printed.
RATIO_ROWS = (
    ("pss_end", "tree PSS after the session, to the leanest", "{:.0f}"),
    ("uss_end", "tree USS after the session, to the leanest", "{:.0f}"),
    ("growth", "growth per 100 answers, to the least", "{:.1f}"),
    ("cpu_s", "CPU over the session, to the least", "{:.0f}"),
    ("shown_cpu", "idle shown: CPU per minute", "{:.0f}"),
    ("shown_ui", "idle shown: UI wakeups/s", "{:.2f}"),
    ("shown_web", "idle shown: web wakeups/s", "{:.2f}"),
    ("shown_tree", "idle shown: tree wakeups/s", "{:.2f}"),
    ("hidden_cpu", "idle hidden: CPU per minute", "{:.0f}"),
    ("hidden_ui", "idle hidden: UI wakeups/s", "{:.2f}"),
    ("hidden_web", "idle hidden: web wakeups/s", "{:.2f}"),
    ("hidden_tree", "idle hidden: tree wakeups/s", "{:.2f}"),
    ("pss_hidden", "tree PSS after the hidden idle", "{:.0f}"),
    ("key_median", "typing: press to paint, median ms", "{:.1f}"),
    ("key_p95", "typing: press to paint, 95th percentile ms", "{:.1f}"),
)


def print_threads(labels, results):
    print()
    print("Threads that woke while the window was hidden (wakeups per second, first run; process/thread)")
    for label in labels:
        phase = results[label][0].get("idle_hidden")
        if not phase:
            continue
        seconds = max(phase["seconds"], 1e-9)
        top = [f"{name}{f' x{members}' if members > 1 else ''} {count / seconds:.2f}"
               for count, kind, name, members in phase["threads"][:8]]
        print(f"  {label:<18} {', '.join(top) if top else 'none'}")


def print_timers(labels, results):
    logged = [l for l in labels if results[l][0].get("hidden_timers") is not None]
    if not logged:
        return
    print()
    print("GLib timers the UI process armed while the window was hidden (first run)")
    for label in logged:
        timers = results[label][0]["hidden_timers"]
        ours = ", ".join(f"{name} x{n}" for n, name in timers["ours"]) or "none"
        others = ", ".join(f"{name} x{n}" for n, name in timers["others"][:6]) or "none"
        print(f"  {label}: the shell's own: {ours}")
        print(f"  {'':<{len(label)}}  the engine's and the toolkit's: {others}")
        print(f"  {'':<{len(label)}}  (timers armed over the whole run: {timers['whole_run']})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build directory holding shell/tamblin")
    parser.add_argument("--answers", type=int, default=300, help="answers in the session")
    parser.add_argument("--checkpoint-every", type=int, default=100, help="answers between memory readings")
    parser.add_argument("--checkpoint-settle", type=float, default=0.0, metavar="S",
                        help="seconds the page holds still at each checkpoint before the reading (0: read at once)")
    parser.add_argument("--conversations", type=int, default=8)
    parser.add_argument("--switch-every", type=int, default=5, help="answers before the next conversation")
    parser.add_argument("--word-ms", type=float, default=5.0, help="pause between the words of an answer")
    parser.add_argument("--idle", type=float, default=300.0,
                        help="seconds of each idle phase, window shown and hidden (0 skips them)")
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds from the last answer to the start of the idle phases")
    parser.add_argument("--typing", type=int, default=0, metavar="PRESSES",
                        help="after the answers, time this many key presses in the composer, press to paint")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--window-size", default="1220x820", metavar="WxH",
                        help="every program's window is given this size before the session (the shell's own)")
    parser.add_argument("--only", action="append", default=[],
                        help="run only the programs whose label starts with this (repeatable)")
    parser.add_argument("--shell-env", action="append", default=[], metavar="NAME=VALUE",
                        help="environment for tamblin only, for experiments (repeatable)")
    parser.add_argument("--shell-variant", action="append", default=[], metavar="'LABEL NAME=VALUE...'",
                        help="one more tamblin launch, labelled 'tamblin LABEL', with this environment added")
    parser.add_argument("--timer-log", action="store_true",
                        help="preload bench_timer_log into the shell and list the GLib timers its UI process "
                             "arms while the window is hidden (ninja bench_timer_log builds it)")
    parser.add_argument("--engine-memory", action="store_true",
                        help="at every checkpoint, after the bench's figures, also read the WebKit programs' own "
                             "memory categories through their remote inspector (a diagnosis: attaching it and "
                             "the collection it asks for touch the later checkpoints)")
    add_load_option(parser)
    args = parser.parse_args()

    require_sandbox("session")
    shell, page = build_files(args.build, "session")
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-session-bench."))
    launches = all_launches(shell, page, workdir, args.shell_env, args.shell_variant, args.only)
    labels = [l.label for l in launches]
    if args.engine_memory:
        for index, launch in enumerate(launches):
            if launch.is_webkit:
                launch.env.update(engine_memory.environment(index))
    if args.timer_log:
        if not (pathlib.Path(args.build) / timer_log.LIBRARY).exists():
            sys.exit(f"session bench: missing {pathlib.Path(args.build) / timer_log.LIBRARY} "
                     "(ninja bench_timer_log builds it)")
        for launch in launches:
            if launch.is_shell:
                launch.env.update(timer_log.environment(args.build, workdir / f"timers-{launch.file_stem()}.log"))
    print_launches(launches)
    if args.load:
        print(f"with {args.load} busy processes beside it (one core each, started and ended by the bench)")
    plan = Plan(answers=args.answers, conversations=args.conversations, switch_every=args.switch_every,
                checkpoint_every=args.checkpoint_every, word_ms=args.word_ms, typing=args.typing > 0)
    keys = ScreenKeys() if args.typing > 0 else None

    standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                      domain=os.environ["TAMBLIN_TEST_DOMAIN"])
    service = ChatService(plan)
    service.install(standin)
    standin.start()
    baseline = set(process_table())
    load = BusyCores(args.load).start()
    load_line = None
    try:
        # A short unmeasured session each warms the file cache.
        print("warming up", flush=True)
        warm = Plan(answers=2, conversations=2, switch_every=1, word_ms=args.word_ms)
        for launch in launches:
            run_session(launch, service, warm, baseline, workdir, 0, args.window_size)
        results = alternate(launches, args.rounds,
                            lambda l: run_session(l, service, plan, baseline, workdir, args.idle,
                                                  args.window_size, args.settle, keys, args.typing,
                                                  args.checkpoint_settle))
        load_line = load.describe()
    finally:
        load.stop()
        service.close()
        standin.stop()
        end_leftovers(baseline)

    sums = {label: summary(results[label]) for label in labels}
    for label in labels:
        seen = [r.get("hidden_seen") for r in results[label] if "hidden_seen" in r]
        sums[label]["hidden_seen"] = ("yes" if all(seen) else "no") if seen else ""
    print("\nwindows: " + ", ".join(f"{label} {results[label][0]['window']}" for label in labels))
    print_session(labels, sums, results, plan, args.rounds)
    if args.load:
        print(load_line)
    if args.typing > 0:
        print_typing(labels, sums, results, plan)
    if args.idle > 0:
        print_idle(labels, sums, args.idle, args.settle)
    for label in labels:
        if label.startswith("tamblin"):
            print_ratios(labels, sums, label, RATIO_ROWS)
    if args.idle > 0:
        print_threads(labels, results)
        print_timers(labels, results)
    end_of_run(baseline, workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
