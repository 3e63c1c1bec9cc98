# Shared by the shell checks in tests/: a temporary directory $work removed on exit, `fail`
# to report a failed check and count it, and `finish` to end with the summary and status.
set -uo pipefail
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish <what was checked>: exit status 1 after any failure, else 0.
finish() {
  if ((failures)); then
    echo "$1: $failures failure(s)"
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}

# needed <what is missing>: a check that cannot run here without it ends: skipped (status
# 77) with the reason, or failed where the environment variable CI is set, as CI has all it
# needs (the shared folder beside the clone, the packages of scripts/ensure-deps.sh) and
# must not pass on less.
needed() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1 (CI is set, so the check must run)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}

# need_shared <project-dir> <entry>: sets $shared to the shared folder beside the project
# (../shared, or ../../shared from a worktree) that holds <entry>; without one, needed.
need_shared() {
  local candidate
  shared=
  for candidate in "$1/../shared" "$1/../../shared"; do
    [ -e "$candidate/$2" ] && { shared=$candidate; return 0; }
  done
  needed "no shared/$2 beside $1"
}

# need_sample_csdb <project-dir> <name>: sets $corpus to the sample CSDB <name> of the shared
# corpus: of $PELLUX_CORPUS (the build's cache variable PELLUX_CORPUS) where it is given,
# else of the shared folder beside the project; without it, needed.
need_sample_csdb() {
  if [ -n "${PELLUX_CORPUS+set}" ]; then
    corpus=$PELLUX_CORPUS/$2
    [ -n "$PELLUX_CORPUS" ] && [ -d "$corpus" ] && return 0
    needed "no sample CSDB $2 in ${PELLUX_CORPUS:-the corpus of the build (PELLUX_CORPUS is empty)}"
  fi
  need_shared "$1" "corpus/$2"
  corpus=$shared/corpus/$2
}
