#!/usr/bin/env python3
"""A hub that misbehaves, for moncli's end-to-end tests.

  fake_hub.py garbage   accepts every session, answers queries with garbage
  fake_hub.py drop      accepts every session, closes the connection on a query
  fake_hub.py huge      accepts every session, answers queries with 4 MB of rowset
  fake_hub.py fault     accepts every session, fails queries with a fault whose text
                        holds characters that steer a terminal (C1 controls, a
                        bidirectional override and isolate)

Prints "listening on 127.0.0.1:PORT" once it serves (port chosen by the system).
"""
import http.server
import sys

MODE = sys.argv[1]
SESSION = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
           b'<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">'
           b'<SOAP-ENV:Body><SessionResponse><User>alice</User></SessionResponse>'
           b'</SOAP-ENV:Body></SOAP-ENV:Envelope>\n')


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/xml; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        if self.path == "/session":
            return self.answer(200, SESSION)
        if MODE == "garbage":
            return self.answer(200, b"\x00\x01 this is not SOAP at all <<<&&&", "text/plain")
        if MODE == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if MODE == "huge":
            row = b"<Row><NODE>n</NODE><PRODUCT>HW</PRODUCT><VERSION>v</VERSION><Q7ONLINE>Y</Q7ONLINE></Row>\n"
            body = (SESSION.split(b"<SOAP-ENV:Body>")[0] + b"<SOAP-ENV:Body><QueryResponse><Rowset>" +
                    row * (4 * 1024 * 1024 // len(row)) + b"</Rowset></QueryResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>")
            return self.answer(200, body)
        if MODE == "fault":
            text = "\u009b2J\u009d0;owned\u009c \u202eevil\u202c \u2066x\u2069"
            body = (SESSION.split(b"<SOAP-ENV:Body>")[0] + b"<SOAP-ENV:Body><SOAP-ENV:Fault>"
                    b"<faultcode>SOAP-ENV:Server</faultcode><faultstring>" + text.encode("utf-8") +
                    b"</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>")
            return self.answer(500, body)
        self.answer(500, b"unknown mode")


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
server.serve_forever()
