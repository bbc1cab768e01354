#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as arguments;
# quick when all are present. --bench adds what bench/compare.sh measures against.
set -euo pipefail

# The comparison's peers and floor: Debian's Python with lxml and pandas, and a C compiler
# for the memchr floor and the measuring parent.
bench_packages=(python3 python3-lxml python3-pandas gcc)

extra=()
for arg in "$@"; do
  if [[ $arg == --bench ]]; then
    extra+=("${bench_packages[@]}")
  else
    extra+=("$arg")
  fi
done

packages=(
  g++ make cmake ninja-build pkg-config git ca-certificates openssl
  libcurl4-openssl-dev libssl-dev nginx-light
  libxml2-dev
  qt6-base-dev libgl-dev
  libcli11-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  fonts-liberation fonts-wine
  sqlite3 libsqlite3-dev libxlsxwriter-dev python3-openpyxl
  postgresql mariadb-server mariadb-client
  "${extra[@]}"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
