#!/usr/bin/env python3
"""Writes a nodes CSV for `monhub import`: exactly N rows shaped like a real hub.

  bench/gen_nodes.py N [--seed S] [-o FILE]

Hosts come one after another; each runs one operating-system agent (Windows
HW, Linux PV or UNIX RJ) and some run other agents too (database, SQL
server, message queue, application server, web server, log file), whose
managed systems report through them (THRUNODE).  About 60 % of the rows are
OS agents, about 5 % are offline, and every HOSTADDR carries the host's name
in an NM element.  A few host names hold an '&', as real ones sometimes do,
so that the escaping paths of the hub and the host are part of every run.
The same N and seed always give the same file.
"""
import argparse
import csv
import random
import sys

OS_KINDS = [  # (share, product, name prefix)
    (0.40, "HW", "win"),
    (0.45, "PV", "lnx"),
    (0.15, "RJ", "aix"),
]
VERSIONS = {
    "HW": ["06.30.07", "06.30.07", "06.30.06", "06.23.04"],
    "PV": ["06.30.07", "06.30.07", "06.30.05", "06.23.02"],
    "RJ": ["06.30.07", "06.30.04", "06.23.02"],
}
# Other agents: (chance per host, product, agent suffix, managed systems,
# system name prefixes, version, port, transport)
OTHER_AGENTS = [
    (0.08, "DB", "DBA", (1, 3), ["orcl", "sales", "hr", "fin"], "07.10.02", 7341, "tcp"),
    (0.05, "SQ", "SQA", (1, 2), ["MSSQLSERVER", "REPORTING"], "06.31.00", 7341, "tcp"),
    (0.03, "MQ", "MQA", (1, 2), ["QM_PAY", "QM_ORD"], "09.00.01", 7341, "tcp"),
    (0.03, "AS", "ASA", (1, 2), ["payments", "portal"], "08.50.03", 7343, "tls"),
    (0.03, "WS", "WSA", (1, 3), ["shop", "blog", "docs"], "08.01.00", 7341, "tcp"),
    (0.07, "LG", "LG", (0, 0), [], "06.30.00", 7341, "tcp"),
]


def host_address(transport, number, port, name):
    return "%s:10.%d.%d.%d:%d<NM>%s</NM>" % (
        transport, number >> 16 & 255, number >> 8 & 255, number & 255, port, name)


def rows(count, seed):
    rng = random.Random(seed)
    produced = 0
    number = 0
    while produced < count:
        number += 1
        pick = rng.random()
        for share, os_product, prefix in OS_KINDS:
            if pick < share:
                break
            pick -= share
        host = "%s%06d" % (prefix, number)
        if rng.random() < 0.001:
            host = "R&D-" + host
        online = lambda: "N" if rng.random() < 0.05 else "Y"
        os_address = host_address("tcp", number, 7341, host)
        host_rows = [(host + ":" + os_product, os_product, rng.choice(VERSIONS[os_product]),
                      os_address, online(), "")]
        for chance, product, suffix, systems, names, version, port, transport in OTHER_AGENTS:
            if rng.random() >= chance:
                continue
            address = host_address(transport, number, port, host)
            agent = host + ":" + suffix
            host_rows.append((agent, product, version, address, online(), ""))
            for name in rng.sample(names, rng.randint(*systems)):
                host_rows.append(
                    ("%s:%s:%s" % (name, host, product), product, version, address, online(), agent))
        for row in host_rows[:count - produced]:
            yield row
        produced += min(len(host_rows), count - produced)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int, help="rows to write")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", help="file to write (standard output by default)")
    args = parser.parse_args()
    if args.count < 0:
        parser.error("count must not be negative")
    out = open(args.output, "w", newline="") if args.output else sys.stdout
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["NODE", "PRODUCT", "VERSION", "HOSTADDR", "Q7ONLINE", "THRUNODE"])
    writer.writerows(rows(args.count, args.seed))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
