#!/usr/bin/env bash
# Installs what is missing, checks the formatting, and builds and runs every test: the
# plain build, the core without Qt, and the whole suite under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== build and tests"
scripts/build.sh build -DROLVANE_WITH_QT=ON -DROLVANE_SANITIZE=OFF
(cd build && ctest --output-on-failure -j"$(nproc)")

echo "== clang-tidy"
git ls-files 'reader/*.cpp' 'ui/*.cpp' 'app/*.cpp' | xargs -P"$(nproc)" -n4 clang-tidy -p build --quiet

echo "== core without Qt"
scripts/build.sh build-noqt -DROLVANE_WITH_QT=OFF -DROLVANE_BENCH=OFF
(cd build-noqt && ctest --output-on-failure -j"$(nproc)")

echo "== sanitizers"
scripts/build.sh build-asan -DROLVANE_SANITIZE=ON -DROLVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$(nproc)")

echo "== fuzzers (bounded time)"
fuzz/run.sh build-fuzz

echo "All tests passed."
