#!/usr/bin/env python3
"""A local stand-in for the hosted Tamblin service, over HTTPS.

It serves the few paths the desktop client relies on, records every request it
receives, and collects the reports its pages send to /__report. Tests use it
in-process (StandIn); it also runs on its own:

    python3 tests/support/standin.py --cert server.pem --key server.key

Other processes may read /__requests and /__reports and steer it by POSTing
JSON to /__control, for example {"probe": {"delay_ms": 300}}.

Tests can also run scripts in a page that has loaded: run_script() queues a
function body for one document (by the "doc" of its reports); the page fetches
it from /__script and reports the result.
"""

import argparse
import dataclasses
import itertools
import json
import signal
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

if __package__ in (None, ""):
    sys.path.insert(0, __import__("os").path.dirname(__file__))
    from star_png import star_png
    import standin_pages as pages
else:
    from .star_png import star_png
    from . import standin_pages as pages

PROBE_PATH = "/assets/tamblin-star-v8-48.png"
PROBE_KINDS = ("image", "html", "hang", "close")


@dataclasses.dataclass
class ProbeAnswer:
    """How the stand-in answers the launcher's reachability probe.

    kind: "image" (the PNG; with an error status, a short error text instead),
    "html" (a page, not an image), "hang" (never answers) or "close" (drops
    the connection without an answer).
    """
    delay_ms: int = 0
    status: int = 200
    kind: str = "image"

    @classmethod
    def parse(cls, text):
        """From the command-line form: ok, hang, close, html, status=500, delay=300, joined by commas."""
        answer = cls()
        for item in filter(None, text.split(",")):
            key, _, value = item.partition("=")
            if key == "ok":
                continue
            if key in PROBE_KINDS:
                answer.kind = key
            elif key == "status":
                answer.status = int(value)
            elif key == "delay":
                answer.delay_ms = int(value)
            else:
                raise ValueError(f"unknown probe setting: {item}")
        return answer


@dataclasses.dataclass
class Routed:
    """An answer built for one request by a function in StandIn.routes. A
    body that is an iterator of texts or bytes is sent chunk by chunk as it
    yields (chunked transfer encoding): a streamed answer."""
    status: int = 200
    content_type: str = "text/plain; charset=utf-8"
    body: object = b""
    cache_seconds: int = 0  # 0: "no-store", like every other answer
    headers: dict = dataclasses.field(default_factory=dict)  # more header lines (Location, ...)


@dataclasses.dataclass(frozen=True)
class Request:
    method: str
    path: str
    query: dict  # key -> list of values
    raw_query: str
    time: float  # seconds since the epoch, when the request line arrived
    headers: dict = dataclasses.field(default_factory=dict)  # lower-case name -> value
    client: str = ""  # the address the connection came from

    def header(self, name):
        return self.headers.get(name.lower())

    def value(self, key):
        values = self.query.get(key)
        return values[0] if values else None


