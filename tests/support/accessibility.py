"""The accessibility bus, as a screen reader reaches the window: the session's
at-spi bus launcher (the sandbox's session bus activates nothing by itself),
and the window's accessible tree read through libatspi."""

import os
import subprocess

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from .processes import Program  # noqa: E402
from .waiting import wait_until  # noqa: E402


def start_bus(log_path):
    """Starts the accessibility bus for this session (its registry comes up on
    it by activation); returns the launcher, to stop when done."""
    launcher = Program(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], log_path)
    ready = wait_until(lambda: subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.a11y.Bus.GetAddress"], capture_output=True).returncode == 0, 10)
    if not ready:
        launcher.stop()
        raise AssertionError("the accessibility bus did not start")
    return launcher


def shell_environment(base=None, **extra):
    """The shell's environment with its accessibility on (the sandbox turns
    it off for every other test)."""
    env = dict(base or os.environ)
    env.pop("GTK_A11Y", None)
    env.pop("NO_AT_BRIDGE", None)
    env.update(extra)
    return env


def _fresh(node):
    """libatspi keeps what it read: read it live instead."""
    node.set_cache_mask(Atspi.Cache.NONE)
    return node


def application(pid, timeout=20):
    """The accessible application of the process, once it has registered."""
    def find():
        desktop = _fresh(Atspi.get_desktop(0))
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return _fresh(app)
            except gi.repository.GLib.Error:
                continue
        return None
    return wait_until(find, timeout, interval=0.2)


def nodes(root, limit=4000, showing_only=True):
    """Every accessible under root that is shown (depth first), as
    (role name, name, accessible) triples."""
    found = []

    def walk(node, depth):
        if node is None or len(found) >= limit or depth > 60:
            return
        try:
            states = node.get_state_set()
            # GTK 4.8 marks what is shown as visible, not as showing.
            if showing_only and node is not root and not states.contains(Atspi.StateType.VISIBLE):
                return
            found.append((node.get_role_name(), node.get_name() or "", node))
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except gi.repository.GLib.Error:
            return
    walk(root, 0)
    return found


def text_of(node):
    """The text an accessible shows (a label's, an entry's)."""
    try:
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except gi.repository.GLib.Error:
        return ""


def described_by(node):
    """The names of the accessibles that describe node (its description
    relation, which GTK fills from the widgets it points at)."""
    return [relation.get_target(i).get_name() for relation in node.get_relation_set()
            if relation.get_relation_type() == Atspi.RelationType.DESCRIBED_BY
            for i in range(relation.get_n_targets())]


def named(root, role, name):
    """The shown accessibles with this role and name."""
    return [node for r, n, node in nodes(root) if r == role and n == name]


def sensitive(node):
    """Whether the accessible takes input now (a prompt's buttons wait a
    moment after it appears)."""
    return node.get_state_set().contains(Atspi.StateType.SENSITIVE)


def press(node):
    """The accessible's first action ("click", "activate"), as a screen
    reader user would press it."""
    if Atspi.Action.get_n_actions(node) < 1:
        raise AssertionError(f"{node.get_role_name()} {node.get_name()!r} has no action")
    return Atspi.Action.do_action(node, 0)


def published_page_names(pids, limit=2000):
    """The names in the accessible trees that the web engine's processes
    (among pids, with the bus proxies they talk through) publish on the
    accessibility bus under their own objects, whether or not the window's
    tree leads to them."""
    from gi.repository import Gio, GLib
    session = Gio.bus_get_sync(Gio.BusType.SESSION)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

    def call(name, path, interface, method, args=None):
        return bus.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 3000, None).unpack()

    names = []

    def walk(owner, path, depth):
        if len(names) >= limit or depth > 30:
            return
        names.append(call(owner, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0])
        for child_owner, child_path in call(owner, path, "org.a11y.atspi.Accessible", "GetChildren")[0]:
            walk(child_owner, child_path, depth + 1)

    root = "/org/a11y/webkit/accessible"
    for owner in call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames")[0]:
        if not owner.startswith(":"):
            continue
        try:
            if call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (owner,)))[0] not in pids:
                continue
            xml = call(owner, root, "org.freedesktop.DBus.Introspectable", "Introspect")[0]
        except GLib.Error:
            continue
        for node in Gio.DBusNodeInfo.new_for_xml(xml).nodes:
            try:
                walk(owner, f"{root}/{node.path}", 0)
            except GLib.Error:
                continue
    return names
