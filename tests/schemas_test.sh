#!/usr/bin/env bash
# The S1000D Issue 4.2 schemas of the shared folder (../shared/schemas, or ../../shared/schemas
# from a worktree) against the example CSDB and against what the checker writes:
# - every object of examples/ that names an Issue 4.2 schema is valid against it (its broken
#   references are references to nothing, which no schema sees);
# - on copies of the example CSDB and of the real sample CSDBs of ../shared/corpus (or of
#   $PELLUX_CORPUS), every file that validated before a run of `pellux-linkaudit -u` or `-m`
#   validates after it.
# Without the schemas the test says so and is skipped (status 77), unless CI is set: then it
# fails, as CI must run it.
#
# Usage: schemas_test.sh <project-dir> <linkaudit> <citations>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=${1:?project directory}
linkaudit=${2:?pellux-linkaudit}
citations=${3:?pellux-citations}
need_shared "$project" schemas
schemas=$shared/schemas/s1000d-4.2/xml_schema_flat
# The sample CSDBs: $PELLUX_CORPUS (the build's PELLUX_CORPUS) where it is given.
corpus=${PELLUX_CORPUS-$shared/corpus}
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

# stays_valid <set> <mode> <what> <command...>: runs the command in a fresh copy of the set
# ($work/sets/<set>), then checks that every file that validated before validates after.
stays_valid() {
  local set=$1 mode=$2 what=$3
  shift 3
  rm -rf "$work/run" && cp -r "$work/sets/$set" "$work/run"
  (cd "$work/run" && "$@" >/dev/null 2>"$work/run.err")
  local status=$?
  [ "$status" -le 1 ] || fail "$set, $what: status $status: $(head -n 3 "$work/run.err")"
  diff -rq "$work/sets/$set" "$work/run" >/dev/null && fail "$set, $what: wrote nothing"
  valid_files "$work/run" "$mode" >"$work/after"
  cmp -s "$work/sets/$set.valid" "$work/after" && return
  local file
  while read -r file; do
    fail "$set, $what: $file validated before and does not after:"
    xmllint --noout --nonet --schema "$schemas/$(schema_of "$work/run/$file" "$mode")" \
      "$work/run/$file" 2>&1 | grep -v ' validates$\| fails to validate$' | head -n 5 | sed 's/^/    /'
  done < <(comm -23 "$work/sets/$set.valid" "$work/after")
}

# The object most references point at (by pellux-citations), and another of the same kind
# and issue pattern: the -s and -m objects of a move.
most_cited() {
  (cd "$1" && "$citations" -- DMC-*.XML 2>/dev/null | grep '^DMC-' | sort | uniq -c | sort -rn |
    awk 'NR == 1 { print $2 }')
}

# Each set, as a copy: the example CSDB (which mixes the vocabularies), and the real sample
# CSDBs. bike-4.1 names the Issue 4.1 schemas; it is checked against the 4.2 ones of the same
# names, where its files validate against them.
mkdir -p "$work/sets"
cp -r "$examples" "$work/sets/examples"
sets=(examples)
for set in bike-4.2 bike-4.1; do
  [ -d "$corpus/$set" ] || { [ -n "${CI:-}" ] && fail "no $set in ${corpus:-the shared corpus}"; continue; }
  cp -r "$corpus/$set" "$work/sets/$set"
  chmod -R u+w "$work/sets/$set"
  sets+=("$set")
done
for set in "${sets[@]}"; do
  mode=
  [ "$set" = bike-4.1 ] && mode=any
  valid_files "$work/sets/$set" "$mode" >"$work/sets/$set.valid"
  [ -s "$work/sets/$set.valid" ] || fail "$set: no file validates to begin with"
  if [ "$set" = examples ]; then
    objects=(-e EXTPUBS-WREN.XML -- $(cd "$work/sets/$set" && ls DM?-*.XML PM?-*.XML COM-*.XML IMF-*.XML))
    from=DMC-WREN-A-00-00-00-00A-040A-D_001-00_EN-US.XML
    to=DMC-WREN-A-00-00-00-00A-040A-D_002-00_EN-US.XML
  else
    objects=(-- $(cd "$work/sets/$set" && ls -- *.XML))
    from=$(most_cited "$work/sets/$set")
    to=$(cd "$work/sets/$set" && ls DMC-*.XML | grep -v -x -- "$from" | head -n 1)
  fi
  stays_valid "$set" "$mode" "-u" "$linkaudit" -u -q "${objects[@]}"
  stays_valid "$set" "$mode" "-u --keep-format" "$linkaudit" -u -q --keep-format "${objects[@]}"
  stays_valid "$set" "$mode" "-m $to -s $from" "$linkaudit" -q -s "$from" -m "$to" "${objects[@]}"
  stays_valid "$set" "$mode" "-m $to -s $from --keep-format" \
    "$linkaudit" -q --keep-format -s "$from" -m "$to" "${objects[@]}"
