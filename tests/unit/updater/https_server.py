"""Loopback HTTPS server for the update-check tests.

Usage: https_server.py ROOT CERT KEY
Prints the chosen port on the first line of standard output, then serves:
  /status/<code>           that status with an empty body
  /redirect/<n>/<rest>     a chain of n 302 redirects ending at /<rest>
  /location?<address>      302 to that address
  /truncated               200 announcing more body than it sends
  /silent                  reads the request and never answers
  /trickle/<ms>            200 announcing 1 MB, then one byte every <ms> milliseconds
  /endless/<code>          that status with a body that never ends
  /sized/<n>               200 announcing and sending <n> bytes
  /<file>                  the file under ROOT with 200, or 404
Every request is appended to ROOT/requests.log as "path<TAB>Accept<TAB>User-Agent".
"""
import http.server
import os
import time
import ssl
import sys
import urllib.parse

root, cert, key = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def keep_sending(self, next_piece, pause):
        """Writes pieces until they run out or the client goes away."""
        try:
            while True:
                piece = next_piece()
                if not piece:
                    return
                self.wfile.write(piece)
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
        except OSError:
            self.close_connection = True

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a") as log:
            log.write("%s\t%s\t%s\n" % (self.path, self.headers.get("Accept"), self.headers.get("User-Agent")))
        address = urllib.parse.urlsplit(self.path)
        parts = address.path.lstrip("/").split("/")
        if parts[0] == "status":
            self.reply(int(parts[1]))
        elif parts[0] == "redirect":
            left = int(parts[1])
            rest = "/".join(parts[2:])
            target = "/redirect/%d/%s" % (left - 1, rest) if left > 1 else "/" + rest
            self.reply(302, headers=[("Location", target)])
        elif parts[0] == "location":
            self.reply(302, headers=[("Location", address.query)])
        elif parts[0] == "silent":
            time.sleep(3600)
        elif parts[0] == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            self.keep_sending(lambda: b"x", int(parts[1]) / 1000)
        elif parts[0] == "endless":
            self.send_response(int(parts[1]))
            self.end_headers()
            chunk = b"x" * 65536
            self.keep_sending(lambda: chunk, 0)
        elif parts[0] == "sized":
            left = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Length", str(left))
            self.end_headers()
            chunk = b"x" * 65536

            def next_chunk():
                nonlocal left
                piece = chunk[:left]
                left -= len(piece)
                return piece
            self.keep_sending(next_chunk, 0)
        elif parts[0] == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"version": ')
            self.wfile.flush()
            self.connection.shutdown(2)
        else:
            path = os.path.join(root, *parts)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.reply(200, f.read(), [("Content-Type", "application/json")])
            else:
                self.reply(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
