"""A small UPnP Internet Gateway Device for tests, run inside a network namespace.

Usage: igd_standin.py FOLDER BIND_IP. Behaviour comes from FOLDER/igd.json (read at start):
  "ssdp":     "answer" (default) | "silent"
  "add":      "ok" (default) | "fault718" | "fault501" | "hang" | "late" (maps the port and
              answers success after "add_delay" seconds, default 2)
  "delete":   "ok" (default) | "fault" | "hang"
  "external": an address text (default "203.0.113.7") | "fault"
  "status":   "Connected" (default) | "Disconnected"
Every SOAP action is appended to FOLDER/actions.jsonl as {"action": NAME, <argument>: <value>...}
when it arrives. Each change of the mapping table, made when the action succeeds, is appended to
FOLDER/table.jsonl as {"added": PORT} or {"deleted": PORT}, so a test sees the order in which the
router completed them.
FOLDER/ready appears once both sockets listen. Ends by itself after five minutes.
"""
import json
import os
import re
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder, bind_ip = sys.argv[1], sys.argv[2]
try:
    with open(os.path.join(folder, "igd.json")) as f:
        conf = json.load(f)
except OSError:
    conf = {}
SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"

DESC = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>test gateway</friendlyName>
<UDN>uuid:11111111-2222-3333-4444-555555555555</UDN>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>
<serviceId>urn:upnp-org:serviceId:L3Forwarding1</serviceId>
<controlURL>/ctl/L3F</controlURL><eventSubURL>/evt/L3F</eventSubURL><SCPDURL>/L3F.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<friendlyName>WAN</friendlyName>
<UDN>uuid:11111111-2222-3333-4444-555555555556</UDN>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/CmnIfCfg</controlURL><eventSubURL>/evt/CmnIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<friendlyName>WAN connection</friendlyName>
<UDN>uuid:11111111-2222-3333-4444-555555555557</UDN>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
"""

ENVELOPE = ('<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>{}</s:Body></s:Envelope>\r\n')


def fault(code, text):
    return 500, ENVELOPE.format(
        '<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
        '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
        '<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault>' % (code, text))


def ok(action, values=""):
    return 200, ENVELOPE.format('<u:%sResponse xmlns:u="%s">%s</u:%sResponse>'
                                % (action, SERVICE, values, action))


log_lock = threading.Lock()


def table_change(change, port):
    with log_lock:
        with open(os.path.join(folder, "table.jsonl"), "a") as log:
            log.write(json.dumps({change: int(port)}) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, ctype="text/xml; charset=\"utf-8\""):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/rootDesc.xml":
            self.send(200, DESC)
        else:
            self.send(404, "")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        record = {"action": action}
        for name, value in re.findall(r"<(New\w+)>([^<]*)</\1>", body):
            record[name] = value
        with log_lock:
            with open(os.path.join(folder, "actions.jsonl"), "a") as log:
                log.write(json.dumps(record) + "\n")
        if action == "GetStatusInfo":
            reply = ok(action, "<NewConnectionStatus>%s</NewConnectionStatus>"
                       "<NewLastConnectionError>ERROR_NONE</NewLastConnectionError>"
                       "<NewUptime>100</NewUptime>" % conf.get("status", "Connected"))
        elif action == "GetExternalIPAddress":
            ext = conf.get("external", "203.0.113.7")
            reply = fault(501, "ActionFailed") if ext == "fault" else ok(
                action, "<NewExternalIPAddress>%s</NewExternalIPAddress>" % ext)
        elif action == "AddPortMapping":
            mode = conf.get("add", "ok")
            if mode == "hang":
                time.sleep(60)
            if mode == "late":
                time.sleep(float(conf.get("add_delay", 2)))
            reply = {"fault718": fault(718, "ConflictInMappingEntry"),
                     "fault501": fault(501, "ActionFailed")}.get(mode, ok(action))
            if reply[0] == 200:
                table_change("added", record.get("NewExternalPort", "0"))
        elif action == "DeletePortMapping":
            mode = conf.get("delete", "ok")
            if mode == "hang":
                time.sleep(60)
            reply = fault(714, "NoSuchEntryInArray") if mode == "fault" else ok(action)
            if reply[0] == 200:
                table_change("deleted", record.get("NewExternalPort", "0"))
        else:
            reply = fault(401, "Invalid Action")
        self.send(*reply)


def ssdp(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", 1900))
    mreq = struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton(bind_ip))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
    return s


def answer_searches(s, port):
    while True:
        data, peer = s.recvfrom(2048)
        text = data.decode(errors="replace")
        if not text.startswith("M-SEARCH") or conf.get("ssdp", "answer") == "silent":
            continue
        st = re.search(r"^ST:\s*(\S+)", text, re.M | re.I)
        st = st.group(1) if st else ""
        if not ("InternetGatewayDevice" in st or "WANIPConnection" in st
                or st in ("ssdp:all", "upnp:rootdevice")):
            continue
        reply = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\n"
                 "USN: uuid:11111111-2222-3333-4444-555555555555::%s\r\nEXT:\r\n"
                 "SERVER: Linux UPnP/1.0 test-igd/1.0\r\n"
                 "LOCATION: http://%s:%d/rootDesc.xml\r\n\r\n" % (st, st, bind_ip, port))
        s.sendto(reply.encode(), peer)


server = ThreadingHTTPServer((bind_ip, 0), Handler)
server.daemon_threads = True
port = server.server_address[1]
udp = ssdp(port)
threading.Thread(target=answer_searches, args=(udp, port), daemon=True).start()
threading.Timer(300, server.shutdown).start()
open(os.path.join(folder, "ready"), "w").close()
server.serve_forever()
