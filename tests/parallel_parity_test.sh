#!/bin/bash
# Runs every tool in every mode over copies of the example CSDB (and of the real sample
# CSDBs, when they are present) with one worker and with eight, and compares standard
# output, standard error (apart and merged), exit status and the files left behind byte for
# byte. With a third argument, the programs of that folder (run without -j) are the
# reference instead of the one-worker runs.
# PELLUX_PARITY_TOOLS limits the runs to the tools it names; PELLUX_PARITY_QUICK=1 (for slow
# sanitizer builds) uses the example CSDB and one sample CSDB, streams apart only.
# Usage: parallel_parity_test.sh <source dir> <bin dir> [<reference bin dir>]
set -u
source_dir=$1
bin=$2
reference=${3:-}
# The sample CSDBs: $PELLUX_CORPUS (the build's PELLUX_CORPUS, empty for none), or else
# beside the project (or beside the folder of its work trees). Without them the runs take the
# example CSDB alone, and fail where CI is set, which must not pass on less.
if [ -n "${PELLUX_CORPUS+set}" ]; then
    corpus=$PELLUX_CORPUS
else
    corpus=
    for candidate in "$source_dir/../shared/corpus" "$source_dir/../../shared/corpus"; do
        [ -z "$corpus" ] && [ -d "$candidate" ] && corpus=$candidate
    done
fi
if [ -z "$corpus" ] || [ ! -d "$corpus" ]; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: no sample CSDBs${corpus:+ at $corpus} (CI is set)"
        exit 1
    fi
    echo "note: no sample CSDBs${corpus:+ at $corpus}; the example CSDB only"
    corpus=
fi

# A tool of a build folder (in the tool's own subfolder) or of a folder of programs.
program() {
    if [ -x "$1/$2" ]; then echo "$1/$2"; else echo "$1/${2#pellux-}/$2"; fi
}
bin=$(cd "$bin" && pwd)
[ -n "$reference" ] && reference=$(cd "$reference" && pwd)

work=$(mktemp -d)
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
failures=0

