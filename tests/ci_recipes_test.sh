#!/usr/bin/env bash
# The checker as a CI gate on a real CSDB: a copy of the bike-4.2 sample of the shared corpus,
# put under git in the folder csdb/ of a repository, is checked with the commands of the
# README's "In CI" section (its sh blocks, the run: steps of its GitHub job but the install
# step, the script: lines of its GitLab job, its pre-commit hook) and with the hooks of
# .pre-commit-hooks.yaml as pre-commit runs them; the figures of the sample hold
# (--exclude 'S1000D-*' leaves 108 invalid references), the baseline round trip passes and
# one broken dmRef is exactly one new finding, a run over the changed files gives the same
# findings for them as the whole run, and the GitHub problem matcher matches every gnu line.
# The corpus is $PELLUX_CORPUS (the build's PELLUX_CORPUS), or else looked for beside the
# project (../shared/corpus, or ../../shared/corpus from a worktree); without it the test says
# so and is skipped (status 77), but fails where the environment variable CI is set.
#
# Usage: ci_recipes_test.sh <project-dir> <program-dir>...
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=$(cd "${1:?project directory}" && pwd)
shift
PATH=$(IFS=:; echo "$*"):$PATH
need_sample_csdb "$project" bike-4.2
repo=$work/repo
mkdir -p "$repo" && cp -r "$corpus" "$repo/csdb" && chmod -R u+w "$repo/csdb"
cd "$repo" || exit 1
git init -q . && git config user.email ci@example.org && git config user.name ci
git add -A && git commit -qm "bike-4.2" || { fail "cannot put the copy under git"; finish "CI recipes"; }
cd csdb || exit 1

# The figures of the sample: 1,213 invalid references, 108 once the S1000D standard's own
# modules are left out.
invalid() { pellux-linkaudit --format json "$@" | tail -n 1 | jq .invalid_references; }
[ "$(invalid -- *.XML)" = 1213 ] || fail "bike-4.2: $(invalid -- *.XML) invalid references, not 1213"
[ "$(invalid --exclude 'S1000D-*' -- *.XML)" = 108 ] ||
  fail "--exclude 'S1000D-*': $(invalid --exclude 'S1000D-*' -- *.XML) invalid references, not 108"

# The problem matcher's expression matches every gnu line, with a real file, a line and a
# reason of the checker.
pellux-linkaudit --format gnu -- *.XML >"$work/gnu"
/usr/bin/python3 - "$project/integrations/pellux-linkaudit-matcher.json" "$work/gnu" <<'PY' ||
import json, os, re, sys
pattern = json.load(open(sys.argv[1]))["problemMatcher"][0]["pattern"][0]
expression = re.compile(pattern["regexp"])
lines = open(sys.argv[2], encoding="utf-8").read().splitlines()
reasons = {"unknown-code", "unregistered-issue", "unregistered-language", "unknown-publication"}
bad = [l for l in lines if not (m := expression.match(l)) or not os.path.isfile(m[pattern["file"]])
       or not m[pattern["line"]].isdigit() or m[pattern["code"]] not in reasons]
for line in bad[:5]:
    print("not matched:", line)
sys.exit(1 if bad or len(lines) != 1213 else 0)
PY
  fail "the problem matcher does not match every gnu line of bike-4.2"

# The blocks of the README's "In CI" section: blocks <language> prints each block of that
# language, its lines joined, a NUL after each.
blocks() {
  awk -v language="$1" '
    /^## / { in_ci = ($0 == "## In CI") }
    in_ci && $0 == "```" language { block = 1; text = ""; next }
    block && $0 == "```" { block = 0; printf "%s%c", text, 0; next }
    block { text = text $0 "\n" }' "$project/README.md"
}
# The commands of a YAML block: run: steps (but the install step) or script: lines.
commands() {
  /usr/bin/python3 -c '
import sys, yaml
doc = yaml.safe_load(sys.stdin.read())
def steps(node):
    if isinstance(node, dict):
        if "steps" in node:
            for step in node["steps"]:
                if "run" in step and not step.get("name", "").startswith("Install"):
                    yield step["run"]
        elif "script" in node:
            yield from node["script"]
        else:
            for value in node.values():
                yield from steps(value)
for command in steps(doc):
    sys.stdout.write(command.strip() + "\0")'
}
# try <what> <command> <expected status>: runs the command in the CSDB's folder (a "cd csdb"
# of a GitLab script from the repository's top).
try() {
  local command=$2 status
  if [[ $command == "cd csdb" ]]; then return; fi
  (cd "$repo/csdb" && bash -c "$command") >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = "$3" ] || { fail "$1: '$command' ended with $status, not $3"; sed 's/^/  /' "$work/err" | head -5; }
}

mapfile -d '' shell < <(blocks sh)
mapfile -d '' yaml < <(blocks yaml)
[ "${#shell[@]}" -ge 2 ] && [ "${#yaml[@]}" -ge 3 ] || fail "the In CI section has not its sh and yaml blocks"
# The baseline is written and committed first; the last sh block is the pre-commit check.
while IFS= read -r line; do
  [ -n "$line" ] && try "README sh block" "$line" 0
done <<<"${shell[0]}"
[ -s .pellux-baseline.json ] || fail "the README's commands wrote no baseline"
git commit -qm baseline

# Every command of the GitHub job and the GitLab job passes on the unchanged CSDB.
for block in "${yaml[0]}" "${yaml[1]}"; do
  mapfile -d '' steps < <(commands <<<"$block")
  [ "${#steps[@]}" -ge 1 ] || fail "a CI job of the README has no command"
  for step in "${steps[@]}"; do try "README CI job" "$step" 0; done
