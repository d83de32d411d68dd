#!/usr/bin/env bash
# listnodes on a hub of N nodes (100000 by default), embedded and over
# loopback, against the sqlite3 program printing the same four columns of
# the same store.  Prints the median wall time of each and listnodes' rows
# per second.
#   bench/host/listnodes_vs_sqlite3.sh [build-dir] [nodes] [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
nodes=${2:-100000}
runs=${3:-11}
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$nodes" > "$work/nodes.csv" <<'PY'
import sys
n = int(sys.argv[1])
print("NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE,THRUNODE")
products = ["HW", "RJ", "PV", "UD", "JV"]
for i in range(n):
    p = products[i % 3] if i % 10 else products[3 + i % 2]
    print("node%06d:%s,%s,06.30.%02d,tcp:10.%d.%d.%d:7341<NM>host%06d</NM>,%s," %
          (i, p, p, i % 100, i >> 16 & 255, i >> 8 & 255, i & 255, i, "Y" if i % 7 else "N"))
PY
"$build/bin/monhub" init "$work/hub.db" > /dev/null
"$build/bin/monhub" import "$work/hub.db" "$work/nodes.csv" > /dev/null
export XDG_CONFIG_HOME="$work/config"
unset MONCLI_HUB MONCLI_PLUGIN_PATH

# Median wall time in milliseconds of "$@" over $runs runs, output discarded.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

query="SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM INODESTS WHERE PRODUCT = 'HW' OR PRODUCT = 'RJ' OR PRODUCT = 'PV'"
rows=$(sqlite3 "$work/hub.db" "$query" | wc -l)
listed=$(MONCLI_DB="$work/hub.db" "$build/bin/moncli" --no-headers listnodes | wc -l)
[ "$rows" = "$listed" ] || { echo "listnodes printed $listed rows, sqlite3 $rows" >&2; exit 1; }

sqlite_list=$(median_ms sqlite3 "$work/hub.db" "$query")
sqlite_column=$(median_ms sqlite3 -column -header "$work/hub.db" "$query")
embedded=$(MONCLI_DB="$work/hub.db" median_ms "$build/bin/moncli" listnodes)
embedded_csv=$(MONCLI_DB="$work/hub.db" median_ms "$build/bin/moncli" --output csv listnodes)

echo "secret-pw" | "$build/bin/monhub" user add "$work/hub.db" bench > /dev/null
"$build/bin/monhub" serve "$work/hub.db" --listen 127.0.0.1:0 > "$work/serve.out" 2> /dev/null &
server=$!
for _ in $(seq 50); do grep -q listening "$work/serve.out" && break; sleep 0.1; done
url="http://$(sed -n 's/^listening on //p' "$work/serve.out")"
echo "secret-pw" | "$build/bin/moncli" login --hub "$url" --user bench --password-stdin > /dev/null
remote=$(median_ms "$build/bin/moncli" --hub "$url" listnodes)

printf 'rows listed                         %d of %d nodes\n' "$rows" "$nodes"
printf 'sqlite3 (list mode)                 %5d ms\n' "$sqlite_list"
printf 'sqlite3 -column -header             %5d ms\n' "$sqlite_column"
printf 'moncli listnodes, embedded          %5d ms  %d rows/s  (%.2fx sqlite3 list mode)\n' \
  "$embedded" $(( rows * 1000 / (embedded > 0 ? embedded : 1) )) "$(echo "$embedded / $sqlite_list" | bc -l)"
printf 'moncli --output csv, embedded       %5d ms\n' "$embedded_csv"
printf 'moncli listnodes, loopback monhub   %5d ms  %d rows/s\n' \
  "$remote" $(( rows * 1000 / (remote > 0 ? remote : 1) ))
