#!/usr/bin/env bash
# Runs each tool on a copy of the example CSDB and shows what it prints.
# Usage: scripts/demo.sh <build-dir>
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$examples"/. "$work"/
cd "$work"

show() {
  printf '\n$ %s\n' "$*"
  "$@" 2>&1
  printf '(exit status %d)\n' "$?"
}

citations="$build/citations/pellux-citations"
show "$citations" -f DMC-*.XML DME-*.XML PMC-*.XML
show "$citations" -a -c DMC-*.XML

if [ -x "$build/linkaudit/pellux-linkaudit" ] && [ -f "$examples/.demo-linkaudit" ]; then
  # shellcheck source=/dev/null
  . "$examples/.demo-linkaudit"
fi
if [ -x "$build/inventory/pellux-inventory" ] && [ -f "$examples/.demo-inventory" ]; then
  # shellcheck source=/dev/null
  . "$examples/.demo-inventory"
fi
exit 0
