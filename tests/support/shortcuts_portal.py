"""A stand-in for the desktop's GlobalShortcuts portal: sessions, binding
(granted, or turned down as the desktop's dialog would) and presses."""

import threading

from gi.repository import GLib

from .bus_service import BusService

_INTERFACE = """
<node><interface name="org.freedesktop.portal.GlobalShortcuts">
  <method name="CreateSession">
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
  <method name="BindShortcuts">
    <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
  <method name="ListShortcuts">
    <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
  <signal name="Activated">
    <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
  </signal>
</interface></node>
"""

GRANT, TURN_DOWN = 0, 1
# As KDE Plasma 5.27's portal: only the shortcuts CreateSession brings are
# bound, and BindShortcuts answers with an empty list.
BINDS_AT_SESSION = "binds at session"
PATH = "/org/freedesktop/portal/desktop"


class ShortcutsPortal:
    """answer is GRANT or TURN_DOWN for BindShortcuts, or BINDS_AT_SESSION;
    bound() lists the (id, preferred trigger) pairs bound."""

    def __init__(self, answer=GRANT):
        self.answer = answer
        self._lock = threading.Lock()
        self._bound = []
        self._session = None
        self._service = BusService("org.freedesktop.portal.Desktop", PATH, _INTERFACE, self._call,
                                   with_sender=True)

    def bound(self):
        with self._lock:
            return list(self._bound)

    def press(self, ident="quick-ask"):
        self._service.emit("Activated", GLib.Variant("(osta{sv})", (self._session, ident, 0, {})))

    def stop(self):
        self._service.stop()

    def _respond(self, handle, code, results):
        self._service.after_reply(lambda: self._service.emit(
            "Response", GLib.Variant("(ua{sv})", (code, results)), path=handle,
            interface="org.freedesktop.portal.Request"))

    def _call(self, method, args, sender):
        caller = sender[1:].replace(".", "_")
        if method == "CreateSession":
            options = args[0]
            handle = f"{PATH}/request/{caller}/{options['handle_token']}"
            self._session = f"{PATH}/session/{caller}/{options['session_handle_token']}"
            if self.answer == BINDS_AT_SESSION:
                with self._lock:
                    self._bound += [(ident, props.get("preferred_trigger"))
                                    for ident, props in options.get("shortcuts", [])]
            self._respond(handle, 0, {"session_handle": GLib.Variant("s", self._session)})
            return GLib.Variant("(o)", (handle,))
        if method == "ListShortcuts":
            handle = f"{PATH}/request/{caller}/{args[1]['handle_token']}"
            listed = [(ident, {"description": GLib.Variant("s", ""),
                               "trigger_description": GLib.Variant("s", "Ctrl+Alt+Space")})
                      for ident, _ in self.bound()]
            self._respond(handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", listed)})
            return GLib.Variant("(o)", (handle,))
        session, shortcuts, _, options = args
        handle = f"{PATH}/request/{caller}/{options['handle_token']}"
        if self.answer == BINDS_AT_SESSION:
            self._respond(handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", [])})
            return GLib.Variant("(o)", (handle,))
        with self._lock:
            self._bound += [(ident, props.get("preferred_trigger")) for ident, props in shortcuts]
        if self.answer == GRANT:
            granted = [(ident, {"description": GLib.Variant("s", props.get("description", "")),
                                "trigger_description": GLib.Variant("s", "Ctrl+Alt+Space")})
                       for ident, props in shortcuts]
            self._respond(handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", granted)})
        else:
            self._respond(handle, 1, {})
        return GLib.Variant("(o)", (handle,))
