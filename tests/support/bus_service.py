"""A desktop service stood in for on the session bus: owns a name, answers
one interface's methods from Python, and sends its signals."""

import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


class BusService:
    """Serves `interface_xml` at `path` under `name` until stopped. answer(method,
    args) returns the reply as a GLib.Variant tuple, or None for no values;
    with_sender, answer(method, args, sender) is told the caller's bus name;
    with_fds as well, answer(method, args, sender, fds) gets the file
    descriptors the call carried (its "h" arguments index them)."""

    def __init__(self, name, path, interface_xml, answer, with_sender=False, with_fds=False):
        self._path = path
        self._answer = answer
        self._with_sender = with_sender or with_fds
        self._with_fds = with_fds
        self._info = Gio.DBusNodeInfo.new_for_xml(interface_xml).interfaces[0]
        self._context = GLib.MainContext.new()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._ready = threading.Event()
        self._bus = None
        self._registration = self._owner = 0
        self._thread = threading.Thread(target=self._run, args=(name,), daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError(f"could not own {name} on the session bus")

    def emit(self, signal, args, path=None, interface=None):
        """Sends one of the interface's signals with args (a GLib.Variant tuple),
        or a signal of another object the service stands for."""
        self._bus.emit_signal(None, path or self._path, interface or self._info.name, signal, args)
        self._bus.flush_sync(None)

    def after_reply(self, action):
        """Runs action on the service's thread once the current call is answered."""
        def run(*_):
            action()
            return False
        source = GLib.idle_source_new()
        source.set_callback(run)
        source.attach(self._context)

    def stop(self):
        """Lets go of the name and the object, so that another stand-in in this
        process (which shares one bus connection) can take them."""
        def leave():
            Gio.bus_unown_name(self._owner)
            self._bus.unregister_object(self._registration)
            self._loop.quit()
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, leave)
        self._thread.join(5)

    def _run(self, name):
        self._context.push_thread_default()
        self._bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self._registration = self._bus.register_object(self._path, self._info, self._call, None, None)
        self._owner = Gio.bus_own_name_on_connection(self._bus, name, Gio.BusNameOwnerFlags.NONE,
                                                     lambda *_: self._ready.set(), None)
        self._loop.run()

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if self._with_fds:
            fd_list = invocation.get_message().get_unix_fd_list()
            reply = self._answer(method, args, sender, fd_list.steal_fds() if fd_list else [])
        elif self._with_sender:
            reply = self._answer(method, args, sender)
        else:
            reply = self._answer(method, args)
        invocation.return_value(reply)
