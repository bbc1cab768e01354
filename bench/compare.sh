#!/usr/bin/env bash
# Times rolvane-cli (in each of its csv, json, sql and jsonl forms, and its start-up alone with
# --version) against what a user would otherwise pick to pull the CEST table out of the
# council's page: Python's lxml in its fastest honest form (HTML parse, then the element API
# over each table's rows and cells) and pandas.read_html, and against one memchr pass over the
# file as the floor. Pages of about 1 100 rows (the real table's size), 10k, 100k, 700k (just
# under rolvane-cli's 256 MiB input limit) and 1M rows are generated in the council's mark-up;
# every tool runs on the same files in one run. Prints the median seconds, MB/s, peak memory,
# then the ratios each form is held to: time against the floor, lxml's time against it, peak
# memory against the page plus 64 MB, and (on the smallest page) time against --version.
#
#   bench/compare.sh [DIR]        DIR: build tree to use (default build-compare)
#   COMPARE_SIZES="1100 10000"    page sizes in rows (default 1100 10000 100000 700000 1000000)
#   COMPARE_RUNS=5                runs per tool and size (the median is reported)
#   COMPARE_TIMEOUT=300           seconds after which a run is stopped; that tool is then
#                                 left out of the larger pages
#   COMPARE_JOBS=N                parallel jobs for the build (default: all processors)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-compare}
sizes=${COMPARE_SIZES:-1100 10000 100000 700000 1000000}
runs=${COMPARE_RUNS:-5}

# What the comparison needs beyond the build's own packages (Debian's Python: the modules
# come from its packages, whatever other python3 stands first in PATH).
scripts/setup.sh --run --build --test --bench

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DROLVANE_WITH_QT=OFF -DROLVANE_BENCH=OFF >/dev/null
cmake --build "$dir" --target rolvane-cli rolvane-genpage -j"${COMPARE_JOBS:-$(nproc)}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor: read the file and find every "<" with memchr, nothing else.
cat >"$work/memchr_floor.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  FILE* f = argc == 2 ? fopen(argv[1], "rb") : NULL;
  if (f == NULL) return 2;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* data = malloc((size_t)size + 1);
  if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) return 2;
  long marks = 0;
  for (const char* p = data; (p = memchr(p, '<', (size_t)(data + size - p))) != NULL; ++p) ++marks;
  printf("%ld\n", marks);
  return 0;
}
EOF
gcc -O2 -o "$work/memchr_floor" "$work/memchr_floor.c"

