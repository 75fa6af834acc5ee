"""Reading what timer_log.cpp wrote: the GLib timers a process armed in a
span of time, the shell's own told apart from the engine's and the
toolkit's by the object that called."""

import pathlib
import subprocess

LIBRARY = pathlib.Path("bench") / "session" / "libbench_timer_log.so"
VARIABLE = "TAMBLIN_BENCH_TIMER_LOG"


def environment(build, log_path):
    """The environment that preloads the timer log into a program."""
    return {"LD_PRELOAD": str(pathlib.Path(build) / LIBRARY), VARIABLE: str(log_path)}


def _function(binary, offset):
    """The function at an offset of the binary, without its parameter list."""
    result = subprocess.run(["addr2line", "-f", "-C", "-e", str(binary), offset],
                            capture_output=True, text=True, timeout=30)
    name = result.stdout.splitlines()[0] if result.returncode == 0 and result.stdout else "?"
    name = name.replace("(anonymous namespace)", "{anonymous}")
    depth = 0
    for at, character in enumerate(name):
        depth += {"<": 1, ">": -1}.get(character, 0)
        if character == "(" and depth == 0:
            return name[:at]
    return name


def armed(log_path, pid, start, end, shell):
    """{"ours": [(count, function)], "others": [(count, "object: source")],
    "whole_run": n} for the timers pid armed between the monotonic times
    start and end; whole_run counts them over the whole run (the log works)."""
    ours, others, whole_run = {}, {}, 0
    try:
        lines = pathlib.Path(log_path).read_text(errors="replace").splitlines()
    except OSError:
        return None
    for line in lines:
        fields = line.split(" ", 7)
        if len(fields) < 8 or int(fields[1]) != pid:
            continue
        whole_run += 1
        if not start <= float(fields[0]) <= end:
            continue
        _, _, _, what, _, caller, offset, name = fields
        if pathlib.Path(caller).resolve() == pathlib.Path(shell).resolve():
            ours[offset] = ours.get(offset, 0) + 1
        else:
            key = f"{pathlib.Path(caller).name}: {name if name != '-' else what}"
            others[key] = others.get(key, 0) + 1
    return {"ours": sorted(((n, _function(shell, offset)) for offset, n in ours.items()), reverse=True),
            "others": sorted(((n, key) for key, n in others.items()), reverse=True), "whole_run": whole_run}
