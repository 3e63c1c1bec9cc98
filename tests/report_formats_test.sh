#!/usr/bin/env bash
# The machine-readable reports on a real CSDB: on a copy of the bike-4.2 sample of the shared
# corpus, every line of each tool's --format=json output is one JSON object (jq parses it),
# the checker's last line is its summary, and its --format=sarif log is valid against the
# SARIF 2.1.0 schema (python3-jsonschema). The corpus is $PELLUX_CORPUS (the build's
# PELLUX_CORPUS), or else looked for beside the project (../shared/corpus, or
# ../../shared/corpus from a worktree); without it, or without the schema that
# scripts/ensure-deps.sh installs, the test says so and is skipped (status 77), or fails when
# CI is set.
#
# Usage: report_formats_test.sh <project-dir> <linkaudit> <inventory> <citations> <schema>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=${1:?project directory}
linkaudit=${2:?pellux-linkaudit}
inventory=${3:?pellux-inventory}
citations=${4:?pellux-citations}
schema=${5:?schema file}

need_sample_csdb "$project" bike-4.2
cp -r "$corpus" "$work/csdb"
chmod -R u+w "$work/csdb"
cd "$work/csdb" || exit 1

# json_lines <name> <file>: every line of <file> is one JSON object.
json_lines() {
  local lines objects
  lines=$(wc -l <"$2")
  objects=$(jq -c 'select(type == "object")' <"$2" | wc -l) || { fail "$1: jq cannot parse"; return; }
  [ "$lines" -gt 0 ] || fail "$1: no output"
  [ "$lines" -eq "$objects" ] || fail "$1: $lines lines but $objects objects"
}

"$linkaudit" --format=json -- *.XML >"$work/check.json" || fail "pellux-linkaudit --format=json: status $?"
json_lines "pellux-linkaudit --format=json" "$work/check.json"
[ "$(tail -n 1 "$work/check.json" | jq -r .type)" = summary ] || fail "the checker's last line is no summary"
invalid=$(jq -s '[.[] | select(.type == "invalid-reference")] | length' <"$work/check.json")
[ "$(tail -n 1 "$work/check.json" | jq .invalid_references)" = "$invalid" ] ||
  fail "the summary counts other invalid references than the lines"

"$inventory" --format=json -A -T >"$work/inventory.json" || fail "pellux-inventory --format=json: status $?"
json_lines "pellux-inventory --format=json" "$work/inventory.json"
# Each record has a key for every cell of the text row (no title of the sample holds a tab).
"$inventory" -A -T | awk -F '\t' '{ print NF - 1 }' >"$work/cells"
jq 'keys | length' <"$work/inventory.json" >"$work/keys"
cmp -s "$work/cells" "$work/keys" || fail "pellux-inventory: json records and text rows differ in cells"
"$citations" --format=json -- *.XML >"$work/citations.json" 2>/dev/null ||
  fail "pellux-citations --format=json: status $?"
json_lines "pellux-citations --format=json" "$work/citations.json"

"$linkaudit" --format=sarif -- *.XML >"$work/check.sarif" || fail "pellux-linkaudit --format=sarif: status $?"
jq -e '.runs[0].results | length > 0' <"$work/check.sarif" >/dev/null || fail "the sarif log holds no result"
"$linkaudit" --format=sarif --check=all -- *.XML >"$work/check-all.sarif" ||
  fail "pellux-linkaudit --format=sarif --check=all: status $?"
if [ ! -f "$schema" ]; then
  ((failures)) && finish "report formats"
  needed "no SARIF schema at $schema (scripts/ensure-deps.sh installs it as root)"
fi
/usr/bin/python3 - "$schema" "$work/check.sarif" "$work/check-all.sarif" <<'PY' || fail "a sarif log does not pass the SARIF 2.1.0 schema"
import json, sys
import jsonschema
with open(sys.argv[1]) as f:
    schema = json.load(f)
failed = False
for name in sys.argv[2:]:
    with open(name) as f:
        log = json.load(f)
    errors = list(jsonschema.Draft4Validator(schema).iter_errors(log))
    for error in errors[:10]:
        print("schema:", name, list(error.absolute_path), error.message)
    failed = failed or bool(errors)
sys.exit(1 if failed else 0)
PY
finish "report formats"