# Sets up $work/<name>/data as a fresh copy of the data set $1 with a few extra cases: an
# unreadable object, a list of all objects plus a missing one, and a read-only object.
fresh_copy() {
    local from=$1 to=$2
    rm -rf "$to"
    mkdir -p "$to"
    cp -p "$from"/* "$to"/ 2>/dev/null
    chmod -R u+w "$to"
    (cd "$to" && ls | grep -E '^(DMC|PMC|DME|COM|IMF)-' >../list.txt)
    printf 'not <xml' >"$to/DMC-BROKEN-A-00-00-00-00A-000A-D_001-00_EN-US.XML"
    echo "DMC-NOT-THERE.XML" >>"$to/../list.txt"
    # An object that cannot be read and one that cannot be written (root ignores both).
    local first
    first=$(cd "$to" && ls | grep '^DMC-' | head -1)
    cp "$to/$first" "$to/DMC-UNREADABLE-A-00-00-00-00A-000A-D_001-00_EN-US.XML"
    chmod 000 "$to/DMC-UNREADABLE-A-00-00-00-00A-000A-D_001-00_EN-US.XML"
}

# Runs one case: tool, data set, then the arguments. Runs it three ways per side (apart,
# merged, and the files left) and compares.
check() {
    local tool=$1 set=$2
    shift 2
    [[ " ${PELLUX_PARITY_TOOLS:-$tool} " == *" $tool "* ]] || return 0
    local side
    for side in one eight; do
        # Both sides run in one folder: a sarif log names the working directory.
        local dir=$work/$side
        mkdir -p "$dir"
        fresh_copy "$set" "$work/data"
        local run=("$(program "$bin" "$tool")" "$@")
        if [ "$side" = one ]; then
            if [ -n "$reference" ]; then
                run=("$(program "$reference" "$tool")" "$@")
            else
                run+=(-j 1)
            fi
        else
            run+=(-j 8)
        fi
        (cd "$work/data" && "${run[@]}" >"$dir/out" 2>"$dir/err" </dev/null; echo $? >"$dir/status")
        (cd "$work/data" && find . -type f -exec md5sum {} + | sort >"$dir/files")
        if [ "${PELLUX_PARITY_QUICK:-0}" = 1 ]; then
            : >"$dir/merged"
        else
            fresh_copy "$set" "$work/data"
            (cd "$work/data" && "${run[@]}" >"$dir/merged" 2>&1 </dev/null)
        fi
    done
    local what
    for what in out err status files merged; do
        if ! cmp -s "$work/one/$what" "$work/eight/$what"; then
            echo "DIFFERENT $what: $tool $* on $set"
            diff "$work/one/$what" "$work/eight/$what" | head -10
            failures=$((failures + 1))
        fi
    done
}

sets=("$source_dir/examples")
for extra in ${corpus:+"$corpus"/*/}; do
    [ -d "$extra" ] && sets+=("${extra%/}")
    [ "${PELLUX_PARITY_QUICK:-0}" = 1 ] && [ ${#sets[@]} -ge 2 ] && break
done

for set in "${sets[@]}"; do
    for args in "" "-a" "-c" "-f" "-a -c" "-f -q" "-N" "-a -f -N" "--format=json --strict"; do
        # shellcheck disable=SC2086
        check pellux-citations "$set" $args $(cd "$set" && ls | grep -E '^(DMC|PMC|DME|COM|IMF)-') DMC-UNREADABLE-A-00-00-00-00A-000A-D_001-00_EN-US.XML DMC-BROKEN-A-00-00-00-00A-000A-D_001-00_EN-US.XML
    done
    check pellux-citations "$set" -l ../list.txt missing-list ../list.txt
    check pellux-citations "$set" -l -f -a ../list.txt
    for args in "" "-A -H" "-c -n -L -t -i -r -o -a -H" "-I" "-l" "-I -l -T" "-D -P -C -M -f -c" "-w" "-R" "-p -A" "--format=json -A -T --strict"; do
        # shellcheck disable=SC2086
        check pellux-inventory "$set" $args
    done
    check pellux-inventory "$set" -A -H ../list.txt .
    for args in "" "-l" "-l -n" "-f" "-F" "-v" "-q" "-c" "-e" "-u" "-u -v" "-e -u -v" "-F -u" "-f -u" \
        "-q -u -c" "-u -v --keep-format" "-F -u --keep-format" \
        "-e --format=gnu --summary --strict" "-u --format=json" "-e --format=sarif" \
        "--graph -v" "-e --graph --format=json" "--graph --format=dot" "--orphans --format=json" \
        "-e --format=html" "--graph --format=html"; do
        # shellcheck disable=SC2086
        check pellux-linkaudit "$set" -d . $args
    done
    check pellux-linkaudit "$set" -L -v ../list.txt missing-list
    check pellux-linkaudit "$set" -L -l -n ../list.txt
    check pellux-linkaudit "$set" -L -u -v ../list.txt
    first=$(cd "$set" && ls | grep '^DMC-' | head -1)
    last=$(cd "$set" && ls | grep '^DMC-' | tail -1)
    if [ -n "$first" ]; then
        check pellux-linkaudit "$set" -d . -s "$first" -m "$last" -v
        check pellux-linkaudit "$set" -d . -t "$last" -l -n
        check pellux-linkaudit "$set" -d . --cited-by "./$first" --cited-by "./$last" --chains
        check pellux-linkaudit "$set" -d . --closure "./$first" --closure "./$last" --format=json
    fi
done

# A value of -j that is no number of jobs is a usage error.
for tool in pellux-citations pellux-inventory pellux-linkaudit; do
    [[ " ${PELLUX_PARITY_TOOLS:-$tool} " == *" $tool "* ]] || continue
    for args in "-j 0" "--jobs=x" "-j 2x"; do
        # shellcheck disable=SC2086
        out=$(cd "$work" && "$(program "$bin" "$tool")" $args 2>"$work/err" </dev/null)
        status=$?
        expected="$tool: ERROR: Invalid number of jobs: ${args#*[ =]}"
        if [ "$status" != 2 ] || [ -n "$out" ] || [ "$(cat "$work/err")" != "$expected" ]; then
            echo "WRONG: $tool $args gave status $status, output '$out', error '$(cat "$work/err")'"
            failures=$((failures + 1))
        fi
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures differences"
    exit 1
fi
echo "all runs the same"
