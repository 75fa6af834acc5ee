"""A stand-in for the desktop's print portal: PreparePrint is answered as the
user would answer the print dialog (print, with these settings, or cancel);
Print receives the document the application rendered, which is kept."""

import os
import threading

from gi.repository import GLib

from .bus_service import BusService

_INTERFACE = """
<node><interface name="org.freedesktop.portal.Print">
  <method name="PreparePrint">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
  <method name="Print">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
  </method>
</interface></node>
"""

PRINT, CANCELLED = 0, 1


class PrintPortal:
    """prepared() lists the PreparePrint calls (parent, title, options);
    printed() lists the documents handed to Print, as bytes with their token."""

    def __init__(self, settings=None, answer=PRINT):
        self._settings = settings or {}
        self._answer = answer
        self._lock = threading.Condition()
        self._prepared = []
        self._printed = []
        self._next_token = 41
        self._service = BusService("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   _INTERFACE, self._call, with_fds=True)

    def prepared(self):
        with self._lock:
            return list(self._prepared)

    def printed(self):
        with self._lock:
            return list(self._printed)

    def wait_for_prints(self, count, timeout):
        with self._lock:
            self._lock.wait_for(lambda: len(self._printed) >= count, timeout)
            return list(self._printed)

    def stop(self):
        self._service.stop()

    def _call(self, method, args, sender, fds):
        options = args[-1]
        handle = "/org/freedesktop/portal/desktop/request/{}/{}".format(
            sender.lstrip(":").replace(".", "_"), options.get("handle_token", "t"))
        if method == "PreparePrint":
            parent, title, _settings, _setup, _options = args
            with self._lock:
                self._next_token += 1
                token = self._next_token
                self._prepared.append({"parent": parent, "title": title, "token": token})
            results = {"settings": GLib.Variant("a{sv}", {k: GLib.Variant("s", v) for k, v in self._settings.items()}),
                       "page-setup": GLib.Variant("a{sv}", {}),
                       "token": GLib.Variant("u", token)}
            response = self._answer
        else:
            parent, title, index, _options = args
            document = self._read_all(fds[index]) if index < len(fds) else b""
            for fd in fds:
                os.close(fd)
            with self._lock:
                self._printed.append({"title": title, "token": options.get("token"), "document": document})
                self._lock.notify_all()
            results, response = {}, PRINT
        self._service.after_reply(lambda: self._service.emit(
            "Response", GLib.Variant("(ua{sv})", (response, results)), handle, "org.freedesktop.portal.Request"))
        return GLib.Variant("(o)", (handle,))

    @staticmethod
    def _read_all(fd):
        os.lseek(fd, 0, os.SEEK_SET)
        chunks = []
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)
