#!/usr/bin/env bash
# Times each built tool on a synthetic CSDB beside a parse-only floor that reads the same files
# with the same libxml2 options, at N and at N/4 objects, all in this one run.
# Usage: bench/run.sh [N]   (N data modules, default 20000; see bench/README.md)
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
RUNS=3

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
    pellux-bench-measure >/dev/null; then
    echo "bench/run.sh: the benchmark helpers do not build" >&2
    exit 1
fi
gen=$build/bench/pellux-bench-gen
floor=$build/bench/pellux-bench-floor
measure=$build/bench/pellux-bench-measure

# A tool takes part when it builds and answers --version (or -h) with status 0; one that is
# still a stub is timed all the same.
declare -A have=()
for tool in citations linkaudit inventory; do
    cmake --build "$build" -j "$jobs" --target "pellux-$tool" >/dev/null 2>&1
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
    printf '  %6d mixed set:     ' "$size"
    "$gen" mixed "$size" "$work/$size/mix" || exit 1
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

# best <prepare> <dir> <command...>: runs the command RUNS times in <dir>, calling <prepare>
# (or nothing for "-") before each run; prints "<best seconds> <peak KiB> <status>", the
# peak and status being those of the fastest run.
best() {
    local prepare=$1 dir=$2 t m s bt="" bm=0 bs=0 i
    shift 2
    for ((i = 0; i < RUNS; i++)); do
        [ "$prepare" = - ] || "$prepare"
        read -r t m s < <(cd "$dir" && "$measure" "$@")
        if [ -z "$bt" ] || awk -v a="$t" -v b="$bt" 'BEGIN { exit !(a < b) }'; then
            bt=$t bm=$m bs=$s
        fi
    done
    echo "$bt $bm $bs"
}

declare -A floor_cache=()
# floor_of <size> <key> <options> <dir> <files...>: the floor's best run, measured once per
# set and options.
floor_of() {
    local size=$1 key=$2 options=$3 dir=$4
    shift 4
    if [ -z "${floor_cache[$size.$key]:-}" ]; then
        floor_cache[$size.$key]=$(best - "$dir" "$floor" "$options" "$@")
    fi
    echo "${floor_cache[$size.$key]}"
}

printf '\nBest of %d runs; peak memory is the maximum resident set size.\n' "$RUNS"
printf '%-38s %9s %9s %7s %7s %9s %9s %9s %7s %7s %s\n' "command (N = $N)" time floor ratio \
    target "peak MiB" "floor MiB" "N/4 time" "N:N/4" "floor" status
row() {
    local label=$1 target=$2 nt nm ns ft fm qt qm qs fqt fqm
    read -r nt nm ns <<<"$3"
    read -r ft fm _ <<<"$4"
    read -r qt qm qs <<<"$5"
    read -r fqt fqm _ <<<"$6"
    awk -v l="$label" -v tg="$target" -v nt="$nt" -v nm="$nm" -v ft="$ft" -v fm="$fm" \
        -v qt="$qt" -v fqt="$fqt" -v ns="$ns" -v qs="$qs" 'BEGIN {
        ratio = ft > 0 ? nt / ft : 0
        note = ""
        if (ratio < 0.5) note = "  below the floor: does it read its inputs?"
        lin = qt > 0 ? nt / qt : 0
        flin = fqt > 0 ? ft / fqt : 0
        st = ns == qs ? ns : ns "/" qs
        printf "%-38s %8.3fs %8.3fs %6.2fx %7s %9.1f %9.1f %8.3fs %6.2fx %6.2fx %s%s\n",
            l, nt, ft, ratio, tg, nm / 1024, fm / 1024, qt, lin, flin, st, note
    }'
}

# line <label> <target> <tool> <set key> <floor options> <prepare|-> <dir> <files-kind> <args...>
# The files-kind picks the operands: "dms" (data modules), "objects" (data modules and
# publication modules), "mixdir" (the mixed directory as one operand, floor over its files).
line() {
    local label=$1 target=$2 tool=$3 key=$4 options=$5 prepare=$6 sub=$7 kind=$8
    shift 8
    local bin=${have[$tool]:-}
    [ -n "$bin" ] || return 0
    local size results=() floors=()
    for size in "$N" "$Q"; do
        local dir=$work/$size/$sub files=() operands=() fdir prep=-
        if [ "$kind" = mixdir ]; then
            dir=$work/$size
            fdir=$work/$size
            files=($(cd "$fdir" && echo mix/*))
            operands=(mix)
        else
            fdir=$work/$size/dm
            if [ "$kind" = dms ]; then
                files=($(cd "$fdir" && echo DM[CE]-*.XML))
            else
                files=($(cd "$fdir" && echo DM[CE]-*.XML PMC-*.XML))
            fi
            operands=("${files[@]}")
        fi
        if ! fits "${files[@]}"; then
            printf '%-38s too many names for one command line at %d\n' "$label" "$size"
            return 0
        fi
        if [ "$prepare" != - ]; then
            eval "prep_$size() { $prepare $size; }"
            prep=prep_$size
        fi
        results+=("$(best "$prep" "$dir" "$bin" "$@" "${operands[@]}")")
        floors+=("$(floor_of "$size" "$key.$options" "$options" "$fdir" "${files[@]}")")
    done
    row "$label" "$target" "${results[0]}" "${floors[0]}" "${results[1]}" "${floors[1]}"
}

line "pellux-citations -f <DMs>" 1.25x citations dms 2048 - dm dms -f
line "pellux-linkaudit <DMs+PMs>" 2.3x linkaudit objects 2144 - dm objects
line "pellux-linkaudit -l -n <DMs+PMs>" - linkaudit objects 2144 - dm objects -l -n
line "pellux-linkaudit -u <DMs+PMs> (copy)" 2.6x linkaudit objects 2144 fresh_copy dmu objects -u
line "pellux-inventory -A -H <mixed dir>" 1.25x inventory mix 0 - . mixdir -A -H
line "pellux-inventory -l <mixed dir>" - inventory mix 0 - . mixdir -l

cat <<EOF

ratio: the tool's time over the floor's (same files, same read options: 2048 for
pellux-citations, 2144 for pellux-linkaudit, 0 for pellux-inventory); target: the ceiling
asked of that ratio. N:N/4: time at N over time at N/4 (about 4 when linear); the floor
column gives the floor's own. status: the tool's exit status (at N, and at N/4 where it
differs).
EOF
