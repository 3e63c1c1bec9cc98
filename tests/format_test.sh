#!/usr/bin/env bash
# Checks that every C++ source of the project is laid out as .clang-format says
# (clang-format --dry-run -Werror), naming each file that differs.
# Usage: format_test.sh <project-dir>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
project=${1:?project directory}
cd "$project" || exit 1

count=0
while IFS= read -r -d '' file; do
  count=$((count + 1))
  if ! clang-format --dry-run -Werror "$file" 2>"$work/diagnostics"; then
    fail "$file is not clang-format clean (clang-format -i $file):"
    head -20 "$work/diagnostics" | sed 's/^/    /'
  fi
done < <(find core citations inventory linkaudit tests fuzz bench \
  -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z)
((count > 0)) || fail "no sources found under $project"
finish "format ($count files)"
