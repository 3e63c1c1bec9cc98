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

# needed <what is missing>: a test that cannot run here without it says so and is skipped
# (status 77), but fails where the environment variable CI is set, since a CI machine that
# lacks it would otherwise pass quietly.
needed() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: $1 (CI is set)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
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
