#!/usr/bin/env bash
# Instructions per call of the traced routine with tracing off and of its
# compiled-out twin (bench/trace_disabled_bench), counted by callgrind.
# Unlike the nanoseconds of the benchmark itself, the counts do not move with
# the load of the machine, so two builds can be compared on a busy one.
#   bench/trace_instructions.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=${1:-build}
bench="$build/bin/trace_disabled_bench"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for case in items_traced_tracing_off items_compiled_out leaf_traced_tracing_off leaf_compiled_out; do
  valgrind -q --tool=callgrind --callgrind-out-file="$out/$case" \
    "$bench" --benchmark_filter="^$case\$" --benchmark_min_time=0.05 >/dev/null 2>"$out/$case.log"
  python3 - "$out/$case" "$case" <<'PY'
import collections, re, sys
# Inclusive cost and number of calls of every callee, from the calls= lines.
names, calls, cost = {}, collections.Counter(), collections.Counter()
callee, pending = None, None
for line in open(sys.argv[1]):
    m = re.match(r'^(c?fn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
    if m:
        kind, idx, name = m.groups()
        if name:
            names[idx] = name
        if kind == 'cfn':
            callee = idx
        continue
    m = re.match(r'^calls=(\d+)', line)
    if m:
        pending = int(m.group(1))
        continue
    if pending is not None:
        fields = line.split()
        if len(fields) >= 2:
            calls[callee] += pending
            cost[callee] += int(fields[1])
        pending = None
routine = {'items': 'items', 'leaf': 'leaf'}[sys.argv[2].split('_')[0]]
for idx, n in calls.items():
    name = names.get(idx, idx)
    if name.startswith(routine) and n > 1000:
        print(f"{sys.argv[2]:28s} {cost[idx] / n:7.2f} instructions a call ({name})")
PY
done
