"""The programs the benches compare: the shell under test and its three
peers, launched the same way by every bench. The peers open the configured
launcher page from a file:// address; its script probes the same absolute
https address as in the shell and then replaces itself with the stand-in's
/chat page, so all four make the same requests and show the same pages."""

import os
import pathlib
import shutil
import subprocess
import sys
import time

MINIBROWSER_6 = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser"
MINIBROWSER_41 = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CHROMIUM = "/usr/bin/chromium"
SETPRIV = "/usr/bin/setpriv"
PROBE_PATH = "/assets/tamblin-star-v8-48.png"
SANDBOX_VARIABLES = ("TAMBLIN_TEST_CERT", "TAMBLIN_TEST_KEY", "TAMBLIN_TEST_DOMAIN", "TAMBLIN_TEST_CA", "DISPLAY")


class Launch:
    def __init__(self, label, argv, env=None, prepare=None):
        self.label = label
        self.argv = argv
        self.env = env or {}
        self.prepare = prepare  # called before each launch (fresh profile folders)

    @property
    def is_shell(self):
        return self.label.startswith("tamblin")

    @property
    def is_webkit(self):
        return self.is_shell or self.label.startswith("MiniBrowser")

    def file_stem(self):
        return self.label.replace(" ", "-")


def require_sandbox(bench):
    """Stops with a hint unless the bench runs inside tests/support/sandbox.sh."""
    if not all(os.environ.get(variable) for variable in SANDBOX_VARIABLES):
        sys.exit(f"{bench} bench: run it through bench/{bench}/run.sh (it sets up the sandbox)")


def build_files(build, bench):
    """The shell and the configured launcher page of a build folder."""
    build = pathlib.Path(build).resolve()
    shell, page = build / "shell" / "tamblin", build / "page" / "index.html"
    for path in (shell, page):
        if not path.exists():
            sys.exit(f"{bench} bench: missing {path}")
    return shell, page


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
    # keep theirs, which costs them processes and memory. As root it would
    # also raise its main, IO and compositor threads to nice -8, which a
    # user's Chromium cannot do (that takes CAP_SYS_NICE): on a busy machine
    # they would take the cores from everything else. Without that
    # capability it runs as it does for a user.
    as_user = [SETPRIV, "--bounding-set", "-sys_nice"] if os.access(SETPRIV, os.X_OK) else []
    argv = as_user + [CHROMIUM, "--no-sandbox", f"--user-data-dir={profile}", "--no-first-run",
            "--no-default-browser-check", "--password-store=basic", "--disable-component-update",
            f"--app={page.as_uri()}"]
    return Launch("Chromium --app", argv, env={"HOME": str(home)}, prepare=prepare)


def all_launches(shell, page, workdir, shell_env=(), shell_variants=(), only=()):
    """The shell (and its variants: 'LABEL NAME=VALUE...', an environment
    added to its own), then the peers that are installed; only those whose
    label starts with one of `only`, when given."""
    base_env = dict(item.split("=", 1) for item in shell_env)
    launches = [Launch("tamblin", [str(shell)], env=base_env)]
    for variant in shell_variants:
        label, *settings = variant.split()
        launches.append(Launch(f"tamblin {label}", [str(shell)],
                               env={**base_env, **dict(item.split("=", 1) for item in settings)}))
    for label, path in (("MiniBrowser 6.0", MINIBROWSER_6), ("MiniBrowser 4.1", MINIBROWSER_41)):
        if os.access(path, os.X_OK):
            launches.append(Launch(label, [path, page.as_uri()]))
        else:
            print(f"{label}: not installed ({path}); scripts/install-deps.sh installs it")
    if os.access(CHROMIUM, os.X_OK):
        launches.append(chromium_launch(page, workdir, os.environ["TAMBLIN_TEST_CA"]))
    else:
        print("Chromium: not installed; scripts/install-deps.sh installs it")
    if only:
        launches = [l for l in launches if any(l.label.startswith(o) for o in only)]
    return launches


def print_launches(launches):
    for launch in launches:
        extra = " ".join(f"{k}={v}" for k, v in launch.env.items() if k != "HOME")
        print(f"{launch.label + ':':<17} {(extra + ' ') if extra else ''}{' '.join(launch.argv)}")
    print(f"display {os.environ['DISPLAY']} (Xvfb: software GL), service "
          f"https://{os.environ['TAMBLIN_TEST_DOMAIN']} (local stand-in)")
    print("load average %.2f %.2f %.2f (figures move with the machine's load)" % os.getloadavg(), flush=True)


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
