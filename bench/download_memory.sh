#!/usr/bin/env bash
# The peak memory of one query of the command line against a generated page, downloaded from a
# server on 127.0.0.1 and read from a saved file: the exact table and --vigente, for each way
# the server may frame the body. Prints the page's size and each run's peak resident set, and
# how far it lies above the page.
#
#   bench/download_memory.sh [BUILD_DIR] [ROWS]     (defaults: build, 600000 rows, ~215 MB)
#
# Needs rolvane-cli and rolvane-genpage built in BUILD_DIR, python3 and GNU time.
set -euo pipefail
build=${1:-build}
rows=${2:-600000}
cli=$build/app/rolvane-cli
genpage=$build/bench/rolvane-genpage
for program in "$cli" "$genpage" /usr/bin/time; do
  [[ -x $program ]] || { echo "missing $program" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$genpage" "$rows" > "$work/page.html"
page_bytes=$(stat -c %s "$work/page.html")

# /length, /close and /chunked: the page with a Content-Length, until the connection closes,
# and in chunks of 64 KiB; always declared UTF-8.
cat > "$work/serve.py" <<'EOF'
import socket, sys, threading
page = open(sys.argv[1], 'rb').read()
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
def answer(conn):
    with conn:
        request = b''
        while b'\r\n\r\n' not in request:
            data = conn.recv(4096)
            if not data:
                return
            request += data
        path = request.split(b' ')[1]
        head = b'HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n'
        if path == b'/chunked':
            conn.sendall(head + b'Transfer-Encoding: chunked\r\n\r\n')
            for at in range(0, len(page), 65536):
                piece = page[at:at + 65536]
                conn.sendall(b'%x\r\n' % len(piece) + piece + b'\r\n')
            conn.sendall(b'0\r\n\r\n')
        elif path == b'/close':
            conn.sendall(head + b'\r\n' + page)
        else:
            conn.sendall(head + b'Content-Length: %d\r\n\r\n' % len(page) + page)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=answer, args=(conn,), daemon=True).start()
EOF
python3 "$work/serve.py" "$work/page.html" > "$work/port" &
server_pid=$!
for _ in $(seq 50); do
  [[ -s $work/port ]] && break
  sleep 0.1
done
port=$(head -1 "$work/port")

printf 'page: %d bytes (%d MiB), %s rows\n' "$page_bytes" $((page_bytes >> 20)) "$rows"
printf '%-40s %10s %14s\n' run "peak MiB" "above page MiB"
run() {
  local name=$1
  shift
  # A fresh output each time: an old one would be read back to report the changes.
  rm -f "$work/out"
  if ! /usr/bin/time -f %M -o "$work/rss" "$cli" "$@" --output "$work/out" \
    > /dev/null 2> "$work/err"; then
    echo "$name failed:" >&2
    head -5 "$work/err" >&2
    return 1
  fi
  local kib
  kib=$(tail -1 "$work/rss")
  printf '%-40s %10d %14d\n' "$name" $((kib >> 10)) $(((kib * 1024 - page_bytes) >> 20))
}
for framing in length close chunked; do
  run "--url ($framing)" --url "http://127.0.0.1:$port/$framing"
done
run "--input" --input "$work/page.html"
for framing in length chunked; do
  run "--vigente --url ($framing)" --vigente --url "http://127.0.0.1:$port/$framing"
done
run "--vigente --input" --vigente --input "$work/page.html"
