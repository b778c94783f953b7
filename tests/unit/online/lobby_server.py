"""A plain HTTP stand-in for the lobby web service, on 127.0.0.1 only.

Usage: lobby_server.py FOLDER. It picks a free port, writes it to FOLDER/port and serves
GET /<case>/lobby from FOLDER/<case>.json: {"status", "type", "body", "head_delay", "body_delay",
"location"}. With body_delay it sends the head and the first half of the body, then waits; with
location the head carries it as its Location (a redirect when the status is 3xx). Every request is
appended to FOLDER/requests.jsonl as {"path", "agent"}. It ends by itself after two minutes.
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"path": self.path,
                                  "agent": self.headers.get("User-Agent")}) + "\n")
        case = self.path.strip("/").split("/")[0]
        try:
            with open(os.path.join(folder, case + ".json")) as f:
                reply = json.load(f)
        except OSError:
            reply = {"status": 404, "type": "text/html", "body": "<html>no case</html>"}
        time.sleep(reply.get("head_delay", 0))
        body = reply.get("body", "").encode()
        self.send_response(reply.get("status", 200))
        self.send_header("Content-Type", reply.get("type", "application/json"))
        self.send_header("Content-Length", str(len(body)))
        if "location" in reply:
            self.send_header("Location", reply["location"])
        self.end_headers()
        delay = reply.get("body_delay", 0)
        if delay:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(delay)
            body = body[len(body) // 2:]
        try:
            self.wfile.write(body)
        except OSError:
            pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
threading.Timer(120, server.shutdown).start()
server.serve_forever()
