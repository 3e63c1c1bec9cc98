#!/usr/bin/env bash
# Checks what an installation holds: `cmake --install` into a temporary prefix, and the Debian
# package made by `cpack -G DEB` unpacked with `dpkg -x`. Both must hold the three programs,
# their compressed manual pages and the bash completion, and each program installed there
# must run and print its usage; the package recommends bash-completion, which loads the
# completion.
#
# Usage: install_test.sh <build-dir> prefix|deb
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
build=$(cd "${1:?build directory}" && pwd)
mode=${2:?prefix or deb}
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
      zcat "$page" | grep -q "^\.TH $(tr a-z A-Z <<<"$program") 1" || fail "$page is not the $program page"
    fi
    if [[ -f $completion ]]; then
      local registered
      registered=$(bash -c 'source "$1" && complete -p "$2"' _ "$completion" "$program" 2>&1)
      [[ $registered == "complete -F "*" $program" ]] || fail "$completion does not register $program: $registered"
    fi
  done
  # Nothing but the programs, the pages and the completion: no test or benchmark programs.
  local extra
  extra=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v -e '^bin/pellux-' -e '^share/man/man1/pellux-' \
    -e '^share/bash-completion/completions/pellux-' -e '^share/doc/pellux-tools/')
  [[ -z $extra ]] || fail "unexpected files installed: $extra"
}

case $mode in
  prefix)
    must cmake --install "$build" --prefix "$work/prefix" && check_tree "$work/prefix"
    ;;
  deb)
    if must cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package"; then
      deb=$(ls "$work"/package/pellux-tools_*.deb 2>/dev/null | head -1)
      if [[ -z $deb ]]; then
        fail "cpack made no pellux-tools_*.deb"
      else
        [[ $(dpkg-deb -f "$deb" Package) == pellux-tools ]] || fail "package name is not pellux-tools"
        depends=$(dpkg-deb -f "$deb" Depends)
        [[ $depends == *libc6* && $depends == *libxml2* ]] || fail "Depends lacks libc6 or libxml2: $depends"
        recommends=$(dpkg-deb -f "$deb" Recommends)
        [[ $recommends == bash-completion ]] || fail "Recommends is not bash-completion: $recommends"
        must dpkg -x "$deb" "$work/root" && check_tree "$work/root/usr"
      fi
    fi
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

finish "install ($mode)"
