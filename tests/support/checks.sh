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

# need_shared <project-dir> <entry>: sets $shared to the shared folder beside the project
# (../shared, or ../../shared from a worktree) that holds <entry>. Without one the check ends
# here: skipped (status 77) with the reason, or failed where the environment variable CI is
# set, as CI has the shared folder beside the clone.
need_shared() {
  local candidate
  shared=
  for candidate in "$1/../shared" "$1/../../shared"; do
    [ -e "$candidate/$2" ] && { shared=$candidate; return 0; }
  done
  if [ -n "${CI:-}" ]; then
    echo "FAIL: no shared/$2 beside $1 (CI is set, so the check must run)"
    exit 1
  fi
  echo "SKIP: no shared/$2 beside $1"
  exit 77
}
