"""Reading a program's process tree from /proc: who is in it, what memory
and CPU time it holds, how often its threads wake up; and ending what a
launch left behind. The benches run in a PID namespace of their own, so
every process seen here is one they started."""

import os
import shutil
import signal
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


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


def is_web_process(name):
    """Whether a process of the tree renders pages: WebKit's web processes,
    Chromium's renderers."""
    return name.startswith("WebKitWebProcess") or name.endswith(" renderer")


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
    return (int(fields[11]) + int(fields[12])) * 1000 / CLOCK_TICKS


def tree_memory(pid):
    """{"ui": PSS KiB, "ui_uss": KiB, "web": PSS KiB, "by_name": {name: [PSS KiB, ...]},
    "tree": PSS KiB, "tree_uss": KiB, "count": n}."""
    ui, ui_uss = memory_kib(pid) or (0, 0)
    by_name = {}
    uss = ui_uss
    web = 0
    for child in descendants(pid):
        value = memory_kib(child)
        if value is not None:
            name = process_name(child)
            by_name.setdefault(name, []).append(value[0])
            uss += value[1]
            if is_web_process(name):
                web += value[0]
    total = ui + sum(sum(v) for v in by_name.values())
    count = 1 + sum(len(v) for v in by_name.values())
    return {"ui": ui, "ui_uss": ui_uss, "web": web, "by_name": by_name, "tree": total,
            "tree_uss": uss, "count": count}


# The kinds of memory_by_kind, in the order the benches print them.
MEMORY_KINDS = ("code", "heap", "shared")


def memory_by_kind(pid):
    """PSS in KiB of one process's mappings by kind, or None once it is gone:
    "code", the program's and its libraries' files (their relocated data
    included: loading a library dirties it); "heap", anonymous memory (the
    allocators, script heaps, decoded images, stacks); "shared", shared
    memory and memfd buffers (frames handed between processes)."""
    kinds = dict.fromkeys(MEMORY_KINDS, 0)
    kind = "heap"
    try:
        with open(f"/proc/{pid}/smaps") as file:
            for line in file:
                if line.startswith("Pss:"):
                    kinds[kind] += int(line.split()[1])
                    continue
                words = line.split(maxsplit=5)
                if len(words) < 5 or "-" not in words[0] or ":" in words[0]:
                    continue  # a field of the current mapping
                path = words[5].strip() if len(words) > 5 else ""
                if path.startswith(("/memfd:", "/dev/shm/", "/SYSV")) or path == "/dev/zero (deleted)":
                    kind = "shared"
                elif path.startswith("/"):
                    kind = "code"
                else:
                    kind = "heap"
    except OSError:
        return None
    return kinds


def web_memory_by_kind(pid):
    """memory_by_kind summed over the tree's page-rendering processes."""
    total = dict.fromkeys(MEMORY_KINDS, 0)
    for child in descendants(pid):
        if is_web_process(process_name(child)):
            for kind, kib in (memory_by_kind(child) or {}).items():
                total[kind] += kib
    return total


# CPU time and wakeups, per part of the tree

def _thread_switches(pid):
    """{tid: (name, voluntary context switches)} for every thread of pid."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as file:
                text = file.read()
        except OSError:
            continue
        name, count = "?", 0
        for line in text.splitlines():
            if line.startswith("Name:"):
                name = line.split(None, 1)[1] if len(line.split(None, 1)) > 1 else "?"
            elif line.startswith("voluntary_ctxt_switches:"):
                count = int(line.split()[1])
        out[int(tid)] = (name, count)
    return out


def tree_activity(pid):
    """A reading of the tree's CPU time and of its threads' wakeups, to be
    subtracted from a later one (activity_between). A thread's voluntary
    context switches count the times it went to sleep, and so the times it
    was woken again: its wakeups. Threads that end between two readings take
    their counts with them."""
    parts = {}
    for member in [pid] + descendants(pid):
        name = process_name(member)
        kind = "ui" if member == pid else ("web" if is_web_process(name) else "other")
        parts[member] = {"kind": kind, "name": name, "cpu": cpu_ms(member),
                         "threads": _thread_switches(member)}
    return {"time": time.monotonic(), "parts": parts}


def activity_between(before, after):
    """{"seconds", "cpu_ms": {kind: ms}, "wakeups": {kind: n}, "threads":
    [(wakeups, kind, "process/thread", threads of that name)]} for kinds ui,
    web and tree, from two readings of tree_activity. Processes and threads
    new since the first reading count from zero."""
    cpu = {"ui": 0.0, "web": 0.0, "tree": 0.0}
    wakeups = {"ui": 0, "web": 0, "tree": 0}
    threads = {}
    for pid, now in after["parts"].items():
        then = before["parts"].get(pid)
        if then is not None and then["name"] != now["name"]:
            then = None  # the id was given to another process
        used = (now["cpu"] or 0) - ((then or {}).get("cpu") or 0)
        woke = 0
        for tid, (thread, count) in now["threads"].items():
            earlier = (then or {"threads": {}})["threads"].get(tid)
            delta = count - (earlier[1] if earlier else 0)
            woke += delta
            if delta:
                key = (now["kind"], f"{now['name']}/{thread}")
                count_so_far, members = threads.get(key, (0, 0))
                threads[key] = (count_so_far + delta, members + 1)
        for kind in (now["kind"], "tree"):
            if kind in cpu:
                cpu[kind] += max(0.0, used)
                wakeups[kind] += woke
    by_count = sorted(((n, kind, name, members) for (kind, name), (n, members) in threads.items()), reverse=True)
    return {"seconds": after["time"] - before["time"], "cpu_ms": cpu, "wakeups": wakeups, "threads": by_count}


# Ending what a launch left behind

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


def end_of_run(baseline, workdir):
    """The lines every bench ends with (the load it ran under, anything left
    running that it started), and its scratch folder removed."""
    left = alive_outside(baseline)
    print("\nload average %.2f %.2f %.2f" % os.getloadavg())
    print(f"processes left behind: {left if left else 'none'}")
    shutil.rmtree(workdir, ignore_errors=True)
