#!/usr/bin/env python3
"""Peak memory of monhub while clients ask for huge replies and never read them.

  bench/reply_memory_probe.py MONHUB [--clients N] [--hold S] [-- SERVE-OPTIONS...]

Makes a store of the sample nodes in a temporary folder, serves it on
loopback with the given options, and opens N connections that each send a
query whose answer is 512 KiB rows without end (cut by the hub's reply
limit) and read only the status line.  While they hold their replies, a
small listnodes-style query is sent on a fresh connection.  Prints the
statuses, the good query's status and time, and the hub's peak resident
size (VmHWM).
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENVELOPE = ('<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope '
            'xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"><SOAP-ENV:Body>'
            '%s</SOAP-ENV:Body></SOAP-ENV:Envelope>')
# 2^19 bytes a row, as many rows as the hub will take.
HUGE = ("WITH RECURSIVE t(n, s) AS (SELECT 1, 'x' UNION ALL SELECT n + 1, s || s FROM t "
        "WHERE n < 20), r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100000) "
        "SELECT s AS V FROM r, t WHERE n = 20")
SMALL = "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS WHERE NODE LIKE 'lnx*'"
PASSWORD = "probe-pw-5"


def request(port, path, body, token=None):
    head = "POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n" % path
    if token:
        head += "Authorization: Bearer %s\r\n" % token
    head += "Content-Length: %d\r\n\r\n" % len(body)
    return (head + body).encode()


def exchange(port, path, body, token=None):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request(port, path, body, token).replace(b"HTTP/1.1\r\n", b"HTTP/1.0\r\n", 1))
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data.decode(errors="replace")
            data += chunk


def status_of(text):
    return int(text.split(" ", 2)[1]) if text.startswith("HTTP/") else 0


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("monhub")
    parser.add_argument("--clients", type=int, default=4)
    parser.add_argument("--hold", type=float, default=3.0)
    parser.add_argument("serve", nargs="*")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        store = os.path.join(folder, "hub.db")
        subprocess.run([args.monhub, "init", store], check=True, capture_output=True)
        subprocess.run([args.monhub, "import", store,
                        os.path.join(ROOT, "resources/sample/nodes.csv")],
                       check=True, capture_output=True)
        subprocess.run([args.monhub, "user", "add", store, "probe"], input=PASSWORD + "\n",
                       text=True, check=True, capture_output=True)
        hub = subprocess.Popen([args.monhub, "serve", store, "--listen", "127.0.0.1:0"] +
                               args.serve, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
        try:
            port = int(hub.stdout.readline().strip().rsplit(":", 1)[1].split()[0])
            login = exchange(port, "/login", ENVELOPE % (
                "<Login><User>probe</User><Password>%s</Password></Login>" % PASSWORD))
            token = login.split("<Token>")[1].split("</Token>")[0]
            holders, statuses = [], []
            start = time.monotonic()
            for _ in range(args.clients):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.connect(("127.0.0.1", port))
                s.sendall(request(port, "/soap", ENVELOPE % (
                    "<Query><Statement>%s</Statement></Query>" % escape(HUGE)), token))
                holders.append(s)
            for s in holders:
                s.settimeout(60)
                statuses.append(status_of(s.recv(64).decode(errors="replace")))
            built = time.monotonic() - start
            good_start = time.monotonic()
            good = status_of(exchange(port, "/soap", ENVELOPE % (
                "<Query><Statement>%s</Statement></Query>" % escape(SMALL)), token))
            good_ms = (time.monotonic() - good_start) * 1000
            time.sleep(args.hold)
            print("huge-reply statuses: %s (all answered in %.1f s)" % (statuses, built))
            print("good query: %d in %.0f ms" % (good, good_ms))
            print("monhub peak resident (VmHWM): %.0f MiB" % (peak_kib(hub.pid) / 1024))
            for s in holders:
                s.close()
        finally:
            hub.terminate()
            hub.wait()


if __name__ == "__main__":
    sys.exit(main())
