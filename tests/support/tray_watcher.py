"""A stand-in for the desktop's tray host (org.kde.StatusNotifierWatcher), and
a reader of the item and the menu that an application registers with it."""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from .bus_service import BusService  # noqa: E402
from .waiting import wait_until  # noqa: E402

_INTERFACE = """
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
</interface></node>
"""


class TrayWatcher:
    """Owns org.kde.StatusNotifierWatcher until stopped; items() lists the bus
    names of the items registered with it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._items = []
        self._service = BusService("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   _INTERFACE, self._answer, with_sender=True)

    def items(self):
        with self._lock:
            return list(self._items)

    def wait_for_item(self, timeout=15):
        return wait_until(lambda: (self.items() or [None])[-1], timeout)

    def stop(self):
        self._service.stop()

    def _answer(self, method, args, sender):
        if method == "RegisterStatusNotifierItem":
            with self._lock:
                self._items.append(args[0])
        return None


def _bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(name, path, interface, method, args, reply):
    result = _bus().call_sync(name, path, interface, method, args,
                              GLib.VariantType.new(reply) if reply else None,
                              Gio.DBusCallFlags.NONE, 5000, None)
    return result.unpack() if result else None


def item_property(name, prop):
    return _call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")[0]


def item_list():
    """The items a StatusNotifierWatcher says it holds."""
    return _call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                 "Get", GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                 "(v)")[0]


def menu_path(name):
    return item_property(name, "Menu")


def menu_items(name):
    """The item's menu as [(id, properties), ...] in order."""
    _, (_, _, children) = _call(name, menu_path(name), "com.canonical.dbusmenu", "GetLayout",
                                GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return [(child[0], child[1]) for child in children]


def click(name, label):
    """Clicks the menu item with the label, as a tray host does."""
    for ident, props in menu_items(name):
        if props.get("label") == label:
            _call(name, menu_path(name), "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("s", ""), 0)), None)
            return
    raise AssertionError(f"no tray menu item {label!r}")
