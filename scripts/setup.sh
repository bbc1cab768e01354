#!/usr/bin/env bash
# Installs the Debian packages that are missing, by what they are for; quick when all are
# present.
#
#   scripts/setup.sh [GROUP...] [PACKAGE...]
#     --run           what the two programs need to run: their libraries, fonts, certificates
#     --build         compilers, CMake and the libraries' headers (building with
#                     -DBUILD_TESTING=OFF needs no more)
#     --test          GoogleTest, Google Benchmark, clang (fuzzers, format, tidy) and the tools
#                     the tests read results with
#     --integration   the servers the integration tests start: PostgreSQL, MariaDB, nginx
#     --bench         what bench/compare.sh measures against
#   Without a group: --run --build --test --integration, everything scripts/test.sh runs.
set -euo pipefail

run_packages=(
  ca-certificates fonts-liberation fonts-wine
  libcurl4 libssl3 libxml2 libsqlite3-0 libxlsxwriter4 libqt6widgets6 qt6-qpa-plugins
  libodbc2 libzip4
)
build_packages=(
  g++ make cmake ninja-build pkg-config git
  libcurl4-openssl-dev libssl-dev libxml2-dev qt6-base-dev libgl-dev libcli11-dev
  libsqlite3-dev libxlsxwriter-dev unixodbc-dev libzip-dev
  librsvg2-bin icoutils
)
test_packages=(
  openssl libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  sqlite3 python3-openpyxl libreoffice-calc-nogui
  dpkg-dev lintian man-db bash-completion
)
# --odbc's loads go through Debian's drivers of the same servers, and SQLite's.
integration_packages=(postgresql mariadb-server mariadb-client nginx-light
  odbc-postgresql odbc-mariadb libsqliteodbc)
# The comparison's peers and floor: Debian's Python with lxml and pandas, and a C compiler
# for the memchr floor and the measuring parent.
bench_packages=(python3 python3-lxml python3-pandas gcc zip bc time)

packages=()
grouped=0
for arg in "$@"; do
  case $arg in
    --run) packages+=("${run_packages[@]}") grouped=1 ;;
    --build) packages+=("${build_packages[@]}") grouped=1 ;;
    --test) packages+=("${test_packages[@]}") grouped=1 ;;
    --integration) packages+=("${integration_packages[@]}") grouped=1 ;;
    --bench) packages+=("${bench_packages[@]}") grouped=1 ;;
    -*) echo "setup.sh: unknown group $arg" >&2; exit 2 ;;
    *) packages+=("$arg") ;;
  esac
done
if ((!grouped)); then
  packages+=("${run_packages[@]}" "${build_packages[@]}" "${test_packages[@]}"
             "${integration_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
