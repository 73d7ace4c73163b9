# An HTTP server on 127.0.0.1 for the MPRIS art tests; every request's path
# is appended to LOG, one line each, before it is answered.
#   test_art_server.py PORT-FILE LOG
# /fail answers 500, /huge a 60 MB body, /text a page that is no picture,
# /cover.png a picture; /hang/... never answers, and once the client has
# closed the connection "closed PATH" is appended to LOG. The port chosen is
# written to PORT-FILE.
import os
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port_file, log = sys.argv[1], sys.argv[2]
# A real picture of two by two pixels (test_pictures.h's kPng).
PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d494844520000000200000002010300000048789f6700000003504c5445c03030cf4aadc5"
    "0000000c4944415408d7636060600000000400012734270a0000000049454e44ae426082")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.path + "\n")
        try:
            if self.path == "/fail":
                self.reply(500, b"no")
            elif self.path == "/text":
                self.reply(200, b"<html>not a picture</html>")
            elif self.path == "/cover.png":
                self.reply(200, PNG)
            elif self.path == "/huge":
                size = 60 << 20
                self.reply(200, PNG, size)
                chunk = bytes(1 << 20)
                sent = len(PNG)
                while sent < size:
                    self.wfile.write(chunk[: size - sent])
                    sent += len(chunk)
            elif self.path.startswith("/hang/"):
                # Nothing more comes from a client that waits for the reply:
                # the read ends when it closes.
                try:
                    self.rfile.read(1)
                finally:
                    with open(log, "a") as f:
                        f.write("closed " + self.path + "\n")
            else:
                self.reply(404, b"")
        except (BrokenPipeError, ConnectionResetError):
            pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
