#!/usr/bin/env bash
# The window's fill against rolvane-cli on generated pages served on loopback: for each size
# and form, the median over several runs of rolvane-window-fill (each a fresh process) of the
# seconds from the end of the download to the drawn result, the CLI's seconds for the same
# page and form, their ratio, and the window's peak memory above its idle state as a
# multiple of the page in UTF-16, beside the peak of the page's reading alone (download
# included, no output). Prints a Markdown table.
#
#   bench/window_fill.sh [DIR]      DIR: build tree to use (default build)
#   FILL_SIZES="10000 100000"       page sizes in rows
#   FILL_RUNS=5                     runs per size and form
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
sizes=${FILL_SIZES:-10000 100000}
runs=${FILL_RUNS:-5}

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DROLVANE_WITH_QT=ON -DROLVANE_BENCH=ON >/dev/null
cmake --build "$dir" --target rolvane-window-fill -j"$(nproc)" >/dev/null

for rows in $sizes; do
  for _ in $(seq "$runs"); do
    echo "reader $rows $(QT_QPA_PLATFORM=offscreen "$dir/bench/rolvane-window-fill" "$rows" reader 2>/dev/null)"
  done
  for form in csv json sql; do
    for _ in $(seq "$runs"); do
      echo "$form $(QT_QPA_PLATFORM=offscreen "$dir/bench/rolvane-window-fill" "$rows" "$form" 2>/dev/null)"
    done
  done
done | python3 -c '
import statistics, sys
runs = {}
reader = {}
for line in sys.stdin:
    if line.startswith("reader "):
        _, rows, peak = line.split()
        reader.setdefault(int(rows), []).append(int(peak))
        continue
    form, rows, page, utf16, window, cli, peak, copy = line.split()
    runs.setdefault((int(rows), form), []).append(
        (int(page), int(utf16), float(window), float(cli), int(peak), float(copy)))
print("| Rows | Page MB | Form | Window s | rolvane-cli s | Window ÷ CLI"
      " | Window peak ÷ page in UTF-16 | Reading alone ÷ page in UTF-16 | Select all + copy s |")
print("|---:|---:|---|---:|---:|---:|---:|---:|---:|")
for (rows, form), r in sorted(runs.items(), key=lambda kv: (kv[0][0], ["csv", "json", "sql"].index(kv[0][1]))):
    window = statistics.median(x[2] for x in r)
    cli = statistics.median(x[3] for x in r)
    peak = statistics.median(x[4] for x in r) / r[0][1]
    copy = statistics.median(x[5] for x in r)
    alone = statistics.median(reader[rows]) / r[0][1]
    print(f"| {rows:,} | {r[0][0] / 1e6:.1f} | {form} | {window:.3f} | {cli:.3f} | {window / cli:.2f}"
          f" | {peak:.2f} | {alone:.2f} | {copy:.3f} |")
'
