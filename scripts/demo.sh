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

# Runs a command and shows its standard output, then its standard error, then its status.
show() {
  printf '\n$ %s\n' "$*"
  "$@" 2>"$work/.stderr"
  local status=$?
  if [ -s "$work/.stderr" ]; then
    echo "(standard error:)"
    cat "$work/.stderr"
  fi
  rm -f "$work/.stderr"
  printf '(exit status %d)\n' "$status"
}

citations="$build/citations/pellux-citations"
linkaudit="$build/linkaudit/pellux-linkaudit"
inventory="$build/inventory/pellux-inventory"

echo "== pellux-citations: the file each reference points at"
show "$citations" -f DMC-*.XML DME-*.XML PMC-*.XML COM-*.XML
echo
echo "== pellux-citations: the codes of the content sections' references"
show "$citations" -a -c DMC-*.XML

echo
echo "== pellux-inventory: every object, with code, language, issue and title"
show "$inventory" -H -c -L -n -T
echo
echo "== pellux-inventory: latest issues only"
show "$inventory" -l -c -n -L

echo
echo "== pellux-linkaudit: references that point at nothing (external publications too)"
show "$linkaudit" -e EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML
echo
echo "== pellux-linkaudit: the same as a list of codes, with file names"
show "$linkaudit" -e -l -n EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML
objects=(EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML)
echo
echo "== pellux-linkaudit: refresh titles and issue dates in place, writing only what changed"
show "$linkaudit" -u -v -e --keep-format "${objects[@]}"
echo
echo "== what the update changed: the reviewable diff"
diff -r "$examples" "$work"
echo
echo "== the same update without --keep-format rewrites every target whole"
cp -r "$examples"/. "$work"/
show "$linkaudit" -u -q -e "${objects[@]}"
echo "$(diff -rq "$examples" "$work" | wc -l) files and" \
  "$(diff -r "$examples" "$work" | grep -c '^[<>]') lines differ"
exit 0
