#!/bin/sh
# Password guesses a second that clients on one address get a hub to check:
# makes a store with one user, serves it on a free loopback port and runs
# login_guess_rate against it.
#
#   bench/login_guess_rate.sh [MONHUB [LOGIN_GUESS_RATE]] [-- SERVE_OPTIONS...]
#
# CLIENTS (64) and LOAD_SECONDS (10) set the load.  MONHUB defaults to
# build/bin/monhub; point it at another build's monhub to compare.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
monhub=$root/build/bin/monhub
tool=$root/build/bin/login_guess_rate
if [ $# -gt 0 ] && [ "$1" != "--" ]; then monhub=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then tool=$1; shift; fi
if [ $# -gt 0 ]; then shift; fi # the --

work=$(mktemp -d)
hub=
cleanup() {
  if [ -n "$hub" ]; then kill "$hub" 2>/dev/null || true; wait "$hub" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$monhub" init "$work/hub.db" >/dev/null
printf '%s\n' 'guess-me-not-7' | "$monhub" user add "$work/hub.db" alice >/dev/null
mkfifo "$work/out"
"$monhub" serve "$work/hub.db" --listen 127.0.0.1:0 "$@" >"$work/out" 2>"$work/log" &
hub=$!
read -r listening <"$work/out"
case $listening in
  "listening on "*) ;;
  *) echo "monhub did not start: $(cat "$work/log")" >&2; exit 1 ;;
esac
"$tool" "http://${listening#listening on }" alice "${CLIENTS:-64}" "${LOAD_SECONDS:-10}" "$hub"
