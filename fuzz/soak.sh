#!/usr/bin/env bash
# The -u soak, by hand: N generated data modules (bench generator) updated by
# `pellux-linkaudit -u -d`, then updated again. The second run must change no byte, and the
# peak memory of the two runs, and of the same at N/4, shows whether memory stays flat.
# Usage: fuzz/soak.sh [N]   (default 20000). PELLUX_SRC, PELLUX_SOAK_BUILD as in run.sh.
set -euo pipefail
n=${1:-20000}
root=$(cd "$(dirname "$0")/.." && pwd)
src=${PELLUX_SRC:-$root}
build=${PELLUX_SOAK_BUILD:-$root/build/soak}
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELLUX_TESTS=OFF -DPELLUX_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$(nproc)" --target pellux-linkaudit pellux-bench-gen \
  pellux-bench-measure >/dev/null
gen=$build/bench/pellux-bench-gen
measure=$build/bench/pellux-bench-measure
tool=$build/linkaudit/pellux-linkaudit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

digest() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16); }
count_changed() { diff <(cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) \
  <(cd "$2" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | grep -c '^>' || true; }

for size in "$n" $((n / 4)); do
  dir=$work/csdb-$size
  "$gen" refs "$size" "$dir"
  files=$(find "$dir" -type f | wc -l)
  cp -a "$dir" "$work/before"
  echo "== $size data modules ($files files, $(du -sh "$dir" | cut -f1))"
  echo -n "run 1: "
  (cd "$dir" && "$measure" "$tool" -u -d .)
  cp -a "$dir" "$work/after1"
  echo "  files changed by run 1: $(count_changed "$work/before" "$dir")"
  echo -n "run 2: "
  (cd "$dir" && "$measure" "$tool" -u -d .)
  echo "  files changed by run 2: $(count_changed "$work/after1" "$dir")" \
    "(digest after run 1 $(digest "$work/after1"), after run 2 $(digest "$dir"))"
  leftovers=$(find "$dir" -name '.*' -type f | wc -l)
  echo "  temporary files left: $leftovers"
  rm -rf "$work/before" "$work/after1" "$dir"
done
