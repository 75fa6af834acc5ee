"""A small HTTP CONNECT proxy for tests: it records each tunnel's target and
connects to it from a source address of its own, so that the server can tell
what came through the proxy from what came directly."""

import select
import socket
import threading


class ConnectProxy:
    def __init__(self, source_address=None, host="127.0.0.1"):
        self._source = source_address
        self._lock = threading.Lock()
        self._targets = []
        self._stopping = threading.Event()
        self._listener = socket.create_server((host, 0))
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self.url = f"http://{host}:{self.port}"
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def targets(self):
        """The "host:port" of every tunnel asked for, in order."""
        with self._lock:
            return list(self._targets)

    def stop(self):
        self._stopping.set()
        self._thread.join(5)
        self._listener.close()

    def _accept(self):
        while not self._stopping.is_set():
            try:
                client, _ = self._listener.accept()
            except OSError:
                continue
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        with client:
            client.settimeout(10)
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 16384:
                chunk = client.recv(4096)
                if not chunk:
                    return
                head += chunk
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1").split()
            if len(request_line) < 2 or request_line[0] != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            target = request_line[1]
            with self._lock:
                self._targets.append(target)
            host, _, port = target.rpartition(":")
            try:
                upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10,
                                                    source_address=(self._source, 0) if self._source else None)
            except (OSError, ValueError):
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            with upstream:
                client.sendall(b"HTTP/1.1 200 Connection Established\r\n\r\n")
                rest = head.split(b"\r\n\r\n", 1)[1]
                if rest:
                    upstream.sendall(rest)
                self._pipe(client, upstream)

    def _pipe(self, a, b):
        a.setblocking(False)
        b.setblocking(False)
        while not self._stopping.is_set():
            readable, _, _ = select.select([a, b], [], [], 0.5)
            for source in readable:
                other = b if source is a else a
                try:
                    data = source.recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    return
                if not data:
                    return
                other.setblocking(True)
                try:
                    other.sendall(data)
                except OSError:
                    return
                other.setblocking(False)
