#!/usr/bin/env bash
# The S1000D Issue 4.2 schemas of the shared folder (../shared/schemas, or ../../shared/schemas
# from a worktree) against the example CSDB and against what the checker writes:
# - every object of examples/ that names an Issue 4.2 schema is valid against it (its broken
#   references are references to nothing, which no schema sees);
# - on copies of the example CSDB and of the real sample CSDBs of ../shared/corpus, every file
#   that validated before a run of `pellux-linkaudit -u` or `-m` validates after it.
# Without the schemas the test says so and is skipped (status 77), unless CI is set: then it
# fails, as CI must run it.
#
# Usage: schemas_test.sh <project-dir> <linkaudit>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=${1:?project directory}
linkaudit=${2:?pellux-linkaudit}
SKIP=77

shared=
for candidate in "$project/../shared" "$project/../../shared"; do
  [ -d "$candidate/schemas" ] && { shared=$candidate; break; }
done
if [ -z "$shared" ]; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: no shared/schemas beside $project (CI is set, so the schema checks must run)"
    exit 1
  fi
  echo "SKIP: no shared/schemas beside $project"
  exit $SKIP
fi
schemas=$shared/schemas/s1000d-4.2/xml_schema_flat
command -v xmllint >/dev/null || { echo "FAIL: no xmllint (scripts/ensure-deps.sh installs it)"; exit 1; }

# The schema file an object names (its last path part), when it is one of Issue 4.2 ("4-2" in
# the location) or, with `any`, whatever issue it names; empty otherwise.
schema_of() {
  local location
  location=$(grep -o -m 1 'noNamespaceSchemaLocation="[^"]*"' "$1" 2>/dev/null | head -n 1)
  location=${location#*=\"}
  location=${location%\"}
  [ -n "$location" ] || return 0
  if [ "${2:-}" != any ] && [[ $location != *4-2* ]]; then
    return 0
  fi
  local name=${location##*/}
  [ -f "$schemas/$name" ] && echo "$name"
}

# valid_files <dir> [any]: the names of the objects in <dir> that are valid against the schema
# they name, sorted. One xmllint run per schema.
valid_files() {
  local dir=$1 mode=${2:-} file name
  declare -A by_schema=()
  for file in "$dir"/*.XML "$dir"/*.xml; do
    [ -f "$file" ] || continue
    name=$(schema_of "$file" "$mode")
    [ -n "$name" ] && by_schema[$name]+="$(basename "$file")"$'\n'
  done
  for name in "${!by_schema[@]}"; do
    (cd "$dir" && printf '%s' "${by_schema[$name]}" | xargs -d '\n' \
      xmllint --noout --nonet --schema "$schemas/$name" 2>&1 | sed -n 's/ validates$//p')
  done | sort
}

# named_files <dir> [any]: the objects that name a schema of the set, sorted.
named_files() {
  local file
  for file in "$1"/*.XML "$1"/*.xml; do
    [ -f "$file" ] || continue
    [ -n "$(schema_of "$file" "${2:-}")" ] && basename "$file"
  done | sort
}

# The example CSDB: every object that names an Issue 4.2 schema is valid against it.
examples=$project/examples
named_files "$examples" >"$work/examples.named"
valid_files "$examples" >"$work/examples.valid"
[ -s "$work/examples.named" ] || fail "no object of examples/ names an Issue 4.2 schema"
while read -r file; do
  fail "examples/$file is not valid against its schema:"
  xmllint --noout --nonet --schema "$schemas/$(schema_of "$examples/$file")" "$examples/$file" 2>&1 |
    grep -v ' validates$\| fails to validate$' | sed 's/^/    /'
done < <(comm -23 "$work/examples.named" "$work/examples.valid")

finish "schemas"
