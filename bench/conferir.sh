#!/usr/bin/env bash
# The benchmark of --conferir: an accounting office checks a year of a retailer's NFC-e.
# Generates COUNT NFC-e of 10 items (rolvane-gennfce), as files and as one zip, then times on
# the same cores (taskset) and reports the peak memory of:
#   floor   rolvane-xmlparse: the files read and parsed by libxml2, nothing else
#   files   rolvane-cli --conferir DIR, its report to /dev/null
#   zip     rolvane-cli --conferir ZIP
# and the ratio of each run to the floor (the goal: within 2x, under 1 GB peak).
#
#   bench/conferir.sh [BUILD_DIR]     (default: build)
#   CONFERIR_COUNT=100000             invoices
#   CONFERIR_CORES=0-3                the cores every run is pinned to
#   CONFERIR_RUNS=3                   runs of each (the median is reported)
#   CONFERIR_WORK=/tmp/rolvane-conferir-bench   where the invoices are written (kept)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
count=${CONFERIR_COUNT:-100000}
cores=${CONFERIR_CORES:-0-3}
runs=${CONFERIR_RUNS:-3}
work=${CONFERIR_WORK:-/tmp/rolvane-conferir-bench}
threads=$(taskset -c "$cores" nproc)
page=tests/fixtures/conferencia/tabela.html

cmake --build "$dir" --target rolvane-cli rolvane-gennfce rolvane-xmlparse >/dev/null
cli=$dir/app/rolvane-cli

if [[ ! -f $work/$count.done ]]; then
  rm -rf "$work"
  mkdir -p "$work"
  "$dir/bench/rolvane-gennfce" "$work/notas" "$count"
  (cd "$work" && zip -qr -1 notas.zip notas)
  touch "$work/$count.done"
fi
echo "$count NFC-e, $(du -sh "$work/notas" | cut -f1) in files, $(du -h "$work/notas.zip" | cut -f1) zipped; cores $cores ($threads)"

# Median seconds and the peak kB of `runs` runs of a command.
measure() {
  local times=() peaks=()
  for ((i = 0; i < runs; i++)); do
    sync
    /usr/bin/time -o "$work/time.txt" -f '%e %M' taskset -c "$cores" "$@" >/dev/null 2>&1 || true
    local out
    out=$(tail -1 "$work/time.txt")
    times+=("${out% *}")
    peaks+=("${out#* }")
  done
  local t p
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
  echo "$t $p"
}

# The files once through the page cache, so that every run reads them from memory.
cat "$work/notas.zip" >/dev/null
find "$work/notas" -type f -exec cat {} + >/dev/null

read -r floor floorPeak < <(measure "$dir/bench/rolvane-xmlparse" "$threads" "$work/notas")
read -r files filesPeak < <(measure "$cli" --conferir "$work/notas" --input "$page")
zipLine=""
if "$cli" --conferir "$work/notas.zip" --input "$page" >/dev/null 2>&1 || [[ $? == 4 ]]; then
  read -r zipped zipPeak < <(measure "$cli" --conferir "$work/notas.zip" --input "$page")
  zipLine=$(printf 'zip    %7.2f s  %6d MB  %.2fx' "$zipped" $((zipPeak / 1024)) \
    "$(echo "$zipped / $floor" | bc -l)")
fi
printf 'floor  %7.2f s  %6d MB\n' "$floor" $((floorPeak / 1024))
printf 'files  %7.2f s  %6d MB  %.2fx\n' "$files" $((filesPeak / 1024)) \
  "$(echo "$files / $floor" | bc -l)"
[[ -n $zipLine ]] && echo "$zipLine"
exit 0
