#!/usr/bin/env bash
# Runs each rowset parser of rowset_parser_bench in a process of its own,
# so that each one's peak memory shows.
#   bench/host/compare_parsers.sh [build-dir]     (MONCLI_BENCH_ROWSET_MB=100 by default)
set -euo pipefail
build=${1:-build}
for parser in host_parser expat_streaming_parser; do
  "$build/bin/rowset_parser_bench" --benchmark_filter="^$parser" \
    --benchmark_counters_tabular=true 2>/dev/null | grep -E "^(Benchmark|$parser)"
done
