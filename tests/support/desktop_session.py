"""A real desktop session, started headless inside the test sandbox: GNOME,
KDE Plasma or sway on Wayland, with that desktop's own portals, tray host
and notification server, run as an unprivileged user (the compositors
refuse root) on a session bus of its own.

The user exists only in the sandbox's mount namespace (its passwd and group
lines are bind-mounted over the machine's), so nothing is added to the
machine itself."""

import hashlib
import os
import pathlib
import shutil
import subprocess
import tempfile

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from .processes import Program  # noqa: E402
from .waiting import wait_until  # noqa: E402

USER, UID = "tamblin-desk", 4242
SERVICES = pathlib.Path("/usr/share/dbus-1/services")
PORTALS = pathlib.Path("/usr/share/xdg-desktop-portal/portals")
SIZE = (1280, 800)
# What is worth keeping between runs on one machine (as the apt test keeps its root).
CACHE = pathlib.Path("/var/cache/tamblin-test/desktops")


class DesktopUnavailable(Exception):
    """The desktop could not start here; the message says why."""


def _run(argv, **options):
    return subprocess.run(argv, check=True, capture_output=True, text=True, timeout=30, **options)


def _add_user(folder):
    """The test user, in this mount namespace only."""
    if _user_exists():
        return
    for name, line in (("passwd", f"{USER}:x:{UID}:{UID}::/nonexistent:/bin/sh"),
                       ("group", f"{USER}:x:{UID}:")):
        copy = folder / name
        copy.write_text(pathlib.Path("/etc", name).read_text().rstrip("\n") + "\n" + line + "\n")
        copy.chmod(0o644)
        _run(["mount", "--bind", str(copy), f"/etc/{name}"])


def _user_exists():
    try:
        import pwd
        pwd.getpwnam(USER)
        return True
    except KeyError:
        return False


def _owned_folder(path, mode=0o700):
    """path, and the folders it needs made on the way, the test user's."""
    missing = [p for p in [path, *path.parents] if not p.exists()]
    path.mkdir(parents=True, exist_ok=True)
    for made in [path, *missing]:
        os.chown(made, UID, UID)
    path.chmod(mode)
    return path


