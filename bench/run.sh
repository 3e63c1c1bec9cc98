#!/usr/bin/env bash
# Times each built tool in each mode with one worker (-j 1) and with one per CPU, beside the
# parse-only floors that read the same files with the same libxml2 options (the tree floor, which
# builds and frees each document, and the SAX floor, which builds nothing): on one core, and
# split over as many processes as there are CPUs (the all-core floors); for runs that write, also
# beside the replace-only floor (copy each file beside itself, rename it over); and, where
# xmlstarlet is installed, the one-liner that lists the same references with it. All at N and at
# N/4 objects (the object lister at N/2 and N/8, at most 40960), all in this one run; then the
# growth from N to a larger size (the checker and the lister, time and memory per module) and
# the one big publication module.
# Usage: bench/run.sh [N]   (N data modules, default 20000; RUNS=n for other than 3 runs each,
# DENSE=n references in the one file of many, 0 for none; GROWTH=n data modules of the larger
# size, default 200000, 0 for none; BIGPM=n references in the big publication module, default
# 300000, 0 for none; MODES=text for only the modes whose label holds text; see bench/README.md)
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

# The tools and the floors take their files from lists (a CSDB of 200000 names does not fit one
# command line): the checker's -L, the lister's -l, the floors' -l.
declare -A list_option=([linkaudit]=-L [citations]=-l [xmlstarlet]=-l)

# The one-liner that lists the data module references of the current vocabulary with
# xmlstarlet, its files split over P processes by xargs, as a tool of the table: called as
# "one-liner -j P -l LIST". It is timed where xmlstarlet is installed (scripts/ensure-deps.sh
# xmlstarlet, which `make bench` runs), to set beside pellux-citations -f.
if command -v xmlstarlet >/dev/null; then
    cat >"$work/one-liner" <<'EOF'
#!/usr/bin/env bash
jobs=$2 list=$4
per=$((($(wc -l <"$list") + jobs - 1) / jobs))
xargs -P "$jobs" -n "$per" xmlstarlet sel -T -t -m '//dmRef/dmRefIdent/dmCode' \
    -v 'concat(@modelIdentCode,"-",@systemDiffCode,"-",@systemCode,"-",@subSystemCode,@subSubSystemCode,"-",@assyCode,"-",@disassyCode,@disassyCodeVariant,"-",@infoCode,@infoCodeVariant,"-",@itemLocationCode)' \
    -n <"$list"
EOF
    chmod +x "$work/one-liner"
    have[xmlstarlet]=$work/one-liner
else
    echo "xmlstarlet: not installed; its one-liner is not timed (scripts/ensure-deps.sh xmlstarlet)"
fi