class StandIn:
    """The stand-in server. Start it, point the client at it, read what it saw."""

    def __init__(self, cert, key, host="127.0.0.1", port=443, domain="tamblin.app"):
        self.domain = domain
        self.probe = ProbeAnswer()
        self.manifest = None  # (status, JSON-able body); None answers 204; "hang" never answers
        self.theme = "light"
        self.lang = "en"
        self.chat_options = {}   # extra keyword arguments of pages.chat_page
        self.login_options = {}  # and of pages.login_page
        self.extra_pages = {}    # path -> HTML text, for paths of a test's own
        self.downloads = {}      # path -> bytes, served as application/octet-stream
        self.page_delays = {}    # path -> seconds to wait before answering
        self.broken_paths = set()  # paths whose requests get no answer: the connection drops
        self.broken_once = set()   # the next request of each path only gets a broken answer
        self.routes = {}         # path -> function(Request) -> Routed, for answers built per request
        self._context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self._context.load_cert_chain(cert, key)
        self._address = (host, port)
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._requests = []
        self._reports = []
        self._jobs = {}  # document id -> scripts waiting for it
        self._job_ids = itertools.count(1)
        self._server = None
        self._plain_server = None
        self._plain_thread = None
        self._thread = None
        self._stopping = threading.Event()
        self._connections = set()

    # Life cycle

    def start(self):
        self._stopping.clear()
        self._server = _Server(self._address, _Handler, self)
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        name="standin", daemon=True)
        self._thread.start()
        return self

    def serve_plain(self, port=80):
        """Also answers over plain HTTP on the same host, for pages that must
        live on another origin (http://127.0.0.1); stopped with the rest."""
        self._plain_server = _Server((self._address[0], port), _Handler, self, tls=False)
        self._plain_thread = threading.Thread(target=self._plain_server.serve_forever,
                                              name="standin-plain", daemon=True)
        self._plain_thread.start()
        return self

    def stop(self):
        if self._server is None:
            return
        self._stopping.set()  # releases hanging answers
        with self._changed:
            self._changed.notify_all()  # and waiting script fetches
        if self._plain_server is not None:
            self._plain_server.shutdown()
            self._plain_server.server_close()
            self._plain_thread.join(timeout=5)
            self._plain_server = None
        self._server.shutdown()
        self._server.server_close()
        # Close kept-alive connections too, so a client cannot keep talking to
        # a server that the test considers gone.
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._thread.join(timeout=5)
        self._server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # What it saw

    def requests(self, path=None):
        with self._lock:
            return [r for r in self._requests if path is None or r.path == path]

    def reports(self):
        with self._lock:
            return list(self._reports)

    def clear(self):
        with self._lock:
            self._requests.clear()
            self._reports.clear()

    def wait_for_request(self, predicate, timeout):
        """The first recorded request that satisfies predicate, or None after timeout."""
        return self._wait(lambda: next((r for r in self._requests if predicate(r)), None), timeout)

    def wait_for_report(self, predicate, timeout):
        return self._wait(lambda: next((r for r in self._reports if predicate(r)), None), timeout)

    def wait_for_chat_load(self, after=0, timeout=30):
        """The first "load" report of a chat page received at or after the
        time stamp after, or None after timeout."""
        return self.wait_for_report(lambda r: r.get("page") == "chat" and r.get("label") == "load"
                                    and r["receivedAt"] >= after, timeout)

    def run_script(self, doc, source, timeout=10, wait=True):
        """Runs a function body in the document whose reports carry doc, and
        returns its (awaited) value. A script that navigates away may never
        answer: pass wait=False. Raises ScriptError when it throws or does not
        answer within timeout."""
        with self._changed:
            ident = next(self._job_ids)
            self._jobs.setdefault(doc, []).append({"id": ident, "source": source})
            self._changed.notify_all()
        if not wait:
            return None
        report = self.wait_for_report(
            lambda r: r.get("label") == "result" and r.get("doc") == doc
            and (r.get("extra") or {}).get("id") == ident, timeout)
        if report is None:
            raise ScriptError(f"no answer within {timeout} s to: {source[:120]}")
        if not report["extra"].get("ok"):
            raise ScriptError(report["extra"].get("error") or "script failed")
        return report["extra"].get("value")

    def _next_job(self, doc, timeout):
        """The next script for a document, waiting up to timeout; or None."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                queue = self._jobs.get(doc)
                if queue:
                    return queue.pop(0)
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self._stopping.is_set():
                    return None
                self._changed.wait(remaining)

    def _wait(self, find, timeout):
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = find()
                remaining = deadline - time.monotonic()
                if found is not None or remaining <= 0:
                    return found
                self._changed.wait(remaining)

    # Used by the handler

    def _record(self, kind, item):
        with self._changed:
            (self._requests if kind == "request" else self._reports).append(item)
            self._changed.notify_all()

    def _track(self, connection, open_):
        with self._lock:
            (self._connections.add if open_ else self._connections.discard)(connection)

    def _control(self, settings):
        with self._lock:
            if "probe" in settings:
                self.probe = ProbeAnswer(**settings["probe"])
            if "manifest" in settings:
                manifest = settings["manifest"]
                self.manifest = None if manifest is None else (manifest["status"], manifest["body"])
            if "clear" in settings:
                self._requests.clear()
                self._reports.clear()


class ScriptError(Exception):
    """A script run in a page through run_script threw or did not answer."""


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, handler, standin, tls=True):
        self.standin = standin
        self.tls = tls
        super().__init__(address, handler)

    def get_request(self):
        connection, address = self.socket.accept()
        if not self.tls:
            return connection, address
        # The handshake happens in the handler's thread, so one slow client
        # cannot hold up the others.
        wrapped = self.standin._context.wrap_socket(
            connection, server_side=True, do_handshake_on_connect=False)
        return wrapped, address

    def handle_error(self, request, client_address):
        pass  # dropped connections and failed handshakes are normal here


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TamblinStandIn/1"
    timeout = 60

    def setup(self):
        super().setup()
        self.server.standin._track(self.connection, True)

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.standin._track(self.connection, False)

    def log_message(self, *args):
        pass

    @property
    def standin(self):
        return self.server.standin

    def do_GET(self):
        self._dispatch()

    def do_POST(self):
        self._dispatch()

    def do_HEAD(self):
        self._dispatch()

    def _dispatch(self):
        arrived = time.time()
        url = urlsplit(self.path)
        path = url.path
        if path.startswith("/__"):
            return self._internal(path)
        request = Request(
            self.command, path, parse_qs(url.query, keep_blank_values=True), url.query, arrived,
            {name.lower(): value for name, value in self.headers.items()}, self.client_address[0])
        self.standin._record("request", request)
        standin = self.standin
        # A delay comes first, so that a broken request can also break late.
        if path in standin.page_delays and standin._stopping.wait(standin.page_delays[path]):
            return
        if path in standin.broken_once:
            # Not an HTTP answer at all: a dropped connection alone would be
            # retried by the client's HTTP library when it was a reused one.
            standin.broken_once.discard(path)
            self.wfile.write(b"not an answer\r\n\r\n")
            self.close_connection = True
            return
        if path in standin.broken_paths:
            self.close_connection = True
            return
        if path == PROBE_PATH:
            return self._probe(standin.probe)
        if path in standin.downloads:
            return self._send(200, "application/octet-stream", standin.downloads[path])
        if path in standin.routes:
            return self._routed(standin.routes[path](request))
        if path in standin.extra_pages:
            return self._send(200, "text/html; charset=utf-8", standin.extra_pages[path])
        if path in ("/chat", "/chat.html"):
            return self._send(200, "text/html; charset=utf-8",
                              pages.chat_page(standin.theme, standin.lang, **standin.chat_options))
        if path in ("/login", "/login.html"):
            return self._send(200, "text/html; charset=utf-8",
                              pages.login_page(standin.theme, standin.lang, **standin.login_options))
        if path == "/sw.js":
            return self._send(200, "text/javascript", pages.SERVICE_WORKER)
        if path == "/updates/latest.json":
            if standin.manifest is None:
                return self._send(204, None, b"")
            if standin.manifest == "hang":
                standin._stopping.wait()
                self.close_connection = True
                return
            status, body = standin.manifest
            return self._send(status, "application/json", json.dumps(body))
        plain = {"/": "Tamblin", "/pricing": "Pricing", "/help": "Help",
                 "/privacy": "Privacy", "/download": "Download"}
        if path in plain:
            return self._send(200, "text/html; charset=utf-8",
                              pages.plain_page(path.strip("/") or "home", plain[path]))
        self._send(404, "text/plain", "not found")

    def _probe(self, answer):
        if answer.delay_ms:
            if self.standin._stopping.wait(answer.delay_ms / 1000):
                return
        if answer.kind == "hang":
            self.standin._stopping.wait()
            self.close_connection = True
            return
        if answer.kind == "close":
            self.close_connection = True
            return
        if answer.kind == "html":
            return self._send(answer.status, "text/html", "<!doctype html><p>not an image</p>")
        if answer.status >= 400:
            # As a real server would: an error page, not the image. (WebKit
            # shows an image that arrives with an error status.)
            return self._send(answer.status, "text/plain", f"error {answer.status}")
        self._send(answer.status, "image/png", star_png())

    def _internal(self, path):
        standin = self.standin
        if path == "/__report" and self.command == "POST":
            report = self._read_json()
            if isinstance(report, dict):
                report["receivedAt"] = time.time()
                standin._record("report", report)
            return self._send(204, None, b"")
        if path == "/__requests":
            return self._send(200, "application/json",
                              json.dumps([dataclasses.asdict(r) for r in standin.requests()]))
        if path == "/__reports":
            return self._send(200, "application/json", json.dumps(standin.reports()))
        if path == "/__script":
            doc = (parse_qs(urlsplit(self.path).query).get("doc") or [""])[0]
            job = standin._next_job(doc, timeout=15)
            if job is None:
                return self._send(204, None, b"")
            return self._send(200, "application/json", json.dumps(job))
        if path == "/__control" and self.command == "POST":
            try:
                standin._control(self._read_json())
            except (TypeError, KeyError, ValueError) as error:
                return self._send(400, "text/plain", str(error))
            return self._send(204, None, b"")
        self._send(404, "text/plain", "not found")

    def _routed(self, answer):
        if isinstance(answer.body, (str, bytes)):
            return self._send(answer.status, answer.content_type, answer.body, answer.cache_seconds,
                              answer.headers)
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for chunk in answer.body:
                if isinstance(chunk, str):
                    chunk = chunk.encode("utf-8")
                if chunk:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True  # the client went away mid-answer

    def _read_json(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            return json.loads(self.rfile.read(length) or b"null")
        except ValueError:
            return None

    def _send(self, status, content_type, body, cache_seconds=0, headers=None):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Cache-Control", f"max-age={cache_seconds}" if cache_seconds else "no-store")
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and status != 204:
            self.wfile.write(body)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--domain", default="tamblin.app")
    parser.add_argument("--probe", default="ok", type=ProbeAnswer.parse,
                        help="ok, hang, close, html, status=CODE, delay=MS (comma separated)")
    parser.add_argument("--manifest", help="JSON file served as /updates/latest.json")
    parser.add_argument("--log", action="store_true", help="print each request on stdout")
    parser.add_argument("--styled-chat", action="store_true",
                        help="the chat page with the website's own layout and styles, as people see it")
    args = parser.parse_args(argv)

    standin = StandIn(args.cert, args.key, args.host, args.port, args.domain)
    standin.probe = args.probe
    if args.styled_chat:
        standin.chat_options = {"body": pages.STYLED_CHAT_BODY}
    if args.manifest:
        with open(args.manifest, encoding="utf-8") as file:
            standin.manifest = (200, json.load(file))
    standin.start()
    print(f"stand-in for https://{args.domain} listening on {args.host}:{args.port}", flush=True)

    done = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: done.set())
    seen = 0
    while not done.wait(0.2):
        if args.log:
            requests = standin.requests()
            for request in requests[seen:]:
                query = f"?{request.raw_query}" if request.raw_query else ""
                print(f"{request.method} {request.path}{query}", flush=True)
            seen = len(requests)
    standin.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
