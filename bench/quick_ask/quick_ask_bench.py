#!/usr/bin/env python3
"""Quick-ask benchmark: from the shortcut, with the window hidden, to the
composer holding the keyboard and showing the first typed character; beside
it, a Chromium app window brought forward by launching its app again.

Runs inside tests/support/sandbox.sh (see run.sh). Both programs open the
session bench's chat page (bench/session) the usual way (the launcher, its
probe, then /chat), answer a few questions, and are put away:

  - tamblin, set to keep running with a tray (a stand-in tray host on the
    sandbox's bus), has its window closed, which hides it; the measured
    press of the shortcut, Ctrl+Alt+Space, brings it back and the page
    layer focuses the composer;
  - Chromium --app is minimised (as the session bench hides a window);
    launching the app again (`chromium --app=<the chat's address>`, the same
    profile) hands over to the running browser, which opens the chat in a
    new app window; the page focuses its composer as it loads (that window
    is closed again after each sample).

Meanwhile another application's window has the keyboard, as when the user
is busy elsewhere. From the press (or the exec) on, the bench types a
character every --type-every seconds, as an eager user would, and reads
the composer's rows of the screen about once a millisecond: the first read
holding the typed colour ends the sample. Keys that arrive before the
composer has the keyboard go where the keyboard is, and are lost, as they
would be for the user. Per program it prints the median and the 95th
percentile of: the window on screen, the composer focused (the page's own
clock), the first typed character on screen.
"""

import argparse
import json
import math
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT))

from bench.common.busy_cores import BusyCores, add_load_option  # noqa: E402
from bench.common.figures import fmt, median, mib, percentile  # noqa: E402
from bench.common.processes import end_of_run, end_leftovers, process_table, tree_memory  # noqa: E402
from bench.common.programs import (all_launches, build_files, print_launches,  # noqa: E402
                                   require_sandbox)
from bench.common.screen_keys import ScreenKeys, count_in  # noqa: E402
from bench.session import key_paint, windows  # noqa: E402
from bench.session.chat_service import ChatService, Plan  # noqa: E402
from tests.support.processes import Program  # noqa: E402
from tests.support.standin import StandIn  # noqa: E402
from tests.support.tray_watcher import TrayWatcher  # noqa: E402
from tests.support.x11 import screenshot  # noqa: E402
from tests.support.x11_close import request_close  # noqa: E402

APP_ID = os.environ.get("TAMBLIN_APP_ID", "app.tamblin.desktop")
SHORTCUT = ("Control_L", "Alt_L", "space")
START_S = 60.0
SAMPLE_S = 10.0      # give up on one sample after this long
GOAL_MEDIAN_MS, GOAL_P95_MS = 100, 150
ELSEWHERE = "another application"


class QuickAskFailed(RuntimeError):
    pass


def wait_until(condition, timeout, step=0.02):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Elsewhere:
    """Another application's window, away from where the programs draw,
    which takes the keyboard between samples."""

    def __init__(self):
        self.process = subprocess.Popen(["xmessage", "-geometry", "+1350+880", "-title", ELSEWHERE, ELSEWHERE],
                                        stderr=subprocess.DEVNULL)
        found = wait_until(lambda: windows._xdotool("search", "--onlyvisible", "--name", f"^{ELSEWHERE}$").split(), 10)
        if not found:
            raise QuickAskFailed("the other application's window did not show")
        self.window = found[0]

    def take_keyboard(self):
        windows.focus(self.window)

    def stop(self):
        self.process.kill()
        self.process.wait()


def follow_session(program, service, label, size):
    """Waits for the page's scripted answers, sizing the window as in the
    session bench."""
    seen = 0
    while True:
        event = service.next_event(seen, START_S)
        if event is None:
            raise QuickAskFailed(f"{label}: the chat page stopped reporting\n{program.log()[-2000:]}")
        seen += 1
        if event.get("stage") == "failed":
            raise QuickAskFailed(f"{label}: the chat page failed: {event.get('error')}")
        if event.get("held"):
            if event.get("stage") == "ready":
                windows.resize(windows.shown_windows(program.pid), size)
            service.release(event)
        if event.get("stage") == "done":
            return


