#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them, all at once, for SECONDS
# seconds on a working corpus seeded from the committed corpus, the example CSDB and the
# generated seeds; then prints executions, coverage and crashes per target.
#   fuzz/run.sh [SECONDS] [TARGET...]      (default 60 seconds, every target)
#   fuzz/run.sh --merge [TARGET...]        minimize the working corpora into fuzz/corpus/
# Environment: PELLUX_FUZZ_BUILD (build directory, default build/fuzz), PELLUX_SRC (source
# tree, default this repository). Crash inputs land in $PELLUX_FUZZ_BUILD/crashes/<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
src=${PELLUX_SRC:-$root}
build=${PELLUX_FUZZ_BUILD:-$root/build/fuzz}
all_targets=(codes xpath list citations linkaudit keep_format item_form saved_form inventory stream)

merge=0
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
seconds=60
if [ $merge = 0 ] && [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: needs clang with libFuzzer (apt-get install -y clang libclang-rt-dev)" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLUX_SANITIZE=ON -DPELLUX_FUZZ=ON -DPELLUX_BENCH=OFF >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  for t in "${all_targets[@]}"; do
    grep -q "^fuzz_$t:" <(cmake --build "$build" --target help | sed 's/^\.\.\. //;s/$/:/') &&
      targets+=("$t")
  done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

if [ $merge = 1 ]; then
  for t in "${targets[@]}"; do
    mkdir -p "$here/corpus/$t" "$build/work/$t" "$build/logs"
    fresh=$(mktemp -d)
    "$build/fuzz/fuzz_$t" -merge=1 -close_fd_mask=3 "$fresh" "$here/corpus/$t" \
      "$build/work/$t" 2>"$build/logs/$t.merge.log"
    rm -rf "$here/corpus/$t"
    mv "$fresh" "$here/corpus/$t"
    chmod 755 "$here/corpus/$t"
    echo "$t: $(ls "$here/corpus/$t" | wc -l) inputs, $(du -sk "$here/corpus/$t" | cut -f1) KiB"
  done
  exit 0
fi

seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
"$here/seeds.sh" "$seeds"
mkdir -p "$build/logs"
for t in "${targets[@]}"; do
  work=$build/work/$t
  mkdir -p "$work" "$build/crashes/$t"
  cp -n "$here/corpus/$t/"* "$work/" 2>/dev/null || true
  case $t in
    list) cp -n "$seeds/lists/"* "$work/"; max_len=8192 ;;
    xpath) cp -n "$seeds/xpath/"* "$work/"; max_len=16384 ;;
    linkaudit | keep_format) cp -n "$seeds/checker/"* "$work/"; max_len=32768 ;;
    # The streaming readings are also held to the tree readings on the sample CSDBs' objects.
    stream)
      cp -n "$seeds/"*.xml "$root/examples/"*.XML "$work/" 2>/dev/null || true
      for corpus in "$root/../shared/corpus" "$root/../../shared/corpus"; do
        cp -n "$corpus"/*/*.XML "$work/" 2>/dev/null || true
      done
      max_len=16384 ;;
    *) cp -n "$seeds/"*.xml "$root/examples/"*.XML "$work/" 2>/dev/null || true; max_len=16384 ;;
  esac
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=$max_len -timeout=20 \
    -rss_limit_mb=4096 -dict="$here/xml.dict" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$t/" "$work" >"$build/logs/$t.log" 2>&1 &
done
wait || true

printf '%-10s %14s %8s %8s %8s %8s\n' target executions exec/s cov ft crashes
for t in "${targets[@]}"; do
  log=$build/logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  crashes=$(find "$build/crashes/$t" -type f | wc -l)
  printf '%-10s %14s %8s %8s %8s %8s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" \
    "$crashes"
done
