#!/usr/bin/env bash
# The whole check, quietly: installs what is missing, checks the formatting and clang-tidy,
# then builds and runs every test (the plain build, the core without Qt, the scalar scans
# without SIMD, ASan and UBSan, the fuzzers for a bounded time). One line per stage with its
# counts; a stage's full log (kept in build-logs/) is shown only when it fails. The last line
# counts every test run: "N passed, N failed".
#
#   scripts/test.sh            everything
#   scripts/test.sh --quick    one build and its tests, for the edit-test loop
set -uo pipefail
cd "$(dirname "$0")/.."

quick=0
[[ ${1:-} == --quick ]] && quick=1

logs=build-logs
mkdir -p "$logs"
jobs=$(nproc)
passed=0
failed=0

# Sums the counts a log reports: ctest's summaries, and any "N passed, N failed" line a
# command prints of its own. Prints "PASSED FAILED", or nothing when there are none.
counts() {
  sed -n -E -e 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/ctest \2 \1/p' \
    -e 's/^([0-9]+) passed, ([0-9]+) failed$/own \1 \2/p' "$1" |
    awk '{ p += ($1 == "ctest") ? $2 - $3 : $2; f += $3 } END { if (NR) print p, f }'
}

# stage NAME COMMAND...: runs the command with its output in build-logs/NAME.log and prints
# one line. A stage whose log reports counts (see counts) adds them to the totals; any other
# counts as one check, failed or not. To add a stage, add one line below.
stage() {
  local name=$1
  shift
  local log="$logs/$name.log"
  local start=$SECONDS
  local ok=1
  "$@" >"$log" 2>&1 || ok=0
  local seconds=$((SECONDS - start))
  local found p f detail
  found=$(counts "$log")
  if [[ -n $found ]]; then
    read -r p f <<<"$found"
    detail="$p passed, $f failed"
    ((f == 0)) || ok=0
    if ((!ok && f == 0)); then
      f=1
      detail+=", and the stage failed"
    fi
  else
    p=0
    f=$((1 - ok))
    detail=$([[ $ok == 1 ]] && echo ok || echo failed)
  fi
  passed=$((passed + p))
  failed=$((failed + f))
  printf '%-11s %s (%ds)\n' "$name:" "$detail" "$seconds"
  if ((!ok)); then
    echo "---- $log"
    cat "$log"
    echo "----"
  fi
}

# clang-tidy on the program's sources, without its "N warnings generated." lines.
tidy() {
  local generator=()
  [[ -f build/CMakeCache.txt ]] || ! command -v ninja >/dev/null || generator=(-G Ninja)
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DROLVANE_WITH_QT=ON \
    -DROLVANE_SANITIZE=OFF >/dev/null || return 1
  # platform/: the POSIX halves, the ones this build compiles.
  { git ls-files 'core/*.cpp' 'net/*.cpp' 'reading/*.cpp' 'vigente/*.cpp' 'output/*.cpp' 'gui/*.cpp' 'cli/*.cpp' 'app/*.cpp'
    git ls-files 'platform/*.cpp' | grep -v '_windows\.cpp$'; } |
    xargs -P"$jobs" -n4 clang-tidy -p build --quiet 2>&1 | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
}

tests_in() {
  (cd "$1" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$jobs")
}

# leg DIR CMAKE-OPTIONS...: builds one tree and runs its tests.
leg() {
  local dir=$1
  shift
  scripts/build.sh "$dir" -DROLVANE_BENCH=OFF "$@" && tests_in "$dir"
}

# The plain CMake way with the default generator, in parallel: with the tests (and their quick
# loop, `ctest -L unit`), and without them, installed into a scratch root.
makefiles() {
  local root
  cmake -S . -B build-make -G "Unix Makefiles" -DROLVANE_BENCH=OFF &&
    cmake --build build-make -j"$jobs" &&
    (cd build-make && ctest -L unit -j"$jobs") &&
    cmake -S . -B build-make-notest -G "Unix Makefiles" -DBUILD_TESTING=OFF &&
    cmake --build build-make-notest -j"$jobs" || return 1
  root=$(mktemp -d)
  DESTDIR=$root cmake --install build-make-notest --prefix /usr &&
    "$root/usr/bin/rolvane-cli" --version
  local status=$?
  rm -rf "$root"
  return $status
}

format() {
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
}

stage setup scripts/setup.sh
if ((!quick)); then
  stage format format
  stage tidy tidy
fi
stage build scripts/build.sh build -DROLVANE_WITH_QT=ON -DROLVANE_SANITIZE=OFF
stage tests tests_in build
if ((!quick)); then
  stage makefiles makefiles
  stage no-Qt leg build-noqt -DROLVANE_WITH_QT=OFF
  stage no-SIMD leg build-nosimd -DROLVANE_SIMD=OFF -DROLVANE_WITH_QT=OFF
  stage sanitizers leg build-asan -DROLVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  stage fuzz fuzz/run.sh build-fuzz
fi

echo "$passed passed, $failed failed"
((failed == 0))
