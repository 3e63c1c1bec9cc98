#!/usr/bin/env bash
# How much of the programs' own code the fuzz targets reach: builds the replay programs with
# clang's source-based coverage (Debug), replays each target's committed corpus and
# regression cases as the test suite does, and prints the line coverage of core/ and the
# tool libraries per folder (the programs' main.cpp files, one call each, left out), of the
# sources the targets link; those they do not link are named after the table.
#   fuzz/coverage.sh [--files]    (--files: every file's line too)
# Environment: PELLUX_COVERAGE_BUILD (build directory, default build/fuzz-coverage), JOBS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${PELLUX_COVERAGE_BUILD:-$root/build/fuzz-coverage}
files=0
[ "${1:-}" = "--files" ] && files=1

for tool in clang++ llvm-profdata llvm-cov; do
  if ! command -v $tool >/dev/null; then
    echo "fuzz/coverage.sh: needs clang and llvm (apt-get install -y clang llvm)" >&2
    exit 1
  fi
done
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPELLUX_BENCH=OFF \
  -DPELLUX_TCMALLOC=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(replay_[a-z_]*\)$/\1/p')
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-4}" --target $targets >/dev/null

profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in $targets; do
  name=${target#replay_}
  inputs=("$here/corpus/$name")
  [ -d "$here/regressions/$name" ] && inputs+=("$here/regressions/$name")
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$build/fuzz/$target" "${inputs[@]}" \
    >/dev/null 2>&1
  objects+=(-object "$build/fuzz/$target")
done
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"

# llvm-cov's table: file, regions, missed, cover, functions, missed, executed, lines,
# missed, cover, ...; only the project's own library sources count.
llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
  "$root/core" "$root/linkaudit" "$root/inventory" "$root/citations" 2>/dev/null |
  awk -v root="$root/" '$1 ~ /\.(cpp|hpp)$/ && $1 !~ /\/main\.cpp$/ {
      file = $1; sub(root, "", file); print file, $8, $9 }' | sort >"$profiles/files.txt"
cover() { awk '{ printf "%-44s %7d %7d %6.1f%%\n", $1, $2, $2 - $3, 100 * ($2 - $3) / $2 }'; }
printf '%-44s %7s %7s %7s\n' folder lines covered cover
awk '{ folder = $1; sub(/\/[^\/]*$/, "", folder); lines[folder] += $2; missed[folder] += $3 }
     END { for (f in lines) print f, lines[f], missed[f] }' "$profiles/files.txt" | sort | cover
awk '{ lines += $2; missed += $3 } END { print "all", lines, missed }' "$profiles/files.txt" | cover
# Sources that no target links have no line in the table: named here.
unlinked=$(cd "$root" && find core linkaudit inventory citations -name '*.cpp' ! -name main.cpp |
  sort | comm -23 - <(cut -d' ' -f1 "$profiles/files.txt"))
[ -n "$unlinked" ] && echo "linked by no target:" $unlinked
if [ $files = 1 ]; then
  echo
  cover <"$profiles/files.txt"
fi
