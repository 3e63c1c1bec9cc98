#!/usr/bin/env bash
# Checks the bash completion: what each program's completion offers after an option that takes
# a directory or a file, for an option word and for an operand.
# Usage: completion_test.sh <completion-script>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
script=$(cd "$(dirname "${1:?completion script}")" && pwd)/$(basename "$1")
mkdir -p "$work/csdb/sub dir" "$work/csdb/subset"
touch "$work/csdb/DMC-A_001-00_EN-US.XML" "$work/csdb/list.txt" "$work/csdb/sub.txt"
cd "$work/csdb"
source "$script"

# expect <words> <expected replies, sorted, joined by |>: completes the last word of
# <words> and compares the sorted replies.
expect() {
  local words=$1 expected=$2
  read -r -a COMP_WORDS <<<"$words"
  [[ $words == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|')
  if [[ $got != "$expected" ]]; then
    fail "completing '$words': got '$got', expected '$expected'"
  fi
}

expect 'pellux-linkaudit -d su' 'sub dir|subset'
expect 'pellux-linkaudit -s su' 'sub dir|sub.txt|subset'
expect 'pellux-linkaudit --baseline su' 'sub dir|sub.txt|subset'
expect 'pellux-linkaudit --targets-from su' 'sub dir|sub.txt|subset'
expect 'pellux-linkaudit -m DMC' 'DMC-A_001-00_EN-US.XML'
expect 'pellux-linkaudit -u' '-u'
expect 'pellux-linkaudit --v' '--version'
expect 'pellux-linkaudit --k' '--keep-format'
expect 'pellux-linkaudit -R' '-R'
expect 'pellux-linkaudit -u l' 'list.txt'
expect 'pellux-linkaudit --s' '--strict|--summary'
expect 'pellux-linkaudit --f' '--format='
expect 'pellux-linkaudit --format ' 'dot|github|gnu|html|json|sarif|text'
expect 'pellux-linkaudit --c' '--chains|--check=|--cited-by|--closure'
expect 'pellux-linkaudit --cited-by DMC' 'DMC-A_001-00_EN-US.XML'
expect 'pellux-linkaudit --format = s' 'sarif'
expect 'pellux-linkaudit --format =' 'dot|github|gnu|html|json|sarif|text'
expect 'pellux-linkaudit --check = gr' 'graphics'
expect 'pellux-linkaudit --check internal,f' 'internal,fragments'
expect 'pellux-linkaudit --graphics-path su' 'sub dir|subset'
expect 'pellux-inventory -' '--format=|--help|--jobs=|--max-objects=|--no-progress|--strict|--version|-A|-C|-D|-H|-I|-L|-M|-P|-R|-T|-a|-c|-f|-h|-i|-j|-l|-n|-o|-p|-r|-t|-w'
expect 'pellux-inventory su' 'sub dir|sub.txt|subset'
expect 'pellux-citations -' '--format=|--help|--jobs=|--no-progress|--search-recursive=|--search=|--strict|--version|-N|-a|-c|-f|-h|-j|-l|-q'
expect 'pellux-citations --search su' 'sub dir|subset'
expect 'pellux-citations --search-recursive = su' 'sub dir|subset'
expect 'pellux-citations -j ' ''
expect 'pellux-linkaudit -j ' ''
expect 'pellux-linkaudit --j' '--jobs='
expect 'pellux-citations --format ' 'json|text'
expect 'pellux-inventory --format = j' 'json'
expect 'pellux-citations -f D' 'DMC-A_001-00_EN-US.XML'

finish "bash completion"
