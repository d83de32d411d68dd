#!/usr/bin/env python3
"""A hub that accepts every session and then misbehaves on the query.

  misbehaving_hub.py MODE

  stall            reads the query and never answers
  trickle          answers the query one row every 100 ms, without end
  stall_session    accepts the connection and never answers anything
  vanish           answers the session check, then stops listening for good
  cut              announces 1 MB of rowset, sends 100 KB of it and closes
  cut_chunked      sends rows in chunks and closes without the last chunk
  gigabyte         a rowset of 1 GiB, its length announced
  gigabyte_stream  a rowset of 1 GiB, no length (ends when the connection does)
  gigabyte_gzip    a rowset of 1 GiB sent gzip-compressed (about 7 MB on the wire)
  entity_bomb      a rowset whose cell is a nest of entities, 10^9 "lol"s expanded
  busy [SECONDS]   answers every query 503 with its reason, Retry-After SECONDS
                   (default 1; "none" sends no Retry-After)
  busy_once        answers the first query 503 (Retry-After 1), later ones with rows
  busy_login       answers every login 503, as a hub whose password checks are all busy
  refuse_session   answers the session check 401, as a hub that no longer knows it
  fault            answers every query 500 with a fault
  full_backlog     listens, never accepts, and fills its backlog itself: a
                   connection to it times out before it is made

Prints "listening on 127.0.0.1:PORT" once it serves (port chosen by the
system).  Every client gets its own thread, so a stalled one holds up no one.
"""
import http.server
import os
import socketserver
import sys
import threading
import time
import zlib

MODE = sys.argv[1]
HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
        b'<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">')
SESSION = HEAD + (b'<SOAP-ENV:Body><SessionResponse><User>alice</User></SessionResponse>'
                  b'</SOAP-ENV:Body></SOAP-ENV:Envelope>\n')
ROWSET_OPEN = HEAD + b'<SOAP-ENV:Body><QueryResponse><Rowset columns="4" truncated="false">\n'
ROWSET_CLOSE = b'</Rowset></QueryResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n'
ROW = (b'<Row><NODE>lnx000001:PV</NODE><PRODUCT>PV</PRODUCT><VERSION>06.30.07</VERSION>'
       b'<Q7ONLINE>Y</Q7ONLINE></Row>\n')
GIGABYTE = 1 << 30
BUSY_REASON = "the hub is busy; try again"
queries = [0]


def fault_envelope(reason):
    return HEAD + (b'<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>'
                   b'<faultstring>' + reason.encode() + b'</faultstring></SOAP-ENV:Fault>'
                   b'</SOAP-ENV:Body></SOAP-ENV:Envelope>\n')
