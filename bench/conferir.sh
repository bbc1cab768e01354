#!/usr/bin/env bash
# The benchmark of --conferir: an accounting office checks a year of a retailer's NFC-e.
# Generates COUNT NFC-e of 10 items (rolvane-gennfce), as files and as one zip, then times on
# the same cores (taskset) and reports the peak memory of:
#   floor   rolvane-xmlparse: the files read and parsed by libxml2, nothing else
#   files   rolvane-cli --conferir DIR, its report to /dev/null
#   zip     rolvane-cli --conferir ZIP
# and the ratio of each run to the floor of its round (the goal: within 2x, under 1 GB peak).
#
#   bench/conferir.sh [BUILD_DIR]     (default: build)
#   CONFERIR_COUNT=100000             invoices
#   CONFERIR_CORES=0-3                the cores every run is pinned to
#   CONFERIR_RUNS=5                   rounds of the three (the medians are reported)
#   CONFERIR_WORK=/tmp/rolvane-conferir-bench   where the invoices are written (kept)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
count=${CONFERIR_COUNT:-100000}
cores=${CONFERIR_CORES:-0-3}
runs=${CONFERIR_RUNS:-5}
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

# One timed run: "seconds peak-kB".
once() {
  sync
  /usr/bin/time -o "$work/time.txt" -f '%e %M' taskset -c "$cores" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt"
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# The files once through the page cache, so that every run reads them from memory.
cat "$work/notas.zip" >/dev/null
find "$work/notas" -type f -exec cat {} + >/dev/null

# The three taken in turn, round after round, so that each ratio compares runs made under
# the same load of the machine (a shared one moves from minute to minute); the medians of the
# times and of the ratios of each round are reported, with the load average at the start.
zipOk=0
if "$cli" --conferir "$work/notas.zip" --input "$page" >/dev/null 2>&1 || [[ $? == 4 ]]; then
  zipOk=1
fi
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -a F P Z FP PP ZP RF RZ
for ((i = 0; i < runs; i++)); do
  read -r t m < <(once "$dir/bench/rolvane-xmlparse" "$threads" "$work/notas")
  F+=("$t") FP+=("$m")
  read -r t m < <(once "$cli" --conferir "$work/notas" --input "$page")
  P+=("$t") PP+=("$m") RF+=("$(echo "$t / ${F[i]}" | bc -l)")
  if ((zipOk)); then
    read -r t m < <(once "$cli" --conferir "$work/notas.zip" --input "$page")
    Z+=("$t") ZP+=("$m") RZ+=("$(echo "$t / ${F[i]}" | bc -l)")
  fi
done
peak() { printf '%s\n' "$@" | sort -n | tail -1; }
printf 'floor  %7.2f s  %6d MB\n' "$(printf '%s\n' "${F[@]}" | median)" $(($(peak "${FP[@]}") / 1024))
printf 'files  %7.2f s  %6d MB  %.2fx (rounds: %s)\n' "$(printf '%s\n' "${P[@]}" | median)" \
  $(($(peak "${PP[@]}") / 1024)) "$(printf '%s\n' "${RF[@]}" | median)" \
  "$(printf '%.2f ' "${RF[@]}")"
if ((zipOk)); then
  printf 'zip    %7.2f s  %6d MB  %.2fx (rounds: %s)\n' "$(printf '%s\n' "${Z[@]}" | median)" \
    $(($(peak "${ZP[@]}") / 1024)) "$(printf '%s\n' "${RZ[@]}" | median)" \
    "$(printf '%.2f ' "${RZ[@]}")"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
