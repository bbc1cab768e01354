#!/usr/bin/env bash
# Times rolvane-cli --vigente, as a whole process, on the table in force's hostile page shapes
# (rolvane-genpage --forma) at three sizes each, and on the generated 100 000-row page against
# the exact reading; prints seconds, peak resident memory, the page's size, and for each shape
# the growth of the time from one size to the next (10x the parts: at most about 12x the time)
# and the peak against the page plus 64 MB.
#
#   bench/vigente_shapes.sh [DIR]   DIR: build tree to use (default build-shapes)
#   SHAPES_JOBS=N                   parallel jobs for the build (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-shapes}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DROLVANE_WITH_QT=OFF -DROLVANE_BENCH=OFF >/dev/null
cmake --build "$dir" --target rolvane-cli rolvane-genpage -j"${SHAPES_JOBS:-4}" >/dev/null
cli=$(find "$dir" -name rolvane-cli -type f -perm -u+x | head -1)
gen=$(find "$dir" -name rolvane-genpage -type f -perm -u+x | head -1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three runs, each to a new output (an old one would be read for its changes): "seconds
# peak_KiB exit_status" of the fastest, the machine being shared.
measure() {
  local best=""
  for _ in 1 2 3; do
    rm -f "$work/out"
    /usr/bin/time -f "%e %M %x" -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
    local line
    line=$(tail -1 "$work/time")
    if [[ -z $best ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then
      best=$line
    fi
  done
  echo "$best"
}

printf '%-30s %9s %9s %9s %9s %8s %s\n' shape parts page_MB seconds peak_MB growth note
run_shape() {
  local shape=$1 extra=$2
  shift 2
  local previous=""
  for n in "$@"; do
    "$gen" --forma "$shape" "$n" >"$work/page.html"
    local bytes
    bytes=$(stat -c %s "$work/page.html")
    read -r seconds peak status < <(measure "$cli" --vigente $extra --input "$work/page.html" \
      --output "$work/out")
    local growth="-"
    if [[ -n $previous ]]; then
      growth=$(awk -v a="$seconds" -v b="$previous" 'BEGIN { printf "%.1fx", (b > 0 ? a / b : 0) }')
    fi
    local note="exit $status"
    [[ $status != 0 ]] && note="$note: $(head -c 90 "$work/err")"
    awk -v s="$shape$extra" -v n="$n" -v b="$bytes" -v t="$seconds" -v p="$peak" -v g="$growth" \
      -v note="$note" 'BEGIN { printf "%-30s %9d %9.2f %9.2f %9.1f %8s %s (page+64MB: %.1f)\n",
        s, n, b / 1e6, t, p / 1024, g, note, b / 1e6 + 64 }'
    previous=$seconds
  done
}

run_shape pair-in-many-texts "" 1000 10000 100000
run_shape revocation-named-many-times "" 1000 10000 100000
run_shape many-attributes "" 1000 10000 100000
run_shape note-naming-many-items "" 1000 10000 100000
run_shape long-annex-title "" 100000 1000000 10000000
run_shape long-annex-title " --segmento" 100000 1000000 10000000
run_shape wide-ranges "" 1 10 64
run_shape wide-ranges " --historico" 1 10 64

# The ordinary page: the table in force against the exact reading.
"$gen" 100000 146 >"$work/page.html"
for mode in "" "--vigente"; do
  read -r seconds peak status < <(measure "$cli" $mode --input "$work/page.html" --output "$work/out")
  printf '%-30s %9d %9.2f %9.2f %9.1f %8s exit %s\n' "100000 rows ${mode:-exact}" 100000 \
    "$(awk -v b="$(stat -c %s "$work/page.html")" 'BEGIN { print b / 1e6 }')" "$seconds" \
    "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')" - "$status"
done
