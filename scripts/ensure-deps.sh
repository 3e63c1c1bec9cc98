#!/usr/bin/env bash
# Makes sure the packages the build needs are installed: installs them with apt-get when run
# as root, otherwise names the exact command to run and stops.
# Usage: scripts/ensure-deps.sh [extra-package...]
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in cmake g++ make libxml2-dev pkg-config googletest libgtest-dev mandoc dpkg-dev file clang-format lintian acl attr "$@"; do
  have_pkg "$pkg" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0

line="apt-get install -y ${need[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}" >/dev/null
else
  echo "Missing packages: ${need[*]}" >&2
  echo "As root (su -c, or sudo where it is set up), run: apt-get update && $line" >&2
  exit 1
fi