done
jq -e '.runs[0].results | length == 108' "$repo/pellux-linkaudit.sarif" >/dev/null ||
  fail "the GitHub job's SARIF log does not hold the 108 findings"
jq -e '[.runs[0].results[].partialFingerprints["pelluxFinding/v1"]] | length == 108' \
  "$repo/pellux-linkaudit.sarif" >/dev/null || fail "the SARIF results have no fingerprints"

# Break one valid dmRef of a module that holds no finding: the gate finds exactly one new
# finding (annotation) and fails; the pull-request style run over the changed files gives
# the same findings for them as the whole run; the pre-commit hook fails on it.
clean=$(pellux-linkaudit --format json --exclude 'S1000D-*' -- DMC-*.XML | jq -r 'select(.file) | .file' | sort -u)
target=
for file in DMC-*.XML; do
  grep -q 'modelIdentCode="S1000DBIKE"' "$file" && grep -q '<dmRef' "$file" &&
    ! grep -qxF "$file" <<<"$clean" && { target=$file; break; }
done
[ -n "$target" ] || fail "no module without findings that cites another"
/usr/bin/python3 - "$target" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
ref = re.search(r'<dmRef\b.*?modelIdentCode="S1000DBIKE".*?infoCode="[^"]*"', text, re.S)
at = ref.end() - 1
start = text.rindex('"', 0, at)
open(sys.argv[1], "w", encoding="utf-8").write(text[:start + 1] + "ZZZ" + text[at:])
PY
gate=(pellux-linkaudit -d . -R --exclude 'S1000D-*' --baseline .pellux-baseline.json)
"${gate[@]}" --format github >"$work/new" 2>&1
status=$?
[ "$status" = 1 ] || fail "a broken dmRef: the gate ended with $status, not 1"
[ "$(grep -c '^::error file=' "$work/new")" = 1 ] && grep -qF "::error file=./$target," "$work/new" ||
  { fail "a broken dmRef is not exactly one new finding in $target"; head -5 "$work/new"; }
git add "$target"
pellux-linkaudit -d . -R --exclude 'S1000D-*' --format gnu | sed 's|^\./||' | grep "^$target:" >"$work/whole"
git diff --cached --name-only --diff-filter=d --relative |
  pellux-linkaudit -d . -R --targets-from - --exclude 'S1000D-*' --format gnu >"$work/changed"
[ -s "$work/whole" ] && cmp -s "$work/whole" "$work/changed" ||
  fail "the changed-files run gives other findings than the whole run: $(diff "$work/whole" "$work/changed" | head -3)"
try "README pre-commit check" "${shell[1]%$'\n'}" 1

# The hooks of .pre-commit-hooks.yaml, as pre-commit runs them from the repository's top:
# entry, args, then the staged files that match (unless pass_filenames is false).
# hook <id> <args...>: prints the hook's status.
hook() {
  (cd "$repo" && /usr/bin/python3 - "$project/.pre-commit-hooks.yaml" "$@" <<'PY')
import re, shlex, subprocess, sys
hooks = {h["id"]: h for h in __import__("yaml").safe_load(open(sys.argv[1]))}
hook = hooks[sys.argv[2]]
assert hook["language"] == "system"
staged = subprocess.run(["git", "diff", "--cached", "--name-only", "--diff-filter=d"],
                        capture_output=True, text=True).stdout.split()
files = [] if hook.get("pass_filenames", True) is False else \
        [f for f in staged if re.search(hook.get("files", ""), f)]
result = subprocess.run(shlex.split(hook["entry"]) + sys.argv[3:] + files, capture_output=True)
print(result.returncode)
PY
}
# The checker hook is run from the top, so the staged names need no folder of their own.
mapfile -d '' config < <(blocks yaml | tail -z -n 1)
grep -q "id: pellux-linkaudit" <<<"${config[0]}" || fail "the README's pre-commit config is not last"
[ "$(hook pellux-linkaudit --exclude 'S1000D-*')" = 1 ] || fail "the pellux-linkaudit hook passes a broken dmRef"
git checkout -q -- "$target" 2>/dev/null; git reset -q; git checkout -q -- "$target"
git add "$target"
[ "$(hook pellux-linkaudit --exclude 'S1000D-*')" = 0 ] || fail "the pellux-linkaudit hook fails an unchanged module"

# The reference lister's hook on the example CSDB at the top of a repository: a module whose
# references are all found passes, one with an unmatched reference fails.
repo=$work/examples && mkdir -p "$repo" && cp "$project"/examples/* "$repo"/ && cd "$repo" &&
  git init -q . && git add -A && git -c user.email=ci@example.org -c user.name=ci commit -qm examples
echo "<!-- -->" >>DMC-WREN-A-00-00-00-00A-022A-D_001-00_EN-US.XML
git add DMC-WREN-A-00-00-00-00A-022A-D_001-00_EN-US.XML
[ "$(hook pellux-citations)" = 0 ] || fail "the pellux-citations hook fails a module whose references are found"
echo "<!-- -->" >>PMC-WREN-WRN01-00002-00_001-00_EN-US.XML
git add PMC-WREN-WRN01-00002-00_001-00_EN-US.XML
[ "$(hook pellux-citations)" = 1 ] || fail "the pellux-citations hook passes an unmatched reference"

finish "CI recipes"
