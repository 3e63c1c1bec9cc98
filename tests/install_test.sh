#!/usr/bin/env bash
# Checks what an installation holds: `cmake --install` into a temporary prefix, and the Debian
# package made by `cpack -G DEB` unpacked with `dpkg -x`. Both must hold the three programs,
# the problem matcher of the gnu lines,
# their compressed manual pages, the bash completion and the copyright file, and each program
# installed there must run and print its usage; the package recommends bash-completion, which
# loads the completion. `lintian` checks the package against Debian's
# policy: no error and no warning, but for the two about the maintainer's address while the
# package carries the default maintainer (which is no address on purpose).
#
# Usage: install_test.sh <build-dir> prefix|deb|lintian [default-maintainer]
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
build=$(cd "${1:?build directory}" && pwd)
mode=${2:?prefix, deb or lintian}
default_maintainer=${3:-}
programs=(pellux-linkaudit pellux-inventory pellux-citations)


# Runs a command; on failure shows it with its output and counts a failure.
must() {
  local log=$work/log
  if ! "$@" >"$log" 2>&1; then
    fail "command failed: $*"
    sed 's/^/  /' "$log"
    return 1
  fi
}

# Checks an installed tree rooted at $1 (the prefix: bin/, share/ below it).
check_tree() {
  local root=$1 program
  for program in "${programs[@]}"; do
    local bin=$root/bin/$program page=$root/share/man/man1/$program.1.gz
    local completion=$root/share/bash-completion/completions/$program
    [[ -x $bin ]] || fail "$bin is not installed"
    [[ -f $page ]] || fail "$page is not installed"
    [[ -f $completion ]] || fail "$completion is not installed"
    if [[ -x $bin ]]; then
      local usage status
      usage=$("$bin" -h 2>&1)
      status=$?
      [[ $status -eq 0 && $usage == "Usage: $program "* ]] ||
        fail "$bin -h: exit status $status, output: $(head -3 <<<"$usage")"
    fi
    if [[ -f $page ]]; then
      gzip -t "$page" || fail "$page is not gzip data"
      # grep reads the whole page: with -q it would stop early, and zcat, cut off, would fail
      # the pipe (pipefail) for a page longer than the pipe holds.
      zcat "$page" | grep "^\.TH $(tr a-z A-Z <<<"$program") 1" >/dev/null ||
        fail "$page is not the $program page"
    fi
    if [[ -f $completion ]]; then
      local registered
      registered=$(bash -c 'source "$1" && complete -p "$2"' _ "$completion" "$program" 2>&1)
      [[ $registered == "complete -F "*" $program" ]] || fail "$completion does not register $program: $registered"
    fi
  done
  # The problem matcher of the gnu lines, as GitHub reads it.
  local matcher=$root/share/pellux-tools/pellux-linkaudit-matcher.json
  jq -e '.problemMatcher[0].pattern[0].regexp' "$matcher" >/dev/null 2>&1 ||
    fail "$matcher is not installed as a problem matcher"
  local copyright=$root/share/doc/pellux-tools/copyright
  [[ $(head -1 "$copyright" 2>&1) == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "$copyright is not a machine-readable copyright file"
  # Nothing but the programs, the pages, the completion and the documents: no test or benchmark
  # programs.
  local extra
  extra=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v -e '^bin/pellux-' -e '^share/man/man1/pellux-' \
    -e '^share/bash-completion/completions/pellux-' -e '^share/doc/pellux-tools/' \
    -e '^share/pellux-tools/pellux-linkaudit-matcher.json$')
  [[ -z $extra ]] || fail "unexpected files installed: $extra"
}

# Makes the package with cpack and sets $deb to it; returns 1 (a failure counted) if it cannot.
make_deb() {
  must cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" || return 1
  deb=$(ls "$work"/package/pellux-tools_*.deb 2>/dev/null | head -1)
  [[ -n $deb ]] || { fail "cpack made no pellux-tools_*.deb"; return 1; }
}

# Runs lintian on $deb; fails on each error or warning it reports, but for the maintainer
# address tags while the package carries the default maintainer.
check_lintian() {
  local report=$work/lintian status allowed='^$'
  lintian --fail-on none "$deb" >"$report" 2>&1
  status=$?
  if ((status != 0)); then
    fail "lintian $deb: exit status $status"
    sed 's/^/  /' "$report"
    return
  fi
  [[ -n $default_maintainer && $(dpkg-deb -f "$deb" Maintainer) == "$default_maintainer" ]] &&
    allowed='^[EW]: pellux-tools: (bogus-mail-host|bogus-mail-host-in-debian-changelog) '
  local reported
  reported=$(grep -E '^[EW]: ' "$report" | grep -v -E "$allowed")
  [[ -z $reported ]] || fail "lintian reports:"$'\n'"$reported"
}

case $mode in
  prefix)
    must cmake --install "$build" --prefix "$work/prefix" && check_tree "$work/prefix"
    ;;
  deb)
    if make_deb; then
      [[ $(dpkg-deb -f "$deb" Package) == pellux-tools ]] || fail "package name is not pellux-tools"
      depends=$(dpkg-deb -f "$deb" Depends)
      [[ $depends == *libc6* && $depends == *libxml2* ]] || fail "Depends lacks libc6 or libxml2: $depends"
      recommends=$(dpkg-deb -f "$deb" Recommends)
      [[ $recommends == bash-completion ]] || fail "Recommends is not bash-completion: $recommends"
      must dpkg -x "$deb" "$work/root" && check_tree "$work/root/usr"
    fi
    ;;
  lintian)
    make_deb && check_lintian
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

finish "install ($mode)"
