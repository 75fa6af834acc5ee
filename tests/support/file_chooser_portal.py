"""A stand-in for the desktop's file-chooser portal: it records each OpenFile
call and answers it, as the user would, with files or a dismissal."""

import pathlib
import threading

from gi.repository import GLib

from .bus_service import BusService

_INTERFACE = """
<node><interface name="org.freedesktop.portal.FileChooser">
  <method name="OpenFile">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="o" direction="out"/>
  </method>
</interface></node>
"""

CHOSEN, CANCELLED = 0, 1


class FileChooserPortal:
    """answer(call) gives (response, paths) for each recorded call, a dict of
    the parent window, title and options."""

    def __init__(self, answer):
        self._answer = answer
        self._lock = threading.Lock()
        self._calls = []
        self._service = BusService("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   _INTERFACE, self._open_file, with_sender=True)

    def calls(self):
        with self._lock:
            return list(self._calls)

    def stop(self):
        self._service.stop()

    def _open_file(self, method, args, sender):
        parent, title, options = args
        call = {"parent": parent, "title": title, "options": options}
        with self._lock:
            self._calls.append(call)
        token = options.get("handle_token", f"t{len(self._calls)}")
        handle = "/org/freedesktop/portal/desktop/request/{}/{}".format(
            sender.lstrip(":").replace(".", "_"), token)
        response, paths = self._answer(call)
        results = {"uris": GLib.Variant("as", [pathlib.Path(p).as_uri() for p in paths])} if paths else {}
        self._service.after_reply(lambda: self._service.emit(
            "Response", GLib.Variant("(ua{sv})", (response, results)), handle, "org.freedesktop.portal.Request"))
        return GLib.Variant("(o)", (handle,))