done

# bike-4.2 under git: its references to issues of modules of which only later issues are
# registered (all in the 002A and 009A modules) are re-pinned by -u --repin=missing
# --keep-format to valid ones; the diff differs from that of a plain -u --keep-format only in
# the lines of those references; a second run writes nothing; what validated stays valid; and
# the --dry-run diff of the run, applied with git apply, gives the same files.
if [ -d "$work/sets/bike-4.2" ] && command -v git >/dev/null; then
  repo=$work/repin
  cp -r "$work/sets/bike-4.2" "$repo"
  git_in() { git -C "$repo" -c user.name=test -c user.email=test@localhost "$@"; }
  git_in init -q && git_in add -A && git_in commit -q -m before
  stale_refs() {
    (cd "$repo" && "$linkaudit" --format json -- *.XML |
      jq -r 'select(.reason == "unregistered-issue") | .file' | sort | uniq -c)
  }
  before=$(stale_refs)
  [ -n "$before" ] || fail "bike-4.2: no reference to an unregistered issue to begin with"
  (cd "$repo" && "$linkaudit" -u -q --keep-format -- *.XML) || fail "bike-4.2: plain -u failed"
  git_in diff --stat >"$work/plain.stat"
  rm -rf "$work/plain" && cp -r "$repo" "$work/plain" && rm -rf "$work/plain/.git"
  git_in checkout -q -- .
  (cd "$repo" && "$linkaudit" -u -q --keep-format --repin=missing --dry-run -- *.XML >"$work/dry.diff")
  [ $? -eq 1 ] || fail "bike-4.2: --dry-run did not end with status 1"
  git_in diff --quiet || fail "bike-4.2: --dry-run wrote"
  (cd "$repo" && "$linkaudit" -u -v -q --keep-format --repin=missing -- *.XML >"$work/repin.out") ||
    fail "bike-4.2: -u --repin=missing failed"
  repinned=$(grep -c '^    Re-pinning reference to data module ' "$work/repin.out")
  stale=$(awk '{ n += $1 } END { print n + 0 }' <<<"$before")
  [ "$repinned" -eq "$stale" ] || fail "bike-4.2: $repinned references re-pinned, $stale were stale"
  [ -z "$(stale_refs)" ] || fail "bike-4.2: references to unregistered issues are left: $(stale_refs)"
  git_in diff >"$work/repin.diff"
  git_in diff --stat >"$work/repin.stat"
  # Against the plain run's result, only the files of the stale references differ, and those
  # only in the lines of their references: the issue, and the address items it brings.
  changed=$(awk '{ print $2 }' <<<"$before" | sort)
  for file in $(diff -rq --exclude=.git "$work/plain" "$repo" | awk '{ print $2 }' | xargs -n 1 basename); do
    grep -q -x -F -- "$file" <<<"$changed" ||
      fail "bike-4.2: $file changes otherwise than in the plain run"
  done
  for file in $changed; do
    other=$(diff "$work/plain/$file" "$repo/$file" | grep '^[<>]' |
      grep -v -E '<(issueInfo|issueDate) |<(techName|infoName)>|</?dmTitle>')
    [ -z "$other" ] || fail "bike-4.2: $file differs from the plain run in other lines: $other"
  done
  echo "bike-4.2, -u --keep-format:"
  cat "$work/plain.stat"
  echo "bike-4.2, -u --repin=missing --keep-format ($repinned references re-pinned):"
  cat "$work/repin.stat"
  git_in stash -q
  git_in apply "$work/dry.diff" || fail "bike-4.2: the --dry-run diff does not apply"
  git_in diff >"$work/applied.diff"
  git_in checkout -q -- .
  git_in stash pop -q
  cmp -s "$work/applied.diff" "$work/repin.diff" ||
    fail "bike-4.2: the --dry-run diff gives other files than the run"
  git_in add -A && git_in commit -q -m repinned
  second=$(cd "$repo" && "$linkaudit" -u -q --keep-format --repin=missing --summary -- *.XML 2>&1)
  [[ $second == *"files written 0" ]] || fail "bike-4.2: the second run wrote: $second"
  git_in diff --quiet || fail "bike-4.2: the second run changed files"
  valid_files "$repo" >"$work/repin.valid"
  while read -r file; do
    fail "bike-4.2, --repin=missing: $file validated before and does not after"
  done < <(comm -23 "$work/sets/bike-4.2.valid" "$work/repin.valid")
fi

finish "schemas"
