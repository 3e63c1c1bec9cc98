#!/usr/bin/env bash
# The checker's html report in a real browser: the pages made from a copy of the example CSDB
# (with a file whose name holds markup) and from a copy of the bike-4.2 sample of the shared
# corpus, and the pages of the queries (--graph, --cited-by, --closure, --orphans), each
# opened in headless chromium by tests/support/html_browser.py, which checks them and saves a
# screenshot of each into <build-dir>/html-report/. The corpus is
# $PELLUX_CORPUS (the build's PELLUX_CORPUS), or else looked for beside the project
# (../shared/corpus, or ../../shared/corpus from a worktree); without it the test is skipped
# (status 77), and fails where CI is set.
#
# Usage: html_browser_test.sh <project-dir> <linkaudit> <build-dir>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=$(realpath "${1:?project directory}")
linkaudit=$(realpath "${2:?pellux-linkaudit}")
shots=$(realpath "${3:?build directory}")/html-report
browse=$(realpath "$(dirname "${BASH_SOURCE[0]}")/support/html_browser.py")
SKIP=77
mkdir -p "$shots"

# page <dir> <name> <text shown as text>...: the html and json reports of every object of
# <dir>, and the browser's checks of the page.
page() {
  local name=$2
  cd "$1" || return
  shift 2
  "$linkaudit" --format html -- *.XML >"$work/$name.html" || fail "$name: --format html: status $?"
  "$linkaudit" --format json -- *.XML >"$work/$name.json" || fail "$name: --format json: status $?"
  /usr/bin/python3 "$browse" "$work/$name.html" "$work/$name.json" "$shots/$name.png" "$@" ||
    fail "$name: the page in chromium"
  cd - >/dev/null || return
}

# query <dir> <name> <json record type of a row> <query option...>: the html and json answers
# of the query over every object of <dir> (with every kind of --check), and the browser's
# checks of the page, with $shown shown as text where it is set.
query() {
  local name=$2 rows=$3
  cd "$1" || return
  shift 3
  "$linkaudit" --check=all --format html "$@" -- *.XML >"$work/$name.html" ||
    fail "$name: $* --format html: status $?"
  "$linkaudit" --check=all --format json "$@" -- *.XML >"$work/$name.json" ||
    fail "$name: $* --format json: status $?"
  /usr/bin/python3 "$browse" --rows "$rows" "$work/$name.html" "$work/$name.json" \
    "$shots/$name.png" ${shown:+"$shown"} || fail "$name: the page in chromium"
  cd - >/dev/null || return
}

cp -r "$project/examples" "$work/examples"
# A copy of a module with an invalid reference under a name that holds markup.
cp "$work/examples/DMC-WREN-A-00-00-00-00A-040A-D_002-00_EN-US.XML" \
  "$work/examples/DMC-<script>window.pwned=1<script>.XML"
page "$work/examples" examples '<script>window.pwned=1<script>'
shown='<script>window.pwned=1<script>'
query "$work/examples" examples-graph edge --graph
query "$work/examples" examples-cited-by citation --chains \
  --cited-by DMC-WREN-A-00-00-00-00A-040A-D_001-00_EN-US.XML --cited-by "DMC-$shown.XML"
query "$work/examples" examples-closure object --closure PMC-WREN-WRN01-00002-00_001-00_EN-US.XML
shown=
query "$work/examples" examples-orphans object --orphans

# Failures so far count even where the corpus is missing.
((failures)) && finish "html report in the browser"
need_sample_csdb "$project" bike-4.2
cp -r "$corpus" "$work/bike"
chmod -R u+w "$work/bike"
page "$work/bike" bike-4.2
query "$work/bike" bike-4.2-graph edge --graph
finish "html report in the browser"
