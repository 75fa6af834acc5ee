"""A stand-in for the desktop's settings portal: it publishes the light or
dark preference (org.freedesktop.appearance color-scheme) and its changes."""

from gi.repository import GLib

from .bus_service import BusService

_INTERFACE = """
<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>
"""

PREFER_DARK, PREFER_LIGHT = 1, 2


class AppearancePortal:
    def __init__(self, color_scheme):
        self.color_scheme = color_scheme
        self._service = BusService("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   _INTERFACE, self._answer)

    def change(self, color_scheme):
        self.color_scheme = color_scheme
        self._service.emit("SettingChanged", GLib.Variant(
            "(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", color_scheme))))

    def stop(self):
        self._service.stop()

    def _answer(self, method, args):
        # Read boxes the value once more than the signal does.
        return GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", self.color_scheme)),))