BLOCK = ROW * (1024 * 1024 // len(ROW))

ENTITY_BOMB = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
               b'<!DOCTYPE SOAP-ENV:Envelope [\n<!ENTITY lol "lol">\n' +
               b''.join(b'<!ENTITY lol%d "%s">\n' % (i, (b'&lol%d;' % (i - 1) if i > 1 else b'&lol;') * 10)
                        for i in range(1, 10)) +
               b']>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">'
               b'<SOAP-ENV:Body><QueryResponse><Rowset columns="4" truncated="false">\n'
               b'<Row><NODE>&lol9;</NODE><PRODUCT>PV</PRODUCT><VERSION>v</VERSION>'
               b'<Q7ONLINE>Y</Q7ONLINE></Row>\n' + ROWSET_CLOSE)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def headers_for(self, length=None, extra=()):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def fault(self, status, reason, retry_after=None):
        body = fault_envelope(reason)
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        if retry_after is not None:
            self.send_header("Retry-After", retry_after)
        self.end_headers()
        self.wfile.write(body)

    def stream(self, total):
        """Writes up to total bytes of rows; stops when the client hangs up."""
        sent = 0
        try:
            self.wfile.write(ROWSET_OPEN)
            while sent < total:
                self.wfile.write(BLOCK)
                sent += len(BLOCK)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def do_POST(self):
        if MODE == "stall_session":
            time.sleep(3600)
            return
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/login" and MODE == "busy_login":
            self.fault(503, "the hub is busy checking other logins; try again", "1")
            return
        if self.path == "/session" and MODE == "refuse_session":
            self.fault(401, "no valid session; log in first")
            return
        if self.path == "/session":
            self.headers_for(len(SESSION))
            self.wfile.write(SESSION)
            self.wfile.flush()
            if MODE == "vanish":
                self.close_connection = True
                threading.Thread(target=self.server.shutdown).start()
            return
        if MODE == "stall":
            time.sleep(3600)
        elif MODE == "trickle":
            self.headers_for(extra=[("Connection", "close")])
            try:
                self.wfile.write(ROWSET_OPEN)
                while True:
                    self.wfile.write(ROW)
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
        elif MODE == "cut":
            self.headers_for(1000000)
            self.wfile.write(ROWSET_OPEN + ROW * (100000 // len(ROW)))
            self.wfile.flush()
            self.close_connection = True
        elif MODE == "cut_chunked":
            self.headers_for(extra=[("Transfer-Encoding", "chunked")])
            for piece in (ROWSET_OPEN, ROW * 100, ROW * 100):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.flush()
            self.close_connection = True
        elif MODE == "gigabyte":
            self.headers_for(len(ROWSET_OPEN) + GIGABYTE)
            self.stream(GIGABYTE)
        elif MODE == "gigabyte_stream":
            self.headers_for(extra=[("Connection", "close")])
            self.stream(GIGABYTE)
        elif MODE == "gigabyte_gzip":
            self.send_gzip_gigabyte()
        elif MODE == "busy":
            wait = sys.argv[2] if len(sys.argv) > 2 else "1"
            self.fault(503, BUSY_REASON, None if wait == "none" else wait)
        elif MODE == "busy_once":
            queries[0] += 1
            if queries[0] == 1:
                self.fault(503, BUSY_REASON, "1")
            else:
                body = ROWSET_OPEN + ROW * 3 + ROWSET_CLOSE
                self.headers_for(len(body))
                self.wfile.write(body)
        elif MODE == "fault":
            self.fault(500, "the hub failed: disk I/O error")
        elif MODE == "entity_bomb":
            self.headers_for(len(ENTITY_BOMB))
            self.wfile.write(ENTITY_BOMB)
        else:
            self.send_error(500, "unknown mode")

    def send_gzip_gigabyte(self):
        self.headers_for(len(GZIP_GIGABYTE), [("Content-Encoding", "gzip")])
        try:
            self.wfile.write(GZIP_GIGABYTE)
        except (BrokenPipeError, ConnectionResetError):
            pass


def gzip_gigabyte():
    # wbits 31: the gzip format.  Level 1 packs the alike blocks of rows to
    # about 7 MB in two seconds; done before serving so that no client's
    # clock runs meanwhile.
    packer = zlib.compressobj(1, zlib.DEFLATED, 31)
    body = [packer.compress(ROWSET_OPEN)]
    for _ in range(GIGABYTE // len(BLOCK)):
        body.append(packer.compress(BLOCK))
    body.append(packer.compress(ROWSET_CLOSE) + packer.flush())
    return b"".join(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


if MODE == "full_backlog":
    # A backlog of 0 holds one connection that is not accepted; beyond
    # that the kernel drops the SYNs, and a client's connect times out.
    import socket
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(2):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        fillers.append(filler)
    time.sleep(0.2)
    print("listening on 127.0.0.1:%d" % listener.getsockname()[1], flush=True)
    time.sleep(3600)
    os._exit(0)

GZIP_GIGABYTE = gzip_gigabyte() if MODE == "gigabyte_gzip" else b""
server = Server(("127.0.0.1", 0), Handler)
print("listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
if MODE == "vanish":
    # Gone for good: the port refuses every later connection.
    server.server_close()
    time.sleep(3600)
os._exit(0)