def main_window(pid):
    shown = sorted(windows.shown_windows(pid), key=windows.area)
    return shown[-1] if shown else None


def time_sample(keys, service, band, mark_full, start, type_every):
    """Runs `start` (which returns the time.time() of the press or exec),
    types until the typed colour shows in the band, and returns the ms to
    the window on screen, to the composer focused and to the character
    shown (None for what did not come)."""
    events_before = len(service.events())
    started = start()
    shown_at = typed_at = None
    next_key = started + type_every
    deadline = started + SAMPLE_S
    while typed_at is None and time.time() < deadline:
        now = time.time()
        if now >= next_key:
            keys.press(key_paint.KEY)
            next_key = now + type_every
        data = keys.band_bytes(band)
        read = time.time()
        if shown_at is None and count_in(data, key_paint.MARK_RGB) >= mark_full // 2:
            shown_at = read
        if count_in(data, key_paint.TYPED_RGB) >= key_paint.ENOUGH:
            typed_at = read
            shown_at = shown_at or read
        time.sleep(key_paint.POLL_S)
    # The page's reports may come a moment after the character shows.
    time.sleep(0.2)
    events = service.events()[events_before:]

    def first(kind, state=None):
        times = [e["at"] for e in events if e.get("kind") == kind and e.get("at") is not None
                 and e["at"] >= started and (state is None or e.get("state") == state)]
        return min(times) if times else None

    def ms(at):
        return None if at is None else (at - started) * 1000
    return {"shown": ms(shown_at), "focused": ms(first("focus")), "visible": ms(first("visibility", "visible")),
            "key": ms(first("key")), "typed": ms(typed_at)}


# Tamblin: hidden by its shortcut, brought back by it

class ShellQuickAsk:
    def __init__(self, launch, workdir):
        self.launch = launch
        config = workdir / f"config-{launch.file_stem()}"
        (config / APP_ID).mkdir(parents=True, exist_ok=True)
        settings = config / APP_ID / "settings.json"
        settings.write_text(json.dumps({"keep_running": True}))
        settings.chmod(0o600)
        self.env = {"XDG_CONFIG_HOME": str(config)}
        self.program = None
        self.window = None

    def start(self, program):
        self.program = program
        self.window = main_window(program.pid)

    def bring_to_composer(self, keys, elsewhere):
        """The window forward with its composer focused (for finding the
        rows to watch)."""
        self.start_sample(keys)

    def put_away(self, keys, elsewhere):
        """Closes the window, as its close button does: set to keep running
        with a tray, Tamblin hides it and stays."""
        for _ in range(20):
            request_close(self.window)
            if wait_until(lambda: not windows.shown_windows(self.program.pid), 1.0):
                elsewhere.take_keyboard()
                return
        raise QuickAskFailed(f"{self.launch.label}: closing did not hide the window\n"
                             f"{self.program.log()[-2000:]}")

    def start_sample(self, keys):
        return keys.press(*SHORTCUT)

    def after_sample(self, keys, band):
        empty_composer(keys, band, self.launch.label)
        # The keyboard leaves the composer (for the Send button), so that
        # the next quick ask has to bring it back.
        keys.press("Tab")

    def stop(self):
        pass


# Chromium: minimised, then its app launched again

class ChromiumSecondLaunch:
    def __init__(self, launch, workdir, address):
        self.launch = launch
        self.env = {}
        self.address = address
        self.program = None
        self.window = None
        self.seconds = []

    def start(self, program):
        self.program = program
        self.window = main_window(program.pid)

    def put_away(self, keys, elsewhere):
        windows.hide([self.window])
        elsewhere.take_keyboard()

    def bring_to_composer(self, keys, elsewhere):
        self.start_sample(keys)
        wait_until(lambda: len(windows.shown_windows(self.program.pid)) > 0, 10)

    def start_sample(self, keys):
        argv = [a for a in self.launch.argv if not a.startswith("--app=")] + [f"--app={self.address}"]
        env = dict(os.environ)
        env.update(self.launch.env)
        started = time.time()
        second = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.seconds.append(second)
        return started

    def after_sample(self, keys, band):
        empty_composer(keys, band, self.launch.label)
        # The new window goes again (Ctrl+W closes an app window); the first
        # one stays minimised.
        keys.press("Control_L", "w")
        wait_until(lambda: not windows.shown_windows(self.program.pid), 5)
        for second in self.seconds:
            try:
                second.wait(5)
            except subprocess.TimeoutExpired:
                second.kill()
        self.seconds = []

    def stop(self):
        for second in self.seconds:
            second.kill()


