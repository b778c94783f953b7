#!/usr/bin/env python3
"""A scriptable HTTPS file server for download tests, on 127.0.0.1 only.

usage: https_server.py WWW CERT KEY READY_FILE OWNER_PID

Serves the files of WWW. Writes "PORT PID" to READY_FILE once it listens, appends one line per
request to WWW/../requests.log and ends by itself when OWNER_PID is gone or after ten minutes.

Paths:
  /f/NAME                file NAME of WWW
  /redirect/K/NAME...    K redirects (302) in a row, the last one to /f/NAME...
Query options of /f/NAME (combinable):
  status=N        answer status N with an empty body (204, 404, 503, ...)
  code=N          answer status N with the file as the body (600, 999, ...)
  nolength=1      no Content-Length; the body ends by closing the connection cleanly
  extra=N         N bytes more than the file (announced in Content-Length unless nolength)
  cut=N           announce the whole length but send only N bytes, then close cleanly
  head_delay=S    wait S seconds before answering
  stall_after=N   after N bytes of the body wait stall=S seconds, then send the rest
  chunk=N         send the body in pieces of N bytes, interval=MS apart
"""

import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

WWW, CERT, KEY, READY, OWNER = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
LOG = os.path.join(os.path.dirname(os.path.abspath(WWW)), "requests.log")
LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOG_LOCK, open(LOG, "a") as log:
            log.write(self.path + " " + self.headers.get("User-Agent", "") + "\n")
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def answer(self):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        parts = url.path.strip("/").split("/")
        if parts[0] == "redirect":
            hops = int(parts[1])
            rest = "/".join(parts[2:])
            target = f"/redirect/{hops - 1}/{rest}" if hops > 1 else f"/f/{rest}"
            if url.query:
                target += "?" + url.query
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parts[0] != "f" or len(parts) != 2:
            return self.empty(404)
        time.sleep(float(query.get("head_delay", 0)))
        if "status" in query:
            return self.empty(int(query["status"]))
        path = os.path.join(WWW, parts[1])
        if not os.path.isfile(path):
            return self.empty(404)
        with open(path, "rb") as f:
            body = f.read()
        body += b"x" * int(query.get("extra", 0))
        send = body[: int(query["cut"])] if "cut" in query else body

        self.send_response(int(query.get("code", 200)))
        if "nolength" in query:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()

        stall_after = int(query.get("stall_after", -1))
        stall = float(query.get("stall", 0))
        chunk = int(query.get("chunk", 0)) or max(len(send), 1)
        interval = float(query.get("interval", 0)) / 1000
        if stall_after == 0:
            time.sleep(stall)
        pos = 0
        while pos < len(send):
            end = min(pos + chunk, len(send))
            if pos < stall_after < end:
                end = stall_after
            self.wfile.write(send[pos:end])
            self.wfile.flush()
            pos = end
            if pos == stall_after:
                time.sleep(stall)
            elif interval and pos < len(send):
                time.sleep(interval)
        if "nolength" in query or "cut" in query:
            self.close_cleanly()

    def empty(self, status):
        self.send_response(status)
        if status not in (204, 304):
            self.send_header("Content-Length", "0")
        self.end_headers()

    def close_cleanly(self):
        # TLS close_notify first, so the client sees an orderly end of the stream.
        self.wfile.flush()
        self.connection.unwrap()
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def watch_owner(server):
    deadline = time.time() + 600
    while time.time() < deadline:
        try:
            os.kill(OWNER, 0)
        except ProcessLookupError:
            break
        time.sleep(0.5)
    os._exit(0)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=watch_owner, args=(server,), daemon=True).start()
    tmp = READY + ".tmp"
    with open(tmp, "w") as f:
        f.write(f"{server.server_address[1]} {os.getpid()}\n")
    os.rename(tmp, READY)
    server.serve_forever()


if __name__ == "__main__":
    main()
