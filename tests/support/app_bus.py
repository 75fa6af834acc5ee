"""The running shell as the session bus sees it: its application name, the
menu bar model it exports and the actions behind the items."""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def _object_path(app_id):
    return "/" + app_id.replace(".", "/")


def _bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(app_id, path, interface, method, args, reply):
    result = _bus().call_sync(app_id, path, interface, method, args, GLib.VariantType.new(reply),
                              Gio.DBusCallFlags.NONE, 5000, None)
    return result.unpack()


def name_owner(app_id):
    """The unique bus name that owns the application's name, or None."""
    try:
        return _call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "GetNameOwner", GLib.Variant("(s)", (app_id,)), "(s)")[0]
    except GLib.Error:
        return None


def owner_pid(app_id):
    owner = name_owner(app_id)
    if owner is None:
        return None
    return _call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", GLib.Variant("(s)", (owner,)), "(u)")[0]


def menu_bar(app_id):
    """The exported menu bar as [(menu label, [item, ...]), ...], each item a
    dict of its attributes (label, action, accel, ...); sections flattened."""
    path = _object_path(app_id) + "/menus/menubar"
    groups = {}
    wanted = [0]
    bus = _bus()
    try:
        while wanted:
            args = GLib.Variant("(au)", (wanted,))
            reply = bus.call_sync(app_id, path, "org.gtk.Menus", "Start", args,
                                  GLib.VariantType.new("(a(uuaa{sv}))"), Gio.DBusCallFlags.NONE, 5000, None)
            wanted = []
            for group, menu, items in reply.unpack()[0]:
                groups[(group, menu)] = items
                for item in items:
                    for link in (":section", ":submenu"):
                        if link in item and item[link][0] not in {g for g, _ in groups} | set(wanted):
                            wanted.append(item[link][0])
    finally:
        bus.call_sync(app_id, path, "org.gtk.Menus", "End",
                      GLib.Variant("(au)", ([g for g, _ in groups],)), None, Gio.DBusCallFlags.NONE, 5000, None)

    def flatten(key):
        out = []
        for item in groups.get(key, []):
            if ":section" in item:
                out += flatten(tuple(item[":section"]))
            else:
                out.append(item)
        return out

    return [(item["label"], flatten(tuple(item[":submenu"]))) for item in flatten((0, 0))]


def activate(app_id, action):
    """Activates an application action (its name without "app.") as a menu
    item does."""
    _call(app_id, _object_path(app_id), "org.gtk.Actions", "Activate",
          GLib.Variant("(sava{sv})", (action, [], {})), "()")