# make_lists <size dir>: in <size dir>, list.dms (the data modules of dm/), list.objects (its data
# and publication modules) and, when there is a mixed set, list.mix (its files, as mix/NAME);
# beside each, its split into one list per CPU (list.KIND.000, ...) for the all-core floor.
make_lists() {
    local at=$1 kind
    (cd "$at/dm" && printf '%s\n' DM[CE]-*.XML >../list.dms &&
        printf '%s\n' DM[CE]-*.XML PMC-*.XML >../list.objects)
    [ -d "$at/mix" ] && (cd "$at" && printf '%s\n' mix/* >list.mix)
    for kind in dms objects mix; do
        [ -e "$at/list.$kind" ] && split -n "l/$cores" -a 3 -d "$at/list.$kind" "$at/list.$kind."
    done
    return 0
}

echo "Generating N = $N and N/4 = $Q in $work ..."
for size in "$N" "$Q"; do
    mkdir -p "$work/$size"
    printf '  %6d reference set: ' "$size"
    "$gen" refs "$size" "$work/$size/dm" || exit 1
    mixed=$((size / 2 > 40960 ? 40960 : size / 2))
    printf '  %6d mixed set:     ' "$mixed"
    "$gen" mixed "$mixed" "$work/$size/mix" || exit 1
    make_lists "$work/$size"
done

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
        (cd "$work/$1/dmu2" && "${have[linkaudit]}" -u -L "$work/$1/list.objects" >/dev/null 2>&1)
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
    (cd "$copy" && "${have[linkaudit]}" -u -q --keep-format -L "$work/$1/list.objects")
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

# split_floor <floor> <options> <list>: the floor split over as many processes at once as <list>
# has parts (one per CPU, see make_lists), each reading its part's files.
split_floor() {
    local floor=$1 options=$2 part
    for part in "$3".[0-9]*; do
        "$floor" "$options" -l "$part" &
    done
    wait
}
export -f split_floor

printf '\nBest of %d runs at N = %d (the object lister at N/2), %d CPUs.\n\n' "$RUNS" "$N" "$cores"
printf '%-34s %8s %8s %6s %8s %6s %8s %8s %6s %8s %6s %8s %6s %7s %7s %6s %7s %7s %s\n' "mode" \
    "-j 1" "tree" "ratio" "sax" "ratio" "-j $cores" "tree" "ratio" "sax" "ratio" "replace" "ratio" \
    "MiB" "MiB" "B/obj" "growth" "floor" "status"

# The best "<seconds> <peak KiB> <status> <CPU seconds>" of each mode at N, -j 1 and one per CPU,
# by label (for the one-liner's comparison after the table).
declare -A best_one=() best_all=()

# run_mode <label> <tool> <floor options> <prepare|-> <operands> <writes> <options...>
# <operands>: "dms" (every data module) or "objects" (data modules and publication modules) of
# the reference set, or of a prepared copy of it; "mixdir" (the mixed directory as the one
# operand; the floors read every file in it). <writes>: 1 adds the replace-only floor.
run_mode() {
    local label=$1 tool=$2 options=$3 prepare=$4 kind=$5 writes=$6
    shift 6
    local bin=${have[$tool]:-}
    [ -n "$bin" ] || return 0
    [[ -z ${MODES:-} || $label == *"$MODES"* ]] || return 0
    local size one=() all=() f1=() fall=() s1=() sall=() rep=() objects=()
    for size in "$N" "$Q"; do
        local dir fdir list operands=() prep=-
        if [ "$kind" = mixdir ]; then
            dir=$work/$size
            fdir=$work/$size
            list=$work/$size/list.mix
            operands=(mix)
        else
            dir=$work/$size/dm
            fdir=$work/$size/dm
            list=$work/$size/list.$kind
            operands=("${list_option[$tool]}" "$list")
        fi
        objects+=("$(wc -l <"$list")")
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
        local b_one="" b_all="" b_f1="" b_fall="" b_s1="" b_sall="" b_rep="" i
        for ((i = 0; i < RUNS; i++)); do
            once "$prep" "$dir" "$bin" -j 1 "$@" "${operands[@]}"
            keep_best b_one
            once "$prep" "$dir" "$bin" -j "$cores" "$@" "${operands[@]}"
            keep_best b_all
            once - "$fdir" "$floor" "$options" -l "$list"
            keep_best b_f1
            once - "$fdir" bash -c 'split_floor "$@"' split_floor "$floor" "$options" "$list"
            keep_best b_fall
            once - "$fdir" "$floor" "sax:$options" -l "$list"
            keep_best b_s1
            once - "$fdir" bash -c 'split_floor "$@"' split_floor "$floor" "sax:$options" "$list"
            keep_best b_sall
            if [ "$writes" = 1 ]; then
                once "prep_rep_$size" "$work/$size/dmu" "$replace" -l "$list"
                keep_best b_rep
            fi
        done
        one+=("$b_one")
        all+=("$b_all")
        f1+=("$b_f1")
        fall+=("$b_fall")
        s1+=("$b_s1")
        sall+=("$b_sall")
        rep+=("${b_rep:-0 0 0 0}")
    done
    best_one[$label]=${one[0]}
    best_all[$label]=${all[0]}
    awk -v l="$label" -v a="${one[0]}" -v b="${all[0]}" -v c="${f1[0]}" -v d="${fall[0]}" \
        -v s="${s1[0]}" -v t="${sall[0]}" -v e="${rep[0]}" -v qa="${one[1]}" -v qc="${f1[1]}" \
        -v n="${objects[0]}" -v qn="${objects[1]}" '
    BEGIN {
        split(a, A); split(b, B); split(c, C); split(d, D); split(s, S); split(t, T); split(e, E)
        split(qa, QA); split(qc, QC)
        r1 = C[1] > 0 ? A[1] / C[1] : 0
        ra = D[1] > 0 ? B[1] / D[1] : 0
        s1 = S[1] > 0 ? A[1] / S[1] : 0
        sa = T[1] > 0 ? B[1] / T[1] : 0
        g = QA[1] > 0 ? A[1] / QA[1] : 0
        gf = QC[1] > 0 ? C[1] / QC[1] : 0
        st = A[3] == B[3] ? A[3] : A[3] "/" B[3]
        rep = E[1] > 0 ? sprintf("%7.3fs %5.2fx", E[1], A[1] / E[1]) : sprintf("%8s %6s", "-", "-")
        # Memory per object: how much the peak (-j 1) grows by for each object more, from the
        # objects at N/4 to those at N; what does not grow with the CSDB is left out.
        per = n > qn ? (A[2] - QA[2]) * 1024 / (n - qn) : 0
        printf "%-34s %7.3fs %7.3fs %5.2fx %7.3fs %5.2fx %7.3fs %7.3fs %5.2fx %7.3fs %5.2fx %s %7.1f %7.1f %6d %6.2fx %6.2fx %s\n",
            l, A[1], C[1], r1, S[1], s1, B[1], D[1], ra, T[1], sa, rep, A[2] / 1024, B[2] / 1024,
            per, g, gf, st
        if (E[1] > 0)
            printf "%-34s %90s all cores over replace: %5.2fx\n", "", "", B[1] / E[1]
    }'
}

run_mode "pellux-citations -f <DMs>" citations 6144 - dms 0 -f
run_mode "xmlstarlet sel | xargs -P <DMs>" xmlstarlet 6144 - dms 0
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

# The lister beside the one-liner that lists the same references: how many times faster it is.
lister=${best_one["pellux-citations -f <DMs>"]:-}
oneliner=${best_one["xmlstarlet sel | xargs -P <DMs>"]:-}
if [ -n "$lister" ] && [ -n "$oneliner" ]; then
    awk -v a="$lister" -v b="${best_all["pellux-citations -f <DMs>"]}" -v c="$oneliner" \
        -v d="${best_all["xmlstarlet sel | xargs -P <DMs>"]}" -v j="$cores" 'BEGIN {
        split(a, A); split(b, B); split(c, C); split(d, D)
        printf "pellux-citations -f against the one-liner: %.2fx as fast at -j 1 (-P 1), %.2fx at -j %d (-P %d)\n",
            (A[1] > 0 ? C[1] / A[1] : 0), (B[1] > 0 ? D[1] / B[1] : 0), j, j
    }'
fi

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

-j 1, -j $cores: best wall-clock time with one worker and with one per CPU. tree: the parse-only
floor over the same files with the same read options (6144 for pellux-citations, 6240 for
pellux-linkaudit, 4096 for pellux-inventory: the tools' workers read without a dictionary), on
one core beside -j 1 and split over $cores processes at once beside -j $cores; sax: the same parse
through SAX2 handlers that build nothing (the floor of a streaming read), likewise. The
xmlstarlet row: the one-liner that lists the current vocabulary's data module references of the
same files, xargs -P 1 beside -j 1 and -P $cores beside -j $cores. replace: the replace-only floor (each file copied beside
itself, made durable in batches of 64, renamed over it), beside -j 1 and, on the line below,
-j $cores. MiB: peak resident memory with -j 1 and with -j $cores. B/obj: how much the peak
with -j 1 grows for each object more, from N/4 to N (what a run keeps per object; the part
that does not grow with the CSDB left out). growth: the -j 1 time at N over that at N/4,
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
    local dir=$work/$N/dm counts=(1 2 4 8) j i line=""
    [ "$cores" -gt 8 ] && counts+=("$cores")
    local -A times=()
    for ((i = 0; i < RUNS; i++)); do
        for j in "${counts[@]}"; do
            once - "$dir" "$bin" -j "$j" "$@" "${list_option[$tool]}" "$work/$N/list.objects"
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

# grow <label> <tool> <floor options> <kind> <options...>: the tool on the list.<kind> of N and of
# G data modules, with -j 1 beside the one-core floor and with one worker per CPU beside the
# all-core floor, the sizes and the commands in turn, best of RUNS each: the time per object
# at each size and their ratio (1 when the cost is linear), the same ratio of the floor (what
# the machine's caches and disk add at the larger size, whatever the tool), the peak memory at
# each size and how much it grows for each object more from N to G.
grow() {
    local label=$1 tool=$2 options=$3 kind=$4
    shift 4
    local bin=${have[$tool]:-}
    [ -n "$bin" ] || return 0
    local j size i
    for j in 1 "$cores"; do
        local -A best=() floor_best=()
        for ((i = 0; i < RUNS; i++)); do
            for size in "$N" "$G"; do
                local list=$work/$size/list.$kind kept
                once - "$work/$size/dm" "$bin" -j "$j" "$@" "${list_option[$tool]}" "$list"
                kept=${best[$size]:-}
                if [ -z "$kept" ] || less "${once%% *}" "${kept%% *}"; then best[$size]=$once; fi
                if [ "$j" = 1 ]; then
                    once - "$work/$size/dm" "$floor" "$options" -l "$list"
                else
                    once - "$work/$size/dm" bash -c 'split_floor "$@"' split_floor "$floor" \
                        "$options" "$list"
                fi
                kept=${floor_best[$size]:-}
                if [ -z "$kept" ] || less "${once%% *}" "${kept%% *}"; then floor_best[$size]=$once; fi
            done
        done
        awk -v l="$label" -v j="$j" -v a="${best[$N]}" -v b="${best[$G]}" \
            -v fa="${floor_best[$N]}" -v fb="${floor_best[$G]}" \
            -v n="$(wc -l <"$work/$N/list.$kind")" -v g="$(wc -l <"$work/$G/list.$kind")" '
        BEGIN {
            split(a, A); split(b, B); split(fa, FA); split(fb, FB)
            pa = A[1] / n * 1e6; pb = B[1] / g * 1e6
            fpa = FA[1] / n * 1e6; fpb = FB[1] / g * 1e6
            printf "%-30s -j %-3s %7d: %8.3fs %6.1f us/obj %6.1f MiB  %7d: %8.3fs %6.1f us/obj %6.1f MiB  growth %5.2fx  floor %5.2fx  %5d B/obj  status %s/%s\n",
                l, j, n, A[1], pa, A[2] / 1024, g, B[1], pb, B[2] / 1024,
                (pa > 0 ? pb / pa : 0), (fpa > 0 ? fpb / fpa : 0),
                (g > n ? (B[2] - A[2]) * 1024 / (g - n) : 0), A[3], B[3]
        }'
    done
}

# Growth to a larger CSDB (GROWTH data modules, default 200000; 0 for none).
GROWTH=${GROWTH:-200000}
if [ "$GROWTH" -gt "$N" ]; then
    G=$GROWTH
    printf '\nGrowth from N = %d to %d data modules (best of %d, the sizes in turn):\n\n' "$N" "$G" \
        "$RUNS"
    mkdir -p "$work/$G"
    printf '  %7d reference set: ' "$G"
    if "$gen" refs "$G" "$work/$G/dm" && make_lists "$work/$G"; then
        grow "pellux-linkaudit <DMs+PMs>" linkaudit 6240 objects
        grow "pellux-citations -f <DMs>" citations 6144 dms -f
        printf '\nus/obj: wall-clock time per object; growth: the time per object at %d over that at\n' "$G"
        printf 'N (1.00 when linear); floor: the same of the parse-only floor over the same files (one\n'
        printf 'core beside -j 1, all cores beside -j %d); B/obj: how much the peak grows for each\n' "$cores"
        printf 'object more.\n'
    else
        echo "  the growth set could not be generated"
    fi
    rm -rf "${work:?}/$G"
fi

# One big publication module (BIGPM references, default 300000: about 200 MB) among 2000 data
# modules: checked with them, and listed alone.
BIGPM=${BIGPM:-300000}
if [ "$BIGPM" -gt 0 ]; then
    printf '\nOne publication module of %d references among 2000 data modules (best of %d):\n\n' \
        "$BIGPM" "$RUNS"
    if "$gen" -r "$BIGPM" bigpm 2000 "$work/bigpm/dm" >/dev/null && make_lists "$work/bigpm"; then
        big=$(cd "$work/bigpm/dm" && find . -maxdepth 1 -name "PMC-*.XML" -printf "%s %f\n" | sort -n | tail -n 1 | cut -d " " -f 2)
        big_bytes=$(stat -c %s "$work/bigpm/dm/$big")
        declare -A big_best=()
        big_run() { # <key> <command...>
            local key=$1
            shift
            once - "$work/bigpm/dm" "$@"
            local kept=${big_best[$key]:-}
            if [ -z "$kept" ] || less "${once%% *}" "${kept%% *}"; then big_best[$key]=$once; fi
        }
        for ((i = 0; i < RUNS; i++)); do
            [ -n "${have[linkaudit]:-}" ] && big_run check1 "${have[linkaudit]}" -j 1 -L \
                "$work/bigpm/list.objects"
            [ -n "${have[linkaudit]:-}" ] && big_run checkN "${have[linkaudit]}" -j "$cores" -L \
                "$work/bigpm/list.objects"
            [ -n "${have[citations]:-}" ] && big_run list "${have[citations]}" -f "$big"
            big_run floor "$floor" 6240 "$big"
            big_run sax "$floor" sax:6240 "$big"
        done
        for key in check1 checkN list floor sax; do
            [ -n "${big_best[$key]:-}" ] || continue
            case $key in
            check1) what="pellux-linkaudit -j 1 <DMs+PMs>" ;;
            checkN) what="pellux-linkaudit -j $cores <DMs+PMs>" ;;
            list) what="pellux-citations -f <the module>" ;;
            floor) what="tree floor (6240) <the module>" ;;
            sax) what="sax floor (6240) <the module>" ;;
            esac
            awk -v l="$what" -v a="${big_best[$key]}" -v m="$big_bytes" 'BEGIN {
                split(a, A)
                printf "  %-34s %8.3fs %8.1f MiB  status %s  (the module %.1f MB)\n", l, A[1],
                    A[2] / 1024, A[3], m / 1e6
            }'
        done
    else
        echo "  the big publication module could not be generated"
    fi
    rm -rf "${work:?}/bigpm"
fi
