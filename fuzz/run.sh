#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each from its checked-in seed corpus for a bounded time. Any crash, leak, time-out or
# memory blow-up fails the run; the input that caused it is left in DIR/artifacts.
#
#   fuzz/run.sh [DIR]      DIR defaults to build-fuzz
#   ROLVANE_FUZZ_SECONDS   seconds per target (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${ROLVANE_FUZZ_SECONDS:-30}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DROLVANE_FUZZ=ON -DROLVANE_WITH_QT=OFF -DROLVANE_BENCH=OFF >/dev/null
cmake --build "$dir" --target fuzz_page fuzz_text_ops fuzz_http fuzz_vigente fuzz_conferencia \
  fuzz_download \
  -j"$(nproc)"

mkdir -p "$dir/artifacts"
ran=0
for target in page text_ops http vigente conferencia download; do
  # New inputs go to a scratch directory, so the checked-in corpus only changes by hand.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=4096
           -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-")
  [[ -f fuzz/$target.dict ]] && options+=(-dict="fuzz/$target.dict")
  seeds=fuzz/corpus/$target
  [[ $target == vigente ]] && seeds=tests/fixtures/vigente
  [[ $target == conferencia ]] && seeds=tests/fixtures/conferencia
  echo "== fuzz_$target for ${seconds}s"
  log="$dir/artifacts/$target.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/fuzz/fuzz_$target" "${options[@]}" "$scratch" "$seeds" >"$log" 2>&1 ||
    status=$?
  # The progress lines are many; the summary and any report are what matter.
  grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)|^"|NEW_FUNC' "$log" || true
  rm -rf "$scratch"
  trap - EXIT
  if ((status != 0)); then
    echo "fuzz_$target failed (exit $status); its input is in $dir/artifacts" >&2
    exit 1
  fi
  ran=$((ran + 1))
done
echo "Fuzzers ran clean."
echo "$ran passed, 0 failed"
