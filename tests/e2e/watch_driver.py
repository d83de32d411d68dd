#!/usr/bin/env python3
"""Drives `moncli --watch` for the end-to-end tests.

watch_driver.py MODE MARKER RUNS_FIRST RUNS_LAST -- COMMAND...

Starts COMMAND with its standard output on a pseudo-terminal (MODE pty) or
a pipe (MODE pipe), counts the runs by a text each run prints once (MARKER:
the title line's "Every ", or the end of a JSON array), notes
the fewest open file descriptors over a few samples and the resident size of COMMAND's
process after RUNS_FIRST and after RUNS_LAST runs (it is then in its pause
between runs), sends SIGINT and prints one JSON object: the exit status
(negative: the signal that ended it), the output, the errors, the counts.
Gives up after 60 seconds.  WATCH_ROWS sets the rows of the
pseudo-terminal's window.
"""
import fcntl
import json
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time




def snapshot(pid):
    # The fewest descriptors over a few samples: a run may have the hub's
    # database open when a sample is taken, a leaked descriptor stays.
    fds = None
    for _ in range(10):
        count = len(os.listdir("/proc/%d/fd" % pid))
        fds = count if fds is None else min(fds, count)
        time.sleep(0.002)
    rss = 0
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return fds, rss


def main():
    mode, marker = sys.argv[1], sys.argv[2].encode().decode("unicode_escape").encode()
    first, last = int(sys.argv[3]), int(sys.argv[4])
    command = sys.argv[sys.argv.index("--") + 1:]
    errors = tempfile.TemporaryFile()
    if mode == "pty":
        reader, writer = pty.openpty()
        rows = int(os.environ.get("WATCH_ROWS", "0"))
        if rows:
            fcntl.ioctl(writer, termios.TIOCSWINSZ, struct.pack("HHHH", rows, 80, 0, 0))
    else:
        reader, writer = os.pipe()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=writer, stderr=errors)
    os.close(writer)
    output = b""
    notes = {}
    deadline = time.monotonic() + 60
    while len(notes) < len({first, last}) and time.monotonic() < deadline:
        ready, _, _ = select.select([reader], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(reader, 65536)
        except OSError:  # a pseudo-terminal whose other side closed
            chunk = b""
        if not chunk:
            break
        output += chunk
        runs = output.count(marker)
        for wanted in (first, last):
            if runs >= wanted and wanted not in notes:
                notes[wanted] = snapshot(child.pid)
    child.send_signal(signal.SIGINT)
    try:
        child.wait(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    while True:
        ready, _, _ = select.select([reader], [], [], 0.2)
        if not ready:
            break
        try:
            chunk = os.read(reader, 65536)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    errors.seek(0)
    print(json.dumps({
        "status": child.returncode,
        "out": output.decode("utf-8", "replace"),
        "err": errors.read().decode("utf-8", "replace"),
        "fds": [notes.get(first, (-1, 0))[0], notes.get(last, (-1, 0))[0]],
        "rss": [notes.get(first, (0, -1))[1], notes.get(last, (0, -1))[1]],
    }))


if __name__ == "__main__":
    main()