class DesktopSession:
    """One desktop, started by start() and ended by stop(). Programs of the
    session (the app under test among them) run through run()."""

    # Per desktop: its name in XDG_CURRENT_DESKTOP, its portal files, and the
    # bus services it may activate.
    KINDS = {
        "gnome": ("GNOME", ["gnome.portal", "gnome-shell.portal"],
                  ["org.freedesktop.impl.portal.desktop.gnome", "org.gnome.Shell.", "ca.desrt.dconf"]),
        "kde": ("KDE", ["kde.portal"],
                ["org.freedesktop.impl.portal.desktop.kde", "org.kde.kglobalaccel", "org.kde.kded5",
                 "org.kde.Spectacle", "org.knopwob.dunst"]),
        "sway": ("sway", ["gtk.portal"], ["org.freedesktop.impl.portal.desktop.gtk", "org.knopwob.dunst"]),
    }

    def __init__(self, kind, artifacts):
        self.kind = kind
        self.desktop, self.portals, self.services = self.KINDS[kind]
        self.artifacts = pathlib.Path(artifacts)
        self.root = pathlib.Path(tempfile.mkdtemp(prefix=f"desktop-{kind}-"))
        self.root.chmod(0o755)
        self.home = self.root / "home"
        self.runtime = self.root / "runtime"
        self.programs = []
        self.env = {}

    # Starting and stopping

    def start(self):
        _add_user(self.root)
        _owned_folder(self.home)
        _owned_folder(self.runtime)
        for sub in (".config", ".local/share/applications", ".cache"):
            _owned_folder(self.home / sub, 0o755)
        portal_dir = self.root / "portals"
        portal_dir.mkdir()
        for name in self.portals:
            shutil.copy(PORTALS / name, portal_dir / name)
        self.env = {
            "HOME": str(self.home), "USER": USER, "LOGNAME": USER,
            "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": str(self.runtime), "XDG_CURRENT_DESKTOP": self.desktop,
            "XDG_SESSION_DESKTOP": self.kind, "XDG_SESSION_TYPE": "wayland",
            "XDG_DESKTOP_PORTAL_DIR": str(portal_dir), "WAYLAND_DISPLAY": "wayland-test",
            "GTK_A11Y": "none", "NO_AT_BRIDGE": "1",
        }
        self._start_bus()
        getattr(self, "_start_" + self.kind)()
        self._update_activation_environment()
        self._start_portal()
        return self

    def stop(self):
        if getattr(self, "_bus_connection", None):
            try:
                self._bus_connection.close_sync(None)
            except GLib.Error:
                pass
            self._bus_connection = None
        for program in reversed(self.programs):
            program.stop()
        self.programs = []
        shutil.rmtree(self.root, True)

    def _start_bus(self):
        services = _owned_folder(self.root / "services", 0o755)
        wanted = ["org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.PermissionStore"] + self.services
        for file in SERVICES.glob("*.service"):
            if any(file.name.startswith(prefix) for prefix in wanted):
                (services / file.name).symlink_to(file)
        config = self.root / "bus.conf"
        config.write_text(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={self.runtime}/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow user="{USER}"/><allow user="root"/>
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
""")
        config.chmod(0o644)
        self.run(["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}"], "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.runtime}/bus"
        if not wait_until(lambda: (self.runtime / "bus").exists(), 10):
            raise DesktopUnavailable("the session bus did not start")

    def _update_activation_environment(self):
        names = ["WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP",
                 "XDG_DESKTOP_PORTAL_DIR", "XDG_RUNTIME_DIR", "DISPLAY", "PATH", "HOME"]
        self.bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "UpdateActivationEnvironment",
                             GLib.Variant("(a{ss})", ({n: self.env[n] for n in names if n in self.env},)),
                             None, Gio.DBusCallFlags.NONE, 5000, None)

    def _start_portal(self):
        self.run(["/usr/libexec/xdg-desktop-portal"], "portal")
        if not wait_until(lambda: self.name_owned("org.freedesktop.portal.Desktop"), 20):
            raise DesktopUnavailable("the desktop portal did not start")

    # The desktops

    def _wait_for_socket(self, program, timeout=20):
        socket = self.runtime / self.env["WAYLAND_DISPLAY"]
        if not wait_until(lambda: socket.exists() or not program.running(), timeout) or not program.running():
            raise DesktopUnavailable(f"{self.kind} did not start:\n" + program.log()[-2000:])

    def _start_gnome(self):
        # In a container the shell takes the logind path when systemd's seat
        # folder exists, and it needs a system bus: both are given a private
        # stand-in in this mount namespace.
        for folder in ("/run/systemd", "/run/dbus"):
            pathlib.Path(folder).mkdir(exist_ok=True)
            _run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", folder])
        config = self.root / "system-bus.conf"
        config.write_text("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/>
    <allow send_type="method_return"/><allow send_type="error"/><allow send_type="signal"/>
  </policy>
</busconfig>
""")
        self.programs.append(Program(["dbus-daemon", "--nofork", "--nopidfile", f"--config-file={config}"],
                                     self.artifacts / f"{self.kind}-system-bus.log"))
        wait_until(lambda: pathlib.Path("/run/dbus/system_bus_socket").exists(), 10)
        self.env["XDG_DATA_DIRS"] = f"{self.home}/.local/share:/usr/local/share:/usr/share"
        # Without a display manager the shell announces, over the window's
        # title bar, that it cannot lock the screen: once per user, as it
        # had for this one at an earlier login.
        shown = _owned_folder(self.home / ".local/share/gnome-shell", 0o755) / "lock-warning-shown"
        shown.touch()
        os.chown(shown, UID, UID)
        shell = self.run(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                          f"{SIZE[0]}x{SIZE[1]}", "--wayland-display", self.env["WAYLAND_DISPLAY"]], "gnome-shell")
        if not wait_until(lambda: "GNOME Shell started" in shell.log() or not shell.running(), 60) \
                or not shell.running():
            raise DesktopUnavailable("gnome-shell did not start:\n" + shell.log()[-2000:])
        # It starts in the overview; a user sees the desktop after a login.
        self.set_gnome_overview(False)

    def set_gnome_overview(self, shown):
        self.bus().call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                             GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", shown))),
                             None, Gio.DBusCallFlags.NONE, 5000, None)

    def _start_kde(self):
        # kwin_wayland carries a file capability, which a container may
        # refuse to grant; a copy without it runs the same.
        kwin = self.root / "kwin_wayland"
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        kwin.chmod(0o755)
        program = self.run([str(kwin), "--virtual", "--width", str(SIZE[0]), "--height", str(SIZE[1]),
                            "--no-lockscreen", "--socket", self.env["WAYLAND_DISPLAY"]], "kwin")
        self._wait_for_socket(program)
        if not wait_until(lambda: self.name_owned("org.kde.KWin") or not program.running(), 20):
            raise DesktopUnavailable("kwin_wayland did not start:\n" + program.log()[-2000:])
        self._update_activation_environment()
        self._kde_config_updates()
        self.run(["kded5"], "kded5")
        if not wait_until(lambda: self.name_owned("org.kde.kded5"), 30):
            raise DesktopUnavailable("kded5 did not start")
        # The tray watcher is a kded module that the panel loads when it starts.
        self.bus().call_sync("org.kde.kded5", "/kded", "org.kde.kded5", "loadModule",
                             GLib.Variant("(s)", ("statusnotifierwatcher",)), None, Gio.DBusCallFlags.NONE, 20000, None)
        if not wait_until(lambda: self.name_owned("org.kde.StatusNotifierWatcher"), 10):
            raise DesktopUnavailable("kded5 did not start its tray watcher")
        self._start_dunst()

    def _kde_config_updates(self):
        """kded first brings every KDE program's settings up to date: a
        minute on a fresh home (some of the update helpers wait on services
        a full Plasma session has), which a real login did long before.
        The record of what was done is kept for the next run on this machine."""
        updates = pathlib.Path("/usr/share/kconf_update")
        key = hashlib.sha256("".join(f"{f.name}{f.stat().st_mtime_ns}\n" for f in sorted(updates.iterdir()))
                             .encode()).hexdigest()[:16]
        cached = CACHE / f"kconf_updaterc-{key}"
        record = self.home / ".config/kconf_updaterc"
        if not cached.exists():
            self.run_once(["/usr/lib/x86_64-linux-gnu/libexec/kf5/kconf_update"], timeout=300)
            CACHE.mkdir(parents=True, exist_ok=True)
            shutil.copy(record, cached.with_suffix(".new"))
            cached.with_suffix(".new").rename(cached)
        else:
            shutil.copy(cached, record)
            os.chown(record, UID, UID)

    def _start_sway(self):
        config = self.root / "sway.conf"
        config.write_text(f"""output HEADLESS-1 resolution {SIZE[0]}x{SIZE[1]} position 0 0
xwayland disable
default_border none
bar {{
  position top
  tray_output *
  status_command while date +%H:%M; do sleep 60; done
}}
""")
        config.chmod(0o644)
        env = dict(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                   SWAYSOCK=str(self.runtime / "sway.sock"))
        self.env.update(env)
        # sway picks its socket's name itself.
        program = self.run(["sway", "-c", str(config)], "sway", env={"WAYLAND_DISPLAY": ""})
        socket = wait_until(lambda: next(self.runtime.glob("wayland-*[0-9]"), None) or not program.running(), 20)
        if not socket or not program.running():
            raise DesktopUnavailable("sway did not start:\n" + program.log()[-2000:])
        self.env["WAYLAND_DISPLAY"] = socket.name
        if not wait_until(lambda: self.name_owned("org.kde.StatusNotifierWatcher") or not program.running(), 20):
            raise DesktopUnavailable("swaybar did not host a tray:\n" + program.log()[-2000:])
        self._update_activation_environment()
        self._start_dunst()

    def _start_dunst(self):
        config = self.root / "dunstrc"
        config.write_text("[global]\n    follow = none\n    sticky_history = yes\n")
        config.chmod(0o644)
        self.run(["dunst", "-config", str(config)], "dunst")
        if not wait_until(lambda: self.name_owned("org.freedesktop.Notifications"), 20):
            raise DesktopUnavailable("dunst did not start")

    # Using the session

    def run(self, argv, name, env=None, **options):
        """A program of the session, run as its user with its environment
        (plus env); stopped with the session at the latest."""
        program = Program(argv, self.artifacts / f"{self.kind}-{name}.log", env={**self.env, **(env or {})},
                          user=UID, group=UID, extra_groups=[], cwd=str(self.home), **options)
        self.programs.append(program)
        return program

    def run_once(self, argv, timeout=30):
        """A short command of the session; its completed process."""
        return subprocess.run(argv, env=self.env, user=UID, group=UID, extra_groups=[], cwd=str(self.home),
                              capture_output=True, text=True, timeout=timeout)

    def bus(self):
        """The session bus, seen from the test."""
        if not getattr(self, "_bus_connection", None):
            self._bus_connection = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
        return self._bus_connection

    def name_owned(self, name):
        try:
            return self.bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                                        Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        except GLib.Error:
            return False

    @property
    def portal_backend(self):
        """The bus name of this desktop's portal backend."""
        return {"gnome": "org.freedesktop.impl.portal.desktop.gnome", "kde": "org.freedesktop.impl.portal.desktop.kde",
                "sway": "org.freedesktop.impl.portal.desktop.gtk"}[self.kind]

    def end_service(self, name):
        """Ends the program that owns name on the session bus (the bus starts
        it again when it is next asked for)."""
        try:
            pid = self.bus().call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)),
                                       GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        except GLib.Error:
            return
        os.kill(pid, 15)
        wait_until(lambda: not self.name_owned(name), 5)

    def tray_items(self):
        """The items the desktop's tray watcher holds."""
        return self.bus().call_sync(
            "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
            None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]

    def screenshot(self, path):
        """The whole screen as the desktop's own tool takes it, as a PNG at path."""
        shot = self.runtime / "shot.png"
        if shot.exists():
            shot.unlink()
        if self.kind == "sway":
            done = self.run_once(["grim", str(shot)])
        elif self.kind == "kde":
            done = self.run_once(["spectacle", "--background", "--nonotify", "--fullscreen", "--output", str(shot)])
        else:
            done = self._gnome_screenshot(shot)
        if not shot.exists():
            raise AssertionError(f"no screenshot on {self.kind}: {done}")
        shutil.copy(shot, path)
        return path

    def _gnome_screenshot(self, shot):
        # The shell takes screenshots only for callers it knows by bus name.
        bus = self._second_connection()
        try:
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.gnome.Screenshot", 0)), None, Gio.DBusCallFlags.NONE, 5000, None)
            return bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                                 "org.gnome.Shell.Screenshot", "Screenshot",
                                 GLib.Variant("(bbs)", (False, False, str(shot))), None, Gio.DBusCallFlags.NONE,
                                 20000, None).unpack()
        finally:
            bus.close_sync(None)

    def _second_connection(self):
        return Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def gnome_windows(self):
        """The shell's own view of its windows (app id, title, focus), asked
        as the desktop's portal asks it."""
        bus = self._second_connection()
        try:
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.freedesktop.impl.portal.desktop.gtk", 0)), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
            return bus.call_sync("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect",
                                 "org.gnome.Shell.Introspect", "GetWindows", None, None, Gio.DBusCallFlags.NONE,
                                 5000, None).unpack()[0]
        finally:
            bus.close_sync(None)
