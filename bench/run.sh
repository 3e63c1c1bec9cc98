#!/usr/bin/env bash
# Times each built tool in each mode with one worker (-j 1) and with one per CPU, beside the
# parse-only floor that reads the same files with the same libxml2 options: on one core, and
# split over as many processes as there are CPUs (the all-core floor); for runs that write, also
# beside the replace-only floor (copy each file beside itself, rename it over). All at N and at
# N/4 objects (the object lister at N/2 and N/8), all in this one run.
# Usage: bench/run.sh [N]   (N data modules, default 20000; RUNS=n for other than 3 runs each,
# DENSE=n references in the one file of many, 0 for none; MODES=text for only the modes whose
# label holds text; FLOOR=sax: for the streaming floor in place of the tree floor; see
# bench/README.md)
set -uo pipefail

N=${1:-20000}
case $N in
'' | *[!0-9]*)
    echo "usage: bench/run.sh [N]" >&2
    exit 2
    ;;
esac
if [ "$N" -lt 8 ]; then
    echo "bench/run.sh: N must be at least 8" >&2
    exit 2
fi
Q=$((N / 4))
RUNS=${RUNS:-3}

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
jobs=$(nproc 2>/dev/null || echo 2)

echo "Building Release into $build ..."
log=$(mktemp)
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELLUX_TESTS=OFF \
    -DPELLUX_BENCH=ON >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "bench/run.sh: cmake could not configure the project" >&2
    exit 1
fi
rm -f "$log"
if ! cmake --build "$build" -j "$jobs" --target pellux-bench-gen pellux-bench-floor \
    pellux-bench-measure pellux-bench-replace >/dev/null; then
    echo "bench/run.sh: the benchmark helpers do not build" >&2
    exit 1
fi
gen=$build/bench/pellux-bench-gen
floor=$build/bench/pellux-bench-floor
measure=$build/bench/pellux-bench-measure
replace=$build/bench/pellux-bench-replace
# The CPUs this process may run on: the tools' default number of workers.
cores=$(nproc 2>/dev/null || echo 2)

# A tool takes part when it builds and answers --version (or -h) with status 0; one that is
# still a stub is timed all the same.
declare -A have=()
for tool in citations linkaudit inventory; do
    # A failed build would leave an older binary behind: that one is not timed.
    if ! cmake --build "$build" -j "$jobs" --target "pellux-$tool" >/dev/null 2>&1; then
        echo "pellux-$tool: does not build; skipped"
        continue
    fi
    bin=$build/$tool/pellux-$tool
    if [ -x "$bin" ] && { timeout 10 "$bin" --version >/dev/null 2>&1 ||
        timeout 10 "$bin" -h >/dev/null 2>&1; }; then
        have[$tool]=$bin
    else
        echo "pellux-$tool: not built or does not start; skipped"
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Generating N = $N and N/4 = $Q in $work ..."
for size in "$N" "$Q"; do
    mkdir -p "$work/$size"
    printf '  %6d reference set: ' "$size"
    "$gen" refs "$size" "$work/$size/dm" || exit 1
    printf '  %6d mixed set:     ' "$((size / 2))"
    "$gen" mixed "$((size / 2))" "$work/$size/mix" || exit 1
done

arg_max=$(getconf ARG_MAX 2>/dev/null || echo 131072)

