"""Loopback HTTPS server for the update-check tests.

Usage: https_server.py ROOT CERT KEY
Prints the chosen port on the first line of standard output, then serves:
  /status/<code>           that status with an empty body
  /redirect/<n>/<rest>     a chain of n 302 redirects ending at /<rest>
  /location?<address>      302 to that address
  /truncated               200 announcing more body than it sends
  /<file>                  the file under ROOT with 200, or 404
Every request is appended to ROOT/requests.log as "path<TAB>Accept<TAB>User-Agent".
"""
import http.server
import os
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
