#!/usr/bin/python3
"""The launcher tests' FTP and HTTP servers, on 127.0.0.1 only.

servers.py ROOT: FTP (user "user", password "pass"; user "old" without MLSD) over ROOT/ftp, HTTP over ROOT/http, where
"get_file.php?name=N" gives the file named in ROOT/http/name=N (a line with the file's name) or
404, a path below "/slow/" sends its file in small pieces over about three seconds, and other paths give the
file of that name or 404. Prints "FTP_PORT HTTP_PORT" and serves until its input ends. A folder
named "evil" lists its file "x" as "../x", as a hostile server might.
"""
import http.server
import logging
import os
import sys
import threading
import time
import urllib.parse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root = os.path.abspath(sys.argv[1])
ftp_root = os.path.join(root, "ftp")
http_root = os.path.join(root, "http")
os.makedirs(ftp_root, exist_ok=True)
os.makedirs(http_root, exist_ok=True)


class HostileFS(AbstractedFS):
    def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
        for line in super().format_mlsx(basedir, listing, perms, facts, ignore_err):
            if os.path.basename(os.path.normpath(basedir)) == "evil" and line.endswith(b"; x\r\n"):
                line = line[:-len(b"x\r\n")] + b"../x\r\n"
            yield line


class Handler(FTPHandler):
    abstracted_fs = HostileFS

    def ftp_MLSD(self, path):
        # The user "old" stands for a server that knows LIST only.
        if self.username == "old":
            self.respond("500 Command \"MLSD\" not understood.")
            return
        return super().ftp_MLSD(path)


authorizer = DummyAuthorizer()
authorizer.add_user("user", "pass", ftp_root, perm="elradfmwMT")
authorizer.add_user("old", "pass", ftp_root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.passive_ports = None
ftp = FTPServer(("127.0.0.1", 0), Handler)


class Web(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_file(self, name, slow=False):
        path = os.path.join(http_root, os.path.basename(name))
        if not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if not slow:
            self.wfile.write(data)
            return
        step = max(1, len(data) // 30)
        try:
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client cancelled

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.endswith("/get_file.php"):
            key = os.path.join(http_root, url.query)
            name = open(key).read().strip() if url.query and os.path.isfile(key) else ""
            self.send_file(name, slow=url.path.startswith("/slow/"))
        elif url.path.startswith("/slow/"):
            self.send_file(url.path[6:], slow=True)
        else:
            self.send_file(urllib.parse.unquote(url.path.lstrip("/")))


logging.basicConfig(level=logging.ERROR)
web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Web)
threading.Thread(target=ftp.serve_forever, daemon=True).start()
threading.Thread(target=web.serve_forever, daemon=True).start()
print(ftp.address[1], web.server_address[1], flush=True)
sys.stdin.read()