# fits <names...>: true when the names fit one command line (pointers and a margin for the
# environment included).
fits() {
    local bytes
    bytes=$(printf '%s\0' "$@" | wc -c)
    [ $((bytes + 8 * $# + 65536)) -lt "$arg_max" ]
}

# fresh_copy <size>: a new copy of the reference set for a run that writes files.
fresh_copy() {
    rm -rf "$work/$1/dmu"
    cp -a "$work/$1/dm" "$work/$1/dmu"
    sync
}

# updated_copy <size>: a copy of the reference set that the checker has updated once, so that
# updating it again changes nothing.
updated_copy() {
    if [ ! -d "$work/$1/dmu2" ]; then
        cp -a "$work/$1/dm" "$work/$1/dmu2"
        (cd "$work/$1/dmu2" && "${have[linkaudit]}" -u DM[CE]-*.XML PMC-*.XML >/dev/null 2>&1)
    fi
    sync
}

# kept_copy <size>: once per size, a copy of the reference set already updated with
# --keep-format, so that a further update finds nothing to change; the stamp file marks the
# moment after which no file of it should be written.
kept_copy() {
    local copy=$work/$1/dmk
    [ -e "$work/$1/kept.stamp" ] && return 0
    rm -rf "$copy"
    cp -a "$work/$1/dm" "$copy"
    (cd "$copy" && "${have[linkaudit]}" -u -q --keep-format DM[CE]-*.XML PMC-*.XML)
    sync
    touch "$work/$1/kept.stamp"
}

# less <a> <b>: true when the number a is below b.
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# once <prepare> <dir> <command...>: runs the command in <dir> once (<prepare>, unless "-",
# before it) and sets `once` to "<seconds> <peak KiB> <status> <CPU seconds>".
once() {
    local prepare=$1 dir=$2
    shift 2
    [ "$prepare" = - ] || "$prepare"
    once=$(cd "$dir" && "$measure" "$@")
}

# keep_best <name>: keeps in the variable <name> the faster of its value and `once` (the
# peak and status go with the time).
keep_best() {
    local -n kept=$1
    if [ -z "$kept" ] || less "${once%% *}" "${kept%% *}"; then kept=$once; fi
}

# split_floor <floor> <cores> <options> <file...>: the floor split over <cores> processes at
# once, each reading its share of the files.
split_floor() {
    local floor=$1 cores=$2 options=$3
    shift 3
    local per=$((($# + cores - 1) / cores)) i
    for ((i = 0; i < cores; i++)); do
        local slice=("${@:$((i * per + 1)):$per}")
        [ ${#slice[@]} -gt 0 ] && "$floor" "$options" "${slice[@]}" &
    done
    wait
}
export -f split_floor

printf '\nBest of %d runs at N = %d (the object lister at N/2), %d CPUs.\n\n' "$RUNS" "$N" "$cores"
printf '%-34s %8s %8s %6s %8s %8s %6s %8s %6s %7s %7s %7s %s\n' "mode" "-j 1" "floor" "ratio" \
    "-j $cores" "floor" "ratio" "replace" "ratio" "MiB" "growth" "floor" "status"

# run_mode <label> <tool> <floor options> <prepare|-> <operands> <writes> <options...>
# <operands>: "dms" (every data module) or "objects" (data modules and publication modules) of
# the reference set, or of a prepared copy of it; "mixdir" (the mixed directory as the one
# operand; the floors read every file in it). <writes>: 1 adds the replace-only floor.
run_mode() {
    local label=$1 tool=$2 options=${FLOOR:-}$3 prepare=$4 kind=$5 writes=$6
    shift 6
    local bin=${have[$tool]:-}
    [ -n "$bin" ] || return 0
    [[ -z ${MODES:-} || $label == *"$MODES"* ]] || return 0
    local size one=() all=() f1=() fall=() rep=()
    for size in "$N" "$Q"; do
        local dir fdir files=() operands=() prep=-
        if [ "$kind" = mixdir ]; then
            dir=$work/$size
            fdir=$work/$size
            files=($(cd "$fdir" && echo mix/*))
            operands=(mix)
        else
            dir=$work/$size/dm
            fdir=$work/$size/dm
            if [ "$kind" = dms ]; then
                files=($(cd "$fdir" && echo DM[CE]-*.XML))
            else
                files=($(cd "$fdir" && echo DM[CE]-*.XML PMC-*.XML))
            fi
            operands=("${files[@]}")
        fi
        if ! fits "${files[@]}"; then
            printf '%-34s too many names for one command line at %d\n' "$label" "$size"
            return 0
        fi
        eval "prep_rep_$size() { fresh_copy $size; }"
        case $prepare in
        fresh_copy)
            eval "prep_$size() { fresh_copy $size; }"
            prep=prep_$size
            dir=$work/$size/dmu
            ;;
        updated_copy)
            eval "prep_$size() { updated_copy $size; }"
            prep=prep_$size
            dir=$work/$size/dmu2
            ;;
        kept_copy)
            eval "prep_$size() { kept_copy $size; }"
            prep=prep_$size
            dir=$work/$size/dmk
            ;;
        esac
        # The runs alternate between the commands, so all of them meet the same load.
        local b_one="" b_all="" b_f1="" b_fall="" b_rep="" i
        for ((i = 0; i < RUNS; i++)); do
            once "$prep" "$dir" "$bin" -j 1 "$@" "${operands[@]}"
            keep_best b_one
            once "$prep" "$dir" "$bin" -j "$cores" "$@" "${operands[@]}"
            keep_best b_all
            once - "$fdir" "$floor" "$options" "${files[@]}"
            keep_best b_f1
            once - "$fdir" bash -c 'split_floor "$@"' split_floor "$floor" "$cores" "$options" \
                "${files[@]}"
            keep_best b_fall
            if [ "$writes" = 1 ]; then
                once "prep_rep_$size" "$work/$size/dmu" "$replace" "${files[@]}"
                keep_best b_rep
            fi
        done
        one+=("$b_one")
        all+=("$b_all")
        f1+=("$b_f1")
        fall+=("$b_fall")
        rep+=("${b_rep:-0 0 0 0}")
    done
    awk -v l="$label" -v a="${one[0]}" -v b="${all[0]}" -v c="${f1[0]}" -v d="${fall[0]}" \
        -v e="${rep[0]}" -v qa="${one[1]}" -v qc="${f1[1]}" '
    BEGIN {
        split(a, A); split(b, B); split(c, C); split(d, D); split(e, E); split(qa, QA)
        split(qc, QC)
        r1 = C[1] > 0 ? A[1] / C[1] : 0
        ra = D[1] > 0 ? B[1] / D[1] : 0
        g = QA[1] > 0 ? A[1] / QA[1] : 0
        gf = QC[1] > 0 ? C[1] / QC[1] : 0
        st = A[3] == B[3] ? A[3] : A[3] "/" B[3]
        rep = E[1] > 0 ? sprintf("%7.3fs %5.2fx", E[1], A[1] / E[1]) : sprintf("%8s %6s", "-", "-")
        printf "%-34s %7.3fs %7.3fs %5.2fx %7.3fs %7.3fs %5.2fx %s %7.1f %6.2fx %6.2fx %s\n",
            l, A[1], C[1], r1, B[1], D[1], ra, rep, A[2] / 1024, g, gf, st
        if (E[1] > 0)
            printf "%-34s %58s all cores over replace: %5.2fx\n", "", "", B[1] / E[1]
    }'
}

run_mode "pellux-citations -f <DMs>" citations 6144 - dms 0 -f
run_mode "pellux-citations -a -c <DMs>" citations 6144 - dms 0 -a -c
run_mode "pellux-linkaudit <DMs+PMs>" linkaudit 6240 - objects 0
run_mode "pellux-linkaudit -l -n <DMs+PMs>" linkaudit 6240 - objects 0 -l -n
run_mode "pellux-linkaudit --format json" linkaudit 6240 - objects 0 --format json
run_mode "pellux-linkaudit --format html" linkaudit 6240 - objects 0 --format html
run_mode "pellux-linkaudit --check=all <DMs+PMs>" linkaudit 6240 - objects 0 --check=all
run_mode "pellux-linkaudit --graph --format json" linkaudit 6240 - objects 0 --graph --format json
run_mode "pellux-linkaudit --orphans <DMs+PMs>" linkaudit 6240 - objects 0 --orphans
run_mode "pellux-linkaudit -u (fresh copy)" linkaudit 6240 fresh_copy objects 1 -u
run_mode "pellux-linkaudit -u (second run)" linkaudit 6240 updated_copy objects 1 -u
run_mode "pellux-linkaudit -u --keep-format (again)" linkaudit 6240 kept_copy objects 1 -u \
    --keep-format
if [ -e "$work/$N/kept.stamp" ]; then
    printf '%-34s %d files written by the timed runs\n' "  (-u --keep-format, again)" \
        "$(find "$work/$N/dmk" -type f -newer "$work/$N/kept.stamp" | wc -l)"
fi
run_mode "pellux-inventory -A -H <mixed dir>" inventory 4096 - mixdir 0 -A -H

# One target of many references (DENSE, default 400000, in one data module among 200 others):
# an update replaces each of their titles in the one file, and --keep-format splices them all
# into its bytes, which must cost about what the whole write costs (linear in the replacements).
DENSE=${DENSE:-400000}
if [ -n "${have[linkaudit]:-}" ] && [ "$DENSE" -gt 0 ]; then
    printf '\nOne file of %d references among 200 data modules, -j 1, best of %d:\n' "$DENSE" "$RUNS"
    if "$gen" -r "$DENSE" dense 200 "$work/dense/dm" >/dev/null; then
        dense_copy() {
            rm -rf "$work/dense/dmu"
            cp -a "$work/dense/dm" "$work/dense/dmu"
            sync
        }
        dense_files=($(cd "$work/dense/dm" && echo DM[CE]-*.XML PMC-*.XML))
        b_plain="" b_kept=""
        for ((i = 0; i < RUNS; i++)); do
            once dense_copy "$work/dense/dmu" "${have[linkaudit]}" -j 1 -u "${dense_files[@]}"
            keep_best b_plain
            once dense_copy "$work/dense/dmu" "${have[linkaudit]}" -j 1 -u --keep-format \
                "${dense_files[@]}"
            keep_best b_kept
        done
        awk -v a="$b_plain" -v b="$b_kept" 'BEGIN {
            split(a, A); split(b, B)
            printf "  -u %7.3fs %7.1f MiB   -u --keep-format %7.3fs %7.1f MiB   ratio %5.2fx   status %s/%s\n",
                A[1], A[2] / 1024, B[1], B[2] / 1024, (A[1] > 0 ? B[1] / A[1] : 0), A[3], B[3]
        }'
        rm -rf "$work/dense"
    else
        echo "  the dense set could not be generated"
    fi
fi

cat <<EOF

-j 1, -j $cores: best wall-clock time with one worker and with one per CPU. floor: the parse-only
floor over the same files with the same read options (6144 for pellux-citations, 6240 for
pellux-linkaudit, 4096 for pellux-inventory: the tools' workers read without a dictionary), on
one core beside -j 1 and split over $cores processes at once beside -j $cores. replace: the replace-only floor (each file copied beside
itself, made durable in batches of 64, renamed over it), beside -j 1 and, on the line below,
-j $cores. MiB: peak resident memory with -j 1. growth: the -j 1 time at N over that at N/4,
the tool's and the floor's (about 4 when linear). status: the exit status at N (-j 1, and
-j $cores where it differs). The file of many references: -u with and without --keep-format,
with peak memory, and the ratio of the two times (at most about 1.5 when --keep-format is
linear in the replacements).
EOF

# curve <label> <tool> <options...>: the speed-up over -j 1 at N with 1, 2, 4, 8 and one worker
# per CPU, on every data and publication module of the reference set; the job counts take
# turns in each round, and each figure is the median of the rounds.
curve() {
    local label=$1 tool=$2
    shift 2
    local bin=${have[$tool]:-}
    [ -n "$bin" ] || return 0
    local dir=$work/$N/dm files=() counts=(1 2 4 8) j i line=""
    files=($(cd "$dir" && echo DM[CE]-*.XML PMC-*.XML))
    fits "${files[@]}" || return 0
    [ "$cores" -gt 8 ] && counts+=("$cores")
    local -A times=()
    for ((i = 0; i < RUNS; i++)); do
        for j in "${counts[@]}"; do
            once - "$dir" "$bin" -j "$j" "$@" "${files[@]}"
            times[$j]+="${once%% *} "
        done
    done
    for j in "${counts[@]}"; do
        line+="$j $(printf '%s\n' ${times[$j]} | sort -g | awk '{ t[NR] = $1 }
            END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }') "
    done
    awk -v l="$label" -v s="$line" 'BEGIN {
        n = split(s, F, " ")
        printf "%-34s", l
        for (k = 1; k < n; k += 2)
            printf " -j %-2s %6.3fs %5.2fx", F[k], F[k + 1], (F[k + 1] > 0 ? F[2] / F[k + 1] : 0)
        printf "\n"
    }'
}

printf '\nSpeed-up over -j 1 at N = %d (median of %d rounds, the job counts in turn):\n\n' \
    "$N" "$RUNS"
curve "pellux-linkaudit <DMs+PMs>" linkaudit
curve "pellux-citations -f <DMs+PMs>" citations -f