def empty_composer(keys, band, label):
    """Empties the composer, or stops the run: a character left in it would
    show with the window in the next sample and read as typed at once."""
    for _ in range(3):
        if key_paint.clear_composer(keys, band):
            return
    raise QuickAskFailed(f"{label}: the composer would not empty")


def run_program(driver, service, plan, baseline, workdir, keys, elsewhere, args):
    """One program through warm-up and samples; ends everything it started."""
    service.reset(plan)
    launch = driver.launch
    if launch.prepare:
        launch.prepare()
    env = dict(os.environ)
    env.update(launch.env)
    env.update(driver.env)
    program = Program(launch.argv, workdir / f"{launch.file_stem()}.log", env=env, stdout=subprocess.DEVNULL)
    samples = []
    try:
        follow_session(program, service, launch.label, args.window_size)
        driver.start(program)
        if driver.window is None:
            raise QuickAskFailed(f"{launch.label}: no window")
        # The rows to watch: the composer's, found by typing into it once.
        service.reset(Plan(answers=0, focus_on_load=True))
        driver.put_away(keys, elsewhere)
        time.sleep(args.hidden)
        driver.bring_to_composer(keys, elsewhere)
        time.sleep(1.0)
        band = key_paint.find_band(keys)
        if band is None:
            shot = workdir.parent / f"quick-ask-{launch.file_stem()}.png"
            screenshot(shot)
            raise QuickAskFailed(f"{launch.label}: what was typed never showed (the screen: {shot})\n"
                                 f"{program.log()[-2000:]}")
        mark_full = keys.count(band, key_paint.MARK_RGB)
        driver.after_sample(keys, band)
        for i in range(args.samples + 1):  # the first one is a warm-up
            driver.put_away(keys, elsewhere)
            time.sleep(args.hidden)
            sample = time_sample(keys, service, band, mark_full, lambda: driver.start_sample(keys),
                                 args.type_every)
            if sample["typed"] is None:
                # Not seen in the rows: look at the whole screen once.
                found = keys.find_rows(key_paint.TYPED_RGB, least=2)
                shot = workdir.parent / f"quick-ask-{launch.file_stem()}-{i}.png"
                screenshot(shot)
                print(f"  {launch.label}: sample {i} not seen in {band}; on screen: {found}; the screen: {shot}",
                      flush=True)
            if i:
                samples.append(sample)
            driver.after_sample(keys, band)
        memory = tree_memory(program.pid)
    finally:
        driver.stop()
        service.close()
        program.stop()
        end_leftovers(baseline)
    return {"samples": samples, "band": band, "pss": mib(memory["tree"])}


def never_as_inf(values):
    """What never came counts as slower than everything that did."""
    return [math.inf if v is None else v for v in values]


