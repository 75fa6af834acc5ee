"""A stand-in for the desktop's notification server on the session bus, so
tests can read the notices the shell sends."""

import threading

from gi.repository import GLib

from .bus_service import BusService

_INTERFACE = """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>
"""


class NotificationServer:
    """Owns org.freedesktop.Notifications until stopped; notices() lists
    (summary, body) of every notice received."""

    def __init__(self):
        self._lock = threading.Lock()
        self._notices = []
        self._icons = []
        self._service = BusService("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                   _INTERFACE, self._answer)

    def notices(self):
        with self._lock:
            return list(self._notices)

    def icons(self):
        """The icon of each notice, in order: the named application icon, or
        the image the hints name."""
        with self._lock:
            return list(self._icons)

    def click(self, number):
        """Activates the notice (numbered from 1) as a click on it does."""
        self._service.emit("ActionInvoked", GLib.Variant("(us)", (number, "default")))

    def stop(self):
        self._service.stop()

    def _answer(self, method, args):
        if method == "Notify":
            with self._lock:
                self._notices.append((args[3], args[4]))
                self._icons.append(args[2] or args[6].get("image-path", ""))
                return GLib.Variant("(u)", (len(self._notices),))
        if method == "GetCapabilities":
            return GLib.Variant("(as)", (["body", "actions"],))
        if method == "GetServerInformation":
            return GLib.Variant("(ssss)", ("test", "test", "1", "1.2"))
        return None
