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

# pair <prepare> <dir> <floor dir> <floor options> <command...>: runs the command in <dir>
# and the floor over the global `files` in <floor dir>, one after the other, RUNS times, so
# both meet the same load; <prepare> (nothing for "-") runs before each run of the command.
# Sets `tool_result` and `floor_result` to "<best seconds> <peak KiB> <status> <best CPU
# seconds>", the peak and status being those of the fastest run.
pair() {
    local prepare=$1 dir=$2 fdir=$3 options=$4 i t m s c
    shift 4
    local bt="" bm=0 bs=0 bc="" ft="" fm=0 fs=0 fc=""
    for ((i = 0; i < RUNS; i++)); do
        [ "$prepare" = - ] || "$prepare"
        read -r t m s c < <(cd "$dir" && "$measure" "$@")
        if [ -z "$bt" ] || less "$t" "$bt"; then bt=$t bm=$m bs=$s; fi
        if [ -z "$bc" ] || less "$c" "$bc"; then bc=$c; fi
        read -r t m s c < <(cd "$fdir" && "$measure" "$floor" "$options" "${files[@]}")
        if [ -z "$ft" ] || less "$t" "$ft"; then ft=$t fm=$m fs=$s; fi
        if [ -z "$fc" ] || less "$c" "$fc"; then fc=$c; fi
    done
    tool_result="$bt $bm $bs $bc"
    floor_result="$ft $fm $fs $fc"
}

printf '\nBest of %d runs; peak memory is the maximum resident set size.\n' "$RUNS"
printf '%-42s %9s %9s %6s %6s %6s %8s %8s %8s %9s %6s %6s %s\n' "command (N = $N)" time floor \
    ratio target cpu "MiB" "floor" "N/4 MiB" "N/4 time" "N:N/4" floor status
row() {
    local label=$1 target=$2 nt nm ns nc ft fm fc qt qm qs fqt
    read -r nt nm ns nc <<<"$3"
    read -r ft fm _ fc <<<"$4"
    read -r qt qm qs _ <<<"$5"
    read -r fqt _ <<<"$6"
    awk -v l="$label" -v tg="$target" -v nt="$nt" -v nm="$nm" -v nc="$nc" -v ft="$ft" \
        -v fm="$fm" -v fc="$fc" -v qt="$qt" -v qm="$qm" -v fqt="$fqt" -v ns="$ns" -v qs="$qs" '
    BEGIN {
        ratio = ft > 0 ? nt / ft : 0
        cpu = fc > 0 ? nc / fc : 0
        lin = qt > 0 ? nt / qt : 0
        flin = fqt > 0 ? ft / fqt : 0
        st = ns == qs ? ns : ns "/" qs
        note = ratio < 0.5 ? "  below the floor: does it read its inputs?" : ""
        printf "%-42s %8.3fs %8.3fs %5.2fx %6s %5.2fx %8.1f %8.1f %8.1f %8.3fs %5.2fx %5.2fx %s%s\n",
            l, nt, ft, ratio, tg, cpu, nm / 1024, fm / 1024, qm / 1024, qt, lin, flin, st, note
    }'
}

# line <label> <target> <tool> <floor options> <prepare|-> <operands> <options...>
# <operands>: "dms" (every data module), "objects" (data modules and publication modules),
# both run in the reference set, or in a fresh copy of it when <prepare> is fresh_copy;
# "mixdir" (the mixed directory as the one operand; the floor reads every file in it).
line() {
    local label=$1 target=$2 tool=$3 options=$4 prepare=$5 kind=$6
    shift 6
    local bin=${have[$tool]:-}
    [ -n "$bin" ] || return 0
    local size results=() floors=()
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
            printf '%-42s too many names for one command line at %d\n' "$label" "$size"
            return 0
        fi
        if [ "$prepare" = fresh_copy ] || [ "$prepare" = kept_copy ]; then
            eval "prep_$size() { $prepare $size; }"
            prep=prep_$size
            dir=$work/$size/dmu
            [ "$prepare" = kept_copy ] && dir=$work/$size/dmk
        fi
        pair "$prep" "$dir" "$fdir" "$options" "$bin" "$@" "${operands[@]}"
        results+=("$tool_result")
        floors+=("$floor_result")
    done
    row "$label" "$target" "${results[0]}" "${floors[0]}" "${results[1]}" "${floors[1]}"
}

line "pellux-citations -f <DMs>" 1.25x citations 2048 - dms -f
line "pellux-linkaudit <DMs+PMs>" 2.3x linkaudit 2144 - objects
line "pellux-linkaudit -l -n <DMs+PMs>" - linkaudit 2144 - objects -l -n
line "pellux-linkaudit -u <DMs+PMs> (fresh copy)" 2.6x linkaudit 2144 fresh_copy objects -u
line "pellux-linkaudit -u --keep-format, again" 2.3x linkaudit 2144 kept_copy objects -u \
    --keep-format
if [ -e "$work/$N/kept.stamp" ]; then
    printf '%-42s %d files written by the timed runs\n' "  (-u --keep-format, again)" \
        "$(find "$work/$N/dmk" -type f -newer "$work/$N/kept.stamp" | wc -l)"
fi
line "pellux-inventory -A -H <mixed dir>" 1.25x inventory 0 - mixdir -A -H
line "pellux-inventory -l <mixed dir>" - inventory 0 - mixdir -l

cat <<EOF

time: best wall-clock time; ratio: the tool's time over the floor's (same files, same read
options: 2048 for pellux-citations, 2144 for pellux-linkaudit, 0 for pellux-inventory);
target: the ceiling asked of that ratio; cpu: the same ratio of user + system CPU time (the
steadier figure on a busy machine; below the wall-clock ratio when the tool waits on the disk).
MiB: peak resident memory of the tool, of the floor, and of the tool at N/4. N:N/4: time at N
over time at N/4 (about 4 when linear), the tool's and the floor's. status: the tool's exit
status (at N, and at N/4 where it differs).
EOF