def print_figures(labels, results, args):
    print()
    print(f"Quick ask with the window hidden: {args.samples} samples each, {args.hidden:g} s hidden before each; "
          "ms from the press (tamblin) or the exec (Chromium's second launch)")
    columns = [("window", "shown"), ("focused", "focused"), ("typed", "typed")]
    print(f"  {'':<24}" + "".join(f"{title + ' med':>13}{'p95':>7}" for title, _ in columns) + f"{'missed':>8}")
    for label in labels:
        samples = results[label]["samples"]
        cells = ""
        for _, key in columns:
            # A character never seen counts as slower than all the rest; a
            # focus report that did not arrive is left out.
            values = [s[key] for s in samples]
            if key == "typed":
                values = never_as_inf(values)
            cells += f"{fmt(median(values)):>13}{fmt(percentile(values, 0.95)):>7}"
        missed = sum(1 for s in samples if s["typed"] is None)
        print(f"  {label:<24}{cells}{missed:>8}")
    print("  window: the mark beside the composer on screen; focused: the composer's focus")
    print("  event on the page's clock; typed: the first typed character on screen (a key every "
          f"{args.type_every * 1000:.0f} ms from the press on)")
    for label in labels:
        typed = sorted(round(s["typed"]) for s in results[label]["samples"] if s["typed"] is not None)
        print(f"  {label}: typed, every sample: {typed}")
        # In the order taken: where a slow character comes from (the window
        # late on screen, the page late to see itself shown, the key late
        # to reach the page, or its paint).
        print(f"  {label}: window/focused/page visible/first key on the page/typed, in order: " + " ".join(
            "/".join(fmt(s.get(key)) for key in ("shown", "focused", "visible", "key", "typed"))
            for s in results[label]["samples"]))
    for label in labels:
        if not label.startswith("tamblin"):
            continue
        typed = never_as_inf([s["typed"] for s in results[label]["samples"]])
        mid, p95 = median(typed), percentile(typed, 0.95)
        if mid is None:
            continue
        verdict = ("met" if mid <= GOAL_MEDIAN_MS and p95 <= GOAL_P95_MS else "not met")
        print(f"  {label}: goal (median <= {GOAL_MEDIAN_MS} ms, p95 <= {GOAL_P95_MS} ms) {verdict}: "
              f"{mid:.0f} and {p95:.0f} ms")
        for peer in labels:
            peer_typed = median([s["typed"] for s in results[peer]["samples"]])
            if not peer.startswith("tamblin") and peer_typed:
                print(f"    {mid / peer_typed:.2f}x {peer}'s second launch ({peer_typed:.0f} ms)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--samples", type=int, default=20)
    parser.add_argument("--hidden", type=float, default=3.0, help="seconds the window stays hidden before a press")
    parser.add_argument("--answers", type=int, default=10, help="answers on the page before the samples")
    parser.add_argument("--type-every", type=float, default=0.01, help="seconds between typed keys while waiting")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--window-size", default="1220x820", metavar="WxH")
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--shell-env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--shell-variant", action="append", default=[], metavar="'LABEL NAME=VALUE...'")
    add_load_option(parser)
    args = parser.parse_args()

    require_sandbox("quick_ask")
    shell, page = build_files(args.build, "quick_ask")
    workdir = pathlib.Path(tempfile.mkdtemp(prefix="tamblin-quick-ask-bench."))
    launches = [l for l in all_launches(shell, page, workdir, args.shell_env, args.shell_variant, args.only)
                if l.is_shell or l.label.startswith("Chromium")]
    labels = [l.label for l in launches]
    print_launches(launches)
    if args.load:
        print(f"with {args.load} busy processes beside it (one core each, started and ended by the bench)")
    address = f"https://{os.environ['TAMBLIN_TEST_DOMAIN']}/chat"
    plan = Plan(answers=args.answers, conversations=2, switch_every=5, checkpoint_every=args.answers)

    standin = StandIn(os.environ["TAMBLIN_TEST_CERT"], os.environ["TAMBLIN_TEST_KEY"],
                      domain=os.environ["TAMBLIN_TEST_DOMAIN"])
    service = ChatService(plan)
    service.install(standin)
    standin.start()
    tray = TrayWatcher()
    keys = ScreenKeys()
    elsewhere = Elsewhere()
    baseline = set(process_table())
    results = {label: {"samples": []} for label in labels}
    load = BusyCores(args.load).start()
    load_line = None
    try:
        for round_number in range(args.rounds):
            order = launches if round_number % 2 == 0 else launches[::-1]
            print(f"  round {round_number + 1}/{args.rounds}: {', '.join(l.label for l in order)}", flush=True)
            for launch in order:
                driver = (ShellQuickAsk(launch, workdir) if launch.is_shell
                          else ChromiumSecondLaunch(launch, workdir, address))
                out = run_program(driver, service, plan, baseline, workdir, keys, elsewhere, args)
                results[launch.label]["samples"] += out["samples"]
                print(f"    {launch.label}: watched {out['band']}, tree {out['pss']:.0f} MiB", flush=True)
        load_line = load.describe()
    finally:
        load.stop()
        service.close()
        standin.stop()
        tray.stop()
        elsewhere.stop()
        keys.close()
        baseline.add(elsewhere.process.pid)
        end_leftovers(baseline)

    print_figures(labels, results, args)
    if args.load:
        print(load_line)
    end_of_run(baseline, workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
