#!/usr/bin/env bash
# Runs each tool on a copy of the example CSDB and shows each command as it would be typed in
# that folder, with what it prints.
# Usage: scripts/demo.sh <build-dir>
set -uo pipefail
build=$(cd "${1:?build directory}" && pwd)
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tools run in examples/ (a copy); examples.orig/ beside it keeps the files as they were.
cp -r "$examples" "$work/examples"
cp -r "$examples" "$work/examples.orig"
cd "$work/examples"
export PATH="$build/citations:$build/linkaudit:$build/inventory:$PATH"

# Shows a command line as typed (wildcards unexpanded), runs it, and shows its standard
# output, then its standard error, then its status.
show() {
  printf '\n$ %s\n' "$1"
  (set +o pipefail; eval "$1") 2>"$work/stderr"
  local status=$?
  if [ -s "$work/stderr" ]; then
    echo "(standard error:)"
    cat "$work/stderr"
  fi
  printf '(exit status %d)\n' "$status"
}

echo "== pellux-linkaudit: references that point at nothing (external publications too)"
show 'pellux-linkaudit -e EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML'
echo
echo "== pellux-linkaudit: the same as a list of codes, with file names"
show 'pellux-linkaudit -e -l -n EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML'
echo
echo "== pellux-inventory: every object, with code, language, issue and title"
show 'pellux-inventory -H -c -L -n -T'
echo
echo "== pellux-inventory: latest issues only"
show 'pellux-inventory -l -c -n -L'

echo
echo "== pellux-citations: the file each reference points at"
show 'pellux-citations -f DMC-*.XML DME-*.XML PMC-*.XML COM-*.XML'
echo
echo "== pellux-citations: the codes of the content sections' references"
show 'pellux-citations -a -c DMC-*.XML'
echo
echo "== pellux-linkaudit: what a refresh of titles and issue dates would change, as a diff;"
echo "== nothing is written, and status 1 says that something would change"
show 'pellux-linkaudit -u -q -e --keep-format --dry-run EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML'
echo
echo "== pellux-linkaudit: refresh titles and issue dates in place, writing only what changed"
show 'pellux-linkaudit -u -v -e --keep-format EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML'
echo
echo "== pellux-linkaudit: re-pin the reference to an issue of the remove procedure that is not"
echo "== registered to the latest one that is"
show 'pellux-linkaudit -u -v -q --keep-format --repin=missing -s DMC-WREN-A-24-10-00-00A-520A-A_001-00_EN-US.XML DMC-WREN-A-24-10-00-00A-720A-A_001-00_EN-US.XML'
echo
echo "== what the update and the re-pin changed: the reviewable diff"
show 'diff -r ../examples.orig .'
echo
echo "== the same update without --keep-format rewrites every target whole: files and lines changed"
cp -r ../examples.orig/. .
show 'pellux-linkaudit -u -q -e EXTPUBS-WREN.XML DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML'
show 'diff -rq ../examples.orig . | wc -l; diff -r ../examples.orig . | grep -c "^[<>]"'
exit 0
