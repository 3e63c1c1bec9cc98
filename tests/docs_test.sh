#!/usr/bin/env bash
# Checks the documentation: mandoc finds nothing to report in the manual pages, each page
# renders, every option of the program's usage text is described, and every example in the
# pages, in README.md and in examples/README.md prints exactly what the text shows; the
# pictures that the examples' README shows are what its commands draw; the picture of the
# layers in ARCHITECTURE.md renders and every include between its folders follows its arrows.
#
# Examples are the lines between .EX and .EE in a page, and between ```console and ``` in the
# README: a line "$ command" is run with bash and the lines after it, up to the next "$ " line
# or the block's end, are its standard output followed by its standard error. All examples of
# one file run in order in one fresh copy of the example CSDB, with the programs first in PATH.
# Inside a page's block only the escapes \- \e \(aq \(dq \& may appear.
#
# Usage: docs_test.sh <project-dir> <program-dir>...
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=${1:?project directory}
man_dir=$project/man
examples=$project/examples
shift
tool_path=$(IFS=:; echo "$*")

# Turns one line of an example block into the text it renders as; returns 1 when the line
# holds an escape the check does not know.
unescape() {
  local rest=${1//\\-/}
  rest=${rest//\\e/}
  rest=${rest//\\(aq/}
  rest=${rest//\\(dq/}
  rest=${rest//\\&/}
  [[ $rest == *\\* ]] && return 1
  local text=${1//\\-/-}
  text=${text//\\(aq/\'}
  text=${text//\\(dq/\"}
  text=${text//\\&/}
  text=${text//\\e/\\}
  printf '%s' "$text"
}

# Runs one example in the page's copy of the CSDB and compares what it prints.
run_example() {
  local page=$1 command=$2 expected=$3
  local out=$work/out err=$work/err
  (cd "$work/csdb" && PATH="$tool_path:$PATH" bash -c "$command") >"$out" 2>"$err"
  local status=$?
  if ! diff -u <(printf '%s' "$expected") <(cat "$out" "$err") >"$work/diff"; then
    fail "$page: example prints something else (exit status $status)"
    echo "  command: $command"
    echo "  diff (page, actual):"
    sed 's/^/    /' "$work/diff"
  fi
}

# check_examples <file> <block start> <block end> roff|plain
check_examples() {
  local page=$1 begin=$2 end=$3 markup=$4 name
  name=$(basename "$page")
  rm -rf "$work/csdb" && cp -r "$examples" "$work/csdb"
  local in_block=0 command= expected= line text count=0 lineno=0
  while IFS= read -r line || [[ -n $line ]]; do
    lineno=$((lineno + 1))
    if [[ $line == "$begin" ]]; then
      in_block=1 command= expected=
      continue
    fi
    ((in_block)) || continue
    if [[ $line == "$end" || $line == '$ '* ]]; then
      if [[ -n $command ]]; then
        run_example "$name" "$command" "$expected"
        count=$((count + 1))
      fi
      command= expected=
      [[ $line == "$end" ]] && { in_block=0; continue; }
    fi
    if [[ $markup == plain ]]; then
      text=$line
    elif ! text=$(unescape "$line"); then
      fail "$name:$lineno: escape not allowed in an example: $line"
      continue
    fi
    if [[ $line == '$ '* ]]; then
      command=${text#\$ }
    elif [[ -n $command ]]; then
      expected+="$text"$'\n'
    fi
  done <"$page"
  ((count > 0)) || fail "$name: no example found"
}

# Each option of the usage text (the first word of each option line) must appear in the
# rendered OPTIONS section.
check_options() {
  local page=$1 program=$2 name
  name=$(basename "$page")
  local usage options
  usage=$(PATH="$tool_path:$PATH" "$program" -h) || { fail "$name: $program -h failed"; return; }
  options=$(mandoc -T ascii "$page" | sed 's/.\x08//g' |
    awk '/^[A-Z]/ { section = $0 } section == "OPTIONS"')
  local option
  while read -r option; do
    grep -qF -- "$option" <<<"$options" || fail "$name: option $option of the usage text is not described"
  done < <(sed -n 's/^  \(-[^ ]*\).*/\1/p' <<<"$usage" | tr ' ' '\n')
}

for program in pellux-linkaudit pellux-inventory pellux-citations; do
  page=$man_dir/$program.1
  if [[ ! -f $page ]]; then
    fail "$program.1 is missing"
    continue
  fi
  lint=$(mandoc -T lint "$page" 2>&1)
  [[ $? -eq 0 && -z $lint ]] || { fail "mandoc -T lint $program.1 reports:"; echo "$lint"; }
  rendered=$(mandoc -T utf8 "$page" 2>&1) || fail "$program.1 does not render"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section" <<<"$(sed 's/.\x08//g' <<<"$rendered")" || fail "$program.1 has no $section section"
  done
  check_options "$page" "$program"
  check_examples "$page" .EX .EE roff
done
check_examples "$project/README.md" '```console' '```' plain
check_examples "$examples/README.md" '```console' '```' plain
# The README's picture is made by its own example: the copy holds what the command drew.
for picture in "$examples"/*.svg; do
  cmp -s "$picture" "$work/csdb/$(basename "$picture")" ||
    fail "examples/$(basename "$picture") is not what the README's command draws"
done

# The picture of the layers (the ```dot block of ARCHITECTURE.md): Graphviz lays it out, and an
# include from one of its folders into another must follow its arrows (directly or through
# the folders between), so that no layer reaches up.
check_layers() {
  local picture=$work/layers.dot
  awk '/^```dot$/ { inside = 1; next } /^```$/ { inside = 0 } inside' \
    "$project/ARCHITECTURE.md" >"$picture"
  [[ -s $picture ]] || { fail "ARCHITECTURE.md has no picture of the layers"; return; }
  dot -Tsvg "$picture" >/dev/null 2>"$work/dot.err" ||
    { fail "the picture of the layers does not render:"; cat "$work/dot.err"; return; }
  local -A below=()
  local from to
  while read -r from to; do
    below[$from]+=" $to"
  done < <(sed -n 's/^ *"\([^"]*\)" -> "\([^"]*\)";$/\1 \2/p' "$picture")
  local folder
  for folder in $(grep -o '"[a-z/]*/"' "$picture" | tr -d '"' | sort -u); do
    [[ -d $project/$folder ]] || { fail "the picture names $folder, which is no folder"; continue; }
    # What the folder reaches through the arrows.
    local reached=" $folder " queue=$folder next
    while [[ -n $queue ]]; do
      next=
      for from in $queue; do
        for to in ${below[$from]:-}; do
          [[ $reached == *" $to "* ]] || { reached+="$to "; next+=" $to"; }
        done
      done
      queue=$next
    done
    local file included target
    for file in "$project/$folder"*.cpp "$project/$folder"*.hpp; do
      [[ -f $file ]] || continue
      while read -r included; do
        target=$(grep -o '"[a-z/]*/"' "$picture" | tr -d '"' | sort -u |
          while read -r candidate; do
            [[ $included == "$candidate"* ]] && echo "$candidate"
          done | awk '{ print length, $0 }' | sort -n | tail -1 | cut -d' ' -f2)
        [[ -z $target || $reached == *" $target "* ]] ||
          fail "${file#"$project"/} includes $included, against the arrows of the picture of the layers"
      done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$file")
    done
  done
}
check_layers

finish "documentation"
