#!/usr/bin/env bash
# Checks which allocator the programs link, for each way a build can be configured: tcmalloc
# (minimal) in a plain build where it is installed, never in a sanitizer build, whether the
# sanitizer comes from the project's options or from the compiler and linker flags (given on
# the command line, through CXXFLAGS and LDFLAGS, or for one build type only). Only the
# configuration is made; the link command it writes for pellux-linkaudit is read.
#
# Usage: allocator_test.sh <source-dir>
source "$(dirname "${BASH_SOURCE[0]}")/support/checks.sh"
src=$(cd "${1:?source directory}" && pwd)

# The link command of pellux-linkaudit after configuring with the environment and options
# given ("-" ends the environment), or nothing when the configuration failed.
link_command() {
  local env=() build
  while [ "$1" != "-" ]; do
    env+=("$1")
    shift
  done
  shift
  build=$(mktemp -d -p "$work")
  if ! env "${env[@]}" cmake -S "$src" -B "$build" -G "Unix Makefiles" -DPELLUX_TESTS=OFF \
    -DPELLUX_BENCH=OFF "$@" >"$build/log" 2>&1; then
    fail "configuration failed: ${env[*]} $*"
    sed 's/^/  /' "$build/log"
    return
  fi
  cat "$build/linkaudit/CMakeFiles/pellux-linkaudit.dir/link.txt"
}

# expect <yes|no> <environment...> - <options...>: whether the programs link tcmalloc.
expect() {
  local want=$1 got=no
  shift
  link_command "$@" | grep -q tcmalloc && got=yes
  [ "$got" = "$want" ] || fail "tcmalloc linked: $got, expected $want, for: $*"
}

if pkg-config --exists libtcmalloc_minimal 2>/dev/null; then
  expect yes - -DCMAKE_BUILD_TYPE=Release
else
  echo "tcmalloc (minimal) is not installed: only the sanitizer builds are checked"
fi
expect no - -DPELLUX_SANITIZE=ON
expect no - -DPELLUX_THREAD_SANITIZE=ON
expect no - -DCMAKE_CXX_FLAGS=-fsanitize=address
expect no - "-DCMAKE_C_FLAGS=-fsanitize=address -fno-omit-frame-pointer"
expect no - -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=leak
expect no - -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -fsanitize=undefined"
expect no CXXFLAGS=-fsanitize=thread - -DCMAKE_BUILD_TYPE=Release
expect no LDFLAGS=-fsanitize=address - -DCMAKE_BUILD_TYPE=Release
finish "allocator of each build configuration"
