#!/usr/bin/env bash
# tools/setup.sh [build|test]
# Installs the Debian packages that building the programs (build: make demo,
# make install, make package) or also running the tests (test: make test)
# needs. As root it installs what is missing without asking; otherwise it
# names the missing packages and stops.
set -euo pipefail
# What lmx, flim and the tools need to be built and packaged.
build_packages=(build-essential cmake ninja-build pkgconf libncurses-dev libzip-dev file)
# What only the tests, the fuzz targets and the benchmarks need.
test_packages=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev tmux sqlite3 crashmail binkd procps
               groff-base man-db mandoc xvfb xterm xdotool x11-apps fonts-dejavu-core lintian logrotate ncurses-term)
case ${1:-test} in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/setup.sh [build|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
