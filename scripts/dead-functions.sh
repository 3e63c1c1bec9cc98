#!/usr/bin/env bash
# Lists the functions of the project's own code that none of the three programs keeps: a
# Debug (-O0) build, each function in its own section (-ffunction-sections), linked with
# --gc-sections --print-gc-sections. A function the linker drops from every program that
# links its object is called by none of them. An optimized build would list inlined
# functions too, so the build is Debug; it is made without the tests (PELLUX_TESTS=OFF), as
# the programs are built for use, so what only the tests set (PELLUX_TEST_HOOKS) is not in
# it. Prints one demangled name a line (none: nothing dead) and exits 1 when it printed any.
#   scripts/dead-functions.sh [BUILD_DIR]          (default build/gc-sections)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/gc-sections}
programs=(pellux-linkaudit pellux-inventory pellux-citations)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPELLUX_TESTS=OFF -DPELLUX_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-ffunction-sections \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections -Wl,--print-gc-sections" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" >/dev/null 2>&1
dropped=$(mktemp)
kept=$(mktemp)
dead=$(mktemp)
trap 'rm -f "$dropped" "$kept" "$dead"' EXIT
for program in "${programs[@]}"; do
  binary=$(find "$build" -name "$program" -type f -perm -u+x | head -1)
  rm -f "$binary"
  # The linker names each section it drops; a function's section is .text.<mangled name>.
  cmake --build "$build" --target "$program" 2>&1 >/dev/null |
    sed -n "s/^.*removing unused section '\.text\.\([^[']*\).*/\1/p" >>"$dropped"
  binary=$(find "$build" -name "$program" -type f -perm -u+x | head -1)
  nm --defined-only "$binary" | awk '{print $3}' >>"$kept"
done
# The project's own functions are those of its namespace, lambdas and local classes of its
# functions included (mangled _ZN6pellux..., _ZNK6pellux..., _ZZN6pellux...), not the
# instantiations of library templates over its types (_ZSt..., _ZNSt...).
sort -u "$dropped" | comm -23 - <(sort -u "$kept") | grep -E '^_ZZ?NK?6pellux' | c++filt |
  sort -u >"$dead"
cat "$dead"
[ ! -s "$dead" ]
