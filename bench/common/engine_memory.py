"""The WebKit engine's own count of a page's memory, by its categories,
read through the engine's remote inspector (its HTTP server, which a
WebKit program starts when WEBKIT_INSPECTOR_HTTP_SERVER names an address).

On Linux the engine counts three categories: the script heap
("javascript"), decoded images ("images") and the rest of the web
process's footprint ("other"); the others read 0. A reading attaches an
inspector to the page for a moment, so the benches take it after their own
figures, and only when asked."""

import base64
import itertools
import json
import os
import re
import socket
import struct
import time
import urllib.request

VARIABLE = "WEBKIT_INSPECTOR_HTTP_SERVER"
CATEGORIES = ("javascript", "images", "other")
FIRST_PORT = 9301


class InspectorError(Exception):
    pass


def environment(index):
    """The variable that makes the index-th launch serve its inspector on a
    port of its own (one launch's port may still be closing when the next
    starts)."""
    return {VARIABLE: f"127.0.0.1:{FIRST_PORT + index}"}


def port_of(env):
    address = env.get(VARIABLE)
    return int(address.rsplit(":", 1)[1]) if address else None


class _WebSocket:
    """Just enough of RFC 6455 for the inspector: text messages both ways."""

    def __init__(self, port, path, timeout):
        self._sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self._sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                            f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        self._pending = b""
        while b"\r\n\r\n" not in self._pending:
            self._pending += self._recv()
        head, _, self._pending = self._pending.partition(b"\r\n\r\n")
        status = head.split(b"\r\n")[0]
        if b" 101 " not in status:
            raise InspectorError(f"the inspector refused the connection: {status.decode(errors='replace')}")

    def _recv(self):
        chunk = self._sock.recv(65536)
        if not chunk:
            raise InspectorError("the inspector closed the connection")
        return chunk

    def _read(self, n):
        while len(self._pending) < n:
            self._pending += self._recv()
        data, self._pending = self._pending[:n], self._pending[n:]
        return data

    def send(self, text):
        payload = text.encode()
        n = len(payload)
        if n < 126:
            head = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 1 << 16:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            head = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        mask = os.urandom(4)  # a client masks every frame
        self._sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else None
            data = self._read(n)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = first & 0x0F
            if opcode == 0x8:
                raise InspectorError("the inspector closed the connection")
            if opcode in (0x9, 0xA):  # ping, pong
                continue
            message += data
            if first & 0x80:
                return message.decode()

    def close(self):
        self._sock.close()


def _page_socket(port, page_url):
    """The socket path of the last page the inspector lists whose address
    starts with page_url (a launcher page may still be listed beside it)."""
    try:
        listing = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5).read().decode()
    except OSError as error:
        raise InspectorError(f"no inspector on port {port}: {error}") from error
    pages = re.findall(r'class="targeturl">([^<]*)</div>.*?(/socket/\d+/\d+/WebPage)', listing)
    paths = [path for url, path in pages if url.startswith(page_url)]
    if not paths:
        raise InspectorError(f"the inspector lists no page at {page_url} (it lists {[url for url, _ in pages]})")
    return paths[-1]


def read(port, page_url, collect_first=False, timeout=20.0):
    """{category: bytes} from the engine's first memory sample of the page;
    with collect_first, after a full collection of its script heap."""
    ws = _WebSocket(port, _page_socket(port, page_url), timeout)
    try:
        target = None
        ids = itertools.count(1)

        def to_page(method):
            inner_id = next(ids)
            ws.send(json.dumps({"id": next(ids), "method": "Target.sendMessageToTarget",
                                "params": {"targetId": target,
                                           "message": json.dumps({"id": inner_id, "method": method})}}))
            return inner_id

        collection = None
        waiting_for = "the page's target"
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                message = json.loads(ws.receive())
            except TimeoutError:
                break
            method = message.get("method")
            # The page's own inspector is a target inside the connection.
            if method == "Target.targetCreated" and target is None:
                info = message["params"]["targetInfo"]
                if info.get("type") == "page":
                    target = info["targetId"]
                    if collect_first:
                        collection = to_page("Heap.gc")
                        waiting_for = "the collection"
                    else:
                        to_page("Memory.startTracking")
                        waiting_for = "a memory sample"
            elif method == "Target.dispatchMessageFromTarget":
                inner = json.loads(message["params"]["message"])
                if collection is not None and inner.get("id") == collection:
                    collection = None
                    to_page("Memory.startTracking")
                    waiting_for = "a memory sample"
                elif inner.get("method") == "Memory.trackingUpdate":
                    to_page("Memory.stopTracking")
                    return {c["type"]: c["size"] for c in inner["params"]["event"]["categories"]}
        raise InspectorError(f"no answer from the inspector within {timeout:.0f} s: waited for {waiting_for}")
    finally:
        ws.close()
