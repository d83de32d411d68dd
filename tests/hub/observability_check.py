#!/usr/bin/env python3
"""Reads what monhub serve told its operator, for the hub's tests.

  observability_check.py scrape   a /metrics answer on standard input,
                                  parsed with prometheus_client's parser;
                                  prints one 'name{label="value",...} value'
                                  line a sample, labels sorted
  observability_check.py log      the log on standard input, each line a
                                  JSON object; prints 'request' lines as
                                  METHOD PATH STATUS BYTES USER CLIENT and
                                  'message TEXT' lines, tab-separated

Exits 1 when the input does not parse, 2 when the parser is missing.
"""
import json
import sys


def scrape():
    try:
        from prometheus_client.parser import text_string_to_metric_families
    except ImportError:
        sys.stderr.write("observability_check.py: python3-prometheus-client is not installed; "
                         "run scripts/install-deps\n")
        sys.exit(2)
    text = sys.stdin.read()
    try:
        families = list(text_string_to_metric_families(text))
    except Exception as e:  # the parser raises ValueError and others
        sys.stderr.write("the scrape does not parse: %s\n" % e)
        sys.exit(1)
    for family in families:
        if family.type == "unknown":
            sys.stderr.write("%s has no TYPE line\n" % family.name)
            sys.exit(1)
        for sample in family.samples:
            labels = ",".join('%s="%s"' % (k, v) for k, v in sorted(sample.labels.items()))
            value = sample.value
            if value == int(value):
                value = int(value)
            print("%s{%s} %s" % (sample.name, labels, value))


def log():
    for number, line in enumerate(sys.stdin, 1):
        try:
            entry = json.loads(line)
        except ValueError as e:
            sys.stderr.write("line %d is not JSON (%s): %r\n" % (number, e, line))
            sys.exit(1)
        if not isinstance(entry, dict) or "time" not in entry:
            sys.stderr.write("line %d is not a log object: %r\n" % (number, line))
            sys.exit(1)
        if "message" in entry:
            print("message\t%s" % entry["message"])
            continue
        for field in ("client", "method", "path", "status", "bytes", "duration_seconds", "user"):
            if field not in entry:
                sys.stderr.write("line %d has no %s: %r\n" % (number, field, line))
                sys.exit(1)
        print("\t".join(str(entry[f]) for f in ("method", "path", "status", "bytes", "user",
                                                  "client")))


if __name__ == "__main__":
    {"scrape": scrape, "log": log}[sys.argv[1]]()
