#!/usr/bin/env bash
# Compares what a built plug-in exports with its checked list, and checks
# that the outside interfaces stay undefined (resolved at load time).
set -euo pipefail
lib=$1
list=$2
shift 2

want=$(grep -v '^#' "$list" | grep -v '^$' | sort)
# Sanitizer runtimes add their own bookkeeping symbols.
have=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(__(asan|ubsan|odr_asan|sanitizer)|_init$|_fini$)' | sort)
if [ "$want" != "$have" ]; then
  echo "exported symbols differ from $list:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi

undefined=$(nm -D --undefined-only "$lib" | awk '{print $2}')
for name in "$@"; do
  if ! grep -qx "$name" <<<"$undefined"; then
    echo "$name should be undefined in $lib (resolved at load time)"
    exit 1
  fi
done
echo "exports match $list"