# Runs one command and writes its wall and CPU seconds (user and system, all threads), peak
# resident KiB and exit status to a file.
# Measured from a small C parent, so the child's peak is its own and not the harness's.
cat >"$work/measure.c" <<'EOF'
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t child;
static volatile sig_atomic_t late;
static void Stop(int signo) {
  (void)signo;
  late = 1;
  kill(child, SIGKILL);
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  signal(SIGALRM, Stop);
  alarm((unsigned)atoi(argv[2]));
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  FILE* out = fopen(argv[1], "w");
  if (out == NULL) return 2;
  fprintf(out, "%.6f %.6f %ld %d %d\n",
          (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9,
          (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
          usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          (int)late);
  return 0;
}
EOF
gcc -O2 -o "$work/measure" "$work/measure.c"

# lxml, written as a user who knows it would write it: parse the HTML once, then walk the
# tables and, with the element API, each table's own rows (direct "tr" children) and their
# "td" cells; one triple per NCM line of the NCM cell. A descendant search such as
# "//table//tr" makes libxml2 walk every table's whole subtree again and is about three times
# slower on the large pages; it is kept below as the plain form this one is checked against.
cat >"$work/lxml_triples.py" <<'EOF'
import sys
import lxml.html

def paragraph_text(p):
    # A paragraph without child elements (most of them) is its text alone.
    return (p.text or "") if len(p) == 0 else "".join(p.itertext())

def first_paragraph(cell):
    for p in cell.iterchildren("p"):
        return paragraph_text(p)
    return ""

def lines(cell):
    # One NCM text per paragraph of the cell and per line break in it.
    out = []
    for p in cell.iterchildren("p"):
        if len(p) == 0:
            out.append(p.text or "")
            continue
        current = [p.text or ""]
        for node in p.iterdescendants():
            if node.tag == "br":
                out.append("".join(current))
                current = [node.tail or ""]
            else:
                current.append((node.text or "") + (node.tail or ""))
        out.append("".join(current))
    return out

def joined(text):
    # The page's line breaks join the words around them, as in the reader.
    return text.replace("\r", "").replace("\n", "") if "\n" in text or "\r" in text else text

root = lxml.html.parse(sys.argv[1], parser=lxml.html.HTMLParser(encoding="utf-8")).getroot()
write = sys.stdout.write
first = True
for table in root.iter("table"):
    for row in table.iterchildren("tr"):
        if first:
            # The page's first row is its header, as for the reader.
            first = False
            continue
        cells = list(row.iterchildren("td"))
        if len(cells) < 4:
            continue
        cest = joined(first_paragraph(cells[1]))
        if cest.upper() == "CEST":
            continue
        descricao = joined(first_paragraph(cells[3]))
        for ncm in lines(cells[2]):
            write(f"{cest};{joined(ncm).strip()};{descricao}\n")
EOF

# The same triples by XPath over every row under a table: the plain form, run on the pages of
# up to 10k rows only, whose output the fast form above must give byte for byte.
cat >"$work/lxml_xpath_triples.py" <<'EOF'
import sys
import lxml.html

def lines(cell):
    out = []
    for p in cell.xpath("./p"):
        current = [p.text or ""]
        for node in p.iterdescendants():
            if node.tag == "br":
                out.append("".join(current))
                current = [node.tail or ""]
            else:
                current.append((node.text or "") + (node.tail or ""))
        out.append("".join(current))
    return out

def joined(text):
    return text.replace("\r", "").replace("\n", "")

tree = lxml.html.parse(sys.argv[1], parser=lxml.html.HTMLParser(encoding="utf-8"))
write = sys.stdout.write
for row in tree.xpath("//table//tr")[1:]:
    cells = row.xpath("./td")
    if len(cells) < 4:
        continue
    cest = joined(cells[1].xpath("string(./p[1])"))
    if cest.upper() == "CEST":
        continue
    descricao = joined(cells[3].xpath("string(./p[1])"))
    for ncm in lines(cells[2]):
        write(f"{cest};{joined(ncm).strip()};{descricao}\n")
EOF

# pandas.read_html: the tables as data frames. It keeps only a cell's text and folds every
# run of whitespace into one space, so a line break becomes a "¦" first, and a line break
# of the page itself nothing, as in the reader.
cat >"$work/pandas_triples.py" <<'EOF'
import io
import sys
import pandas

with open(sys.argv[1], encoding="utf-8") as f:
    page = f.read().replace("\r", "").replace("\n", "").replace("<br>", "¦")
# Paragraphs too: pandas would run them together.
page = page.replace("</p><p", "</p>¦<p")
frames = pandas.read_html(io.StringIO(page), flavor="lxml", header=None,
                          keep_default_na=False, converters={c: str for c in range(4)})
write = sys.stdout.write
first = True
for frame in frames:
    if frame.shape[1] < 4:
        continue
    for cest, ncms, descricao in zip(frame[1], frame[2], frame[3]):
        cest = cest.split("¦")[0]
        if first or cest.upper() == "CEST":
            first = False
            continue
        descricao = descricao.split("¦")[0]
        for ncm in ncms.split("¦"):
            write(f"{cest};{ncm.strip()};{descricao}\n")
EOF

# Runs every command on every page, keeps the median wall and CPU time and the largest peak
# resident size of its runs, and prints the tables.
cat >"$work/harness.py" <<'EOF'
import filecmp
import os
import statistics
import subprocess
import sys

work, runs, sizes = sys.argv[1], int(sys.argv[2]), [int(s) for s in sys.argv[3:]]
cli = os.environ["ROLVANE_CLI"]
forms = ["csv", "json", "sql", "jsonl"]
tools = [(f"rolvane-cli {form}", lambda page, form=form: [cli, "--input", page, "--format", form])
         for form in forms] + [
    ("rolvane-cli --version", lambda page: [cli, "--version"]),
    ("lxml", lambda page: [sys.executable, f"{work}/lxml_triples.py", page]),
    ("pandas.read_html", lambda page: [sys.executable, f"{work}/pandas_triples.py", page]),
    ("memchr floor", lambda page: [f"{work}/memchr_floor", page]),
]
# Pages up to this many rows also run lxml's XPath form, whose triples the fast form must give.
checked_rows = 10000

limit = float(os.environ.get("COMPARE_TIMEOUT", "300"))

def rate(mb_per_second):
    return f"{mb_per_second:,.0f}" if mb_per_second >= 10 else f"{mb_per_second:.2g}"

def run(argv, out):
    """Wall seconds, CPU seconds and peak resident bytes of one run; None when it passed the
    time limit, the first line of its error output when it failed."""
    result = f"{work}/result.txt"
    error = subprocess.run([f"{work}/measure", result, str(int(limit))] + argv, stdout=out,
                           stderr=subprocess.PIPE, check=True).stderr.decode(errors="replace")
    with open(result) as f:
        seconds, cpu, kib, status, late = f.read().split()
    if late == "1":
        return None
    if status != "0":
        return (error.strip().splitlines() or [f"exit status {status}"])[0]
    return float(seconds), float(cpu), int(kib) * 1024

def check_lxml(page):
    with open(f"{work}/xpath.txt", "wb") as out:
        subprocess.run([sys.executable, f"{work}/lxml_xpath_triples.py", page], stdout=out,
                       check=True)
    if not filecmp.cmp(f"{work}/out.txt", f"{work}/xpath.txt", shallow=False):
        sys.exit("lxml's fast form does not give the triples of its XPath form")

print("| Rows | Page MB | Tool | Lines out | Median s | Median CPU s | MB/s | Peak MB |")
print("|---:|---:|---|---:|---:|---:|---:|---:|")
summary = []
stopped = set()
for rows in sizes:
    page = f"{work}/page-{rows}.html"
    with open(page, "wb") as f:
        subprocess.run([os.environ["ROLVANE_GENPAGE"], str(rows)], stdout=f, check=True)
    size = os.path.getsize(page)
    results = {}
    for name, argv in tools:
        if name in stopped:
            results[name] = ("left out: over the time limit on a smaller page", None, None, None)
            continue
        command = argv(page)
        # The first run keeps its output, to count the lines; the others write to /dev/null.
        with open(f"{work}/out.txt", "wb") as out:
            first = run(command, out)
        if first is None:
            # Past the limit once: not run again, nor on the larger pages.
            stopped.add(name)
            results[name] = (None, None, None, None)
            continue
        if isinstance(first, str):
            results[name] = ("failed: " + first.replace(f"{work}/", ""), None, None, None)
            continue
        if name == "lxml" and rows <= checked_rows:
            check_lxml(page)
        with open(f"{work}/out.txt", "rb") as out:
            lines = sum(1 for _ in out)
        measured = [first]
        with open(os.devnull, "wb") as out:
            # A run of over a minute is not repeated.
            for _ in range(runs - 1 if first[0] < 60 else 0):
                measured.append(run(command, out))
        results[name] = (lines, statistics.median(m[0] for m in measured),
                         statistics.median(m[1] for m in measured), max(m[2] for m in measured))
    os.remove(page)
    for name, _ in tools:
        lines, seconds, cpu, peak = results[name]
        if seconds is None:
            what = lines if isinstance(lines, str) else f"> {limit:.0f} (stopped)"
            print(f"| {rows:,} | {size / 1e6:.1f} | {name} | | {what} | | | |", flush=True)
            continue
        print(f"| {rows:,} | {size / 1e6:.1f} | {name} | {lines:,} | {seconds:.3f} | {cpu:.3f} | "
              f"{rate(size / 1e6 / seconds)} | {peak / 1e6:,.0f} |", flush=True)
    summary.append((rows, size, results))

def times(r, name, cli):
    """How many times rolvane-cli's time the other tool took; '' where it did not run."""
    lines, seconds = r[name][0], r[name][1]
    if seconds is None:
        return "" if isinstance(lines, str) else f"> {limit / cli:.0f}"
    return f"{seconds / cli:.1f}"

print()
print("Targets: time ÷ floor at most 3; lxml ÷ rolvane-cli at least 20; peak at most the page "
      "plus 64 MB; on the real table's size, time ÷ --version at most 2.")
print()
print("| Rows | Form | Time ÷ memchr floor | lxml time ÷ rolvane-cli | pandas time ÷ rolvane-cli "
      "| Peak ÷ (page + 64 MB) | Time ÷ --version |")
print("|---:|---|---:|---:|---:|---:|---:|")
for rows, size, r in summary:
    for form in forms:
        _, seconds, _, peak = r[f"rolvane-cli {form}"]
        if seconds is None:
            continue
        floor = r["memchr floor"][1]
        # Start-up weighs only on the real table's size: the smallest page of the run.
        version = r["rolvane-cli --version"][1] if rows == min(sizes) else None
        print(f"| {rows:,} | {form} | {seconds / floor:.1f} | {times(r, 'lxml', seconds)} | "
              f"{times(r, 'pandas.read_html', seconds)} | {peak / (size + 64e6):.2f} | "
              f"{'' if version is None else f'{seconds / version:.1f}'} |")
EOF

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
/usr/bin/python3 -c 'import lxml.etree, pandas, sys; print("Python", sys.version.split()[0], "| lxml",
  ".".join(map(str, lxml.etree.LXML_VERSION[:3])), "| pandas", pandas.__version__)'
echo "Processors: $(nproc); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Runs per tool and size: $runs (median time, largest peak)"
echo
ROLVANE_CLI="$dir/app/rolvane-cli" ROLVANE_GENPAGE="$dir/bench/rolvane-genpage" \
  /usr/bin/python3 "$work/harness.py" "$work" "$runs" $sizes
