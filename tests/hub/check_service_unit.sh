#!/usr/bin/env bash
# check_service_unit.sh UNIT MONHUB THRESHOLD
#
# The systemd unit of monhub as systemd would load it, and how much of the
# system it leaves the hub, with systemd-analyze and no running systemd:
# "verify" loads the unit in a manager of its own, "security --offline=yes"
# scores the file.  The unit names the installed /usr/bin/monhub, which
# verify requires to exist; a copy names the built one instead.  Any word
# from verify fails the test, warnings (an unknown key, a bad value)
# included, since systemd ignores such a line and runs the service
# without it.  THRESHOLD is the most exposure allowed, in tenths.
set -euo pipefail
unit=$1 monhub=$2 threshold=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/monhub.service
sed "s#^ExecStart=/usr/bin/monhub #ExecStart=$monhub #" "$unit" >"$copy"
grep -q "^ExecStart=$monhub serve " "$copy" || {
  echo "check_service_unit: $unit has no ExecStart=/usr/bin/monhub serve ..." >&2
  exit 1
}

# The manual page is the package's; the built tree has none installed.
if ! verified=$(systemd-analyze verify --man=no "$copy" 2>&1) || [ -n "$verified" ]; then
  echo "check_service_unit: systemd-analyze verify $unit:" >&2
  echo "$verified" >&2
  exit 1
fi

report=$(systemd-analyze security --offline=yes --threshold="$threshold" "$copy" 2>&1) || {
  echo "$report" >&2
  echo "check_service_unit: the exposure of $unit is above $threshold tenths" >&2
  exit 1
}
echo "$report" | tail -n 1
