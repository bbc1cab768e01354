#!/usr/bin/env bash
# Tests the Windows release under Wine: builds it with scripts/build-windows.sh, runs the
# Qt-free test suites cross-built for Windows (HTTPS against loopback TLS servers with a test
# authority included), checks both programs' icon and version block, checks that
# rolvane-cli.exe writes the same bytes as the Linux build on saved pages and from a loopback
# HTTP server, installs and uninstalls the installer silently (for all users, and for one
# with the PATH option), and drives Rolvane.exe on a virtual display (Xvfb): a query fills
# the memo, a refused address shows the error box.
#
# Not part of scripts/test.sh: with an empty cache the libraries take over half an hour to
# build on two cores. Same variables as build-windows.sh. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/build-windows.sh
# The checks call Debian's Python (/usr/bin/python3), the one python3-openpyxl is for.
scripts/setup.sh xvfb xdotool xclip x11-utils imagemagick python3 python3-openpyxl sqlite3 \
  libsqliteodbc unzip icoutils

cache=${ROLVANE_WINDOWS_CACHE:-/var/cache/rolvane-windows}
build=${ROLVANE_WINDOWS_BUILD:-$root/build-windows}
jobs=${ROLVANE_WINDOWS_JOBS:-$(nproc)}
linux=$root/build-windows-reference
# A developer build (ROLVANE_WINDOWS_ALLOW_OLDER=1, see build-windows.sh) names its files so.
suffix=
[[ -f $build/developer-build ]] && suffix=-dev
zip=Rolvane-windows-x64$suffix.zip

# A WINEPREFIX already set is kept, so that runs side by side each have a Wine of their own.
export WINEPREFIX=${WINEPREFIX:-$cache/wine} WINEDEBUG=-all WINEARCH=win64
# No .NET or HTML engine is needed; without this a new prefix asks, in a dialog nobody sees
# on the virtual display, whether to install them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
work=$(mktemp -d)
server_pid=
xvfb_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # check NAME COMMAND...: runs it, reports, counts a failure
  local name=$1
  shift
  if "$@"; then
    echo "   ok: $name"
  else
    echo "   FAILED: $name"
    failures=$((failures + 1))
  fi
}

# A Wine left running by an earlier run without a display would keep that.
wineserver -k 2>/dev/null || true
# One virtual display for every Wine program: Wine's desktop process, started by the first
# program, keeps the display it found for the later ones. Xvfb picks a free display and
# writes its number to the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")

# Windows keeps Tahoma in its Fonts folder; Wine's prefix has an empty one (this Wine keeps
# its own fonts where its programs do not look). The prefix gets the regular face there, as
# Windows has it; not Wine's Tahoma Bold, which is bold in name only: without it Windows'
# font system emboldens the regular face. Courier New gets no stand-in: the window's own
# fallback has to find a face with its metrics.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/tahoma.ttf "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf"
rm -f "$WINEPREFIX/drive_c/windows/Fonts/tahomabd.ttf"
wine reg delete 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /f >/dev/null 2>&1 || true
wineserver -k 2>/dev/null || true

echo "== the test suites under Wine"
# The Qt-free suites the Windows build has (tests/CMakeLists.txt leaves the POSIX-only ones
# out).
mapfile -t tests < <(ninja -C "$build" -t targets all |
  sed -n 's/^\([a-z0-9_]*_test\): phony$/\1/p' | grep -v -e '^gui_' -e '^cmake_' | sort)
cmake --build "$build" -j"$jobs" --target "${tests[@]}" >"$work/build.log" 2>&1 ||
  { grep -E -A3 'error|FAILED' "$work/build.log" | head -n 40; exit 1; }
run_suite() { # run_suite NAME [gtest options]
  local name=$1
  shift
  wine "$build/tests/$name.exe" --gtest_brief=1 "$@" >"$work/$name.log" 2>&1 ||
    { tail -n 30 "$work/$name.log"; return 1; }
}
for name in "${tests[@]}"; do
  check "$name" run_suite "$name"
done
# Named here too, for the record: verified TLS with server name, and a certificate for another
# host or from an unknown authority failing with status 500.
check "HTTPS under Wine (OpenSSL, test authority)" \
  run_suite http_test --gtest_filter='Https.*:LerDownload.*'


echo "== the window's memo under Wine (QtTest, Windows platform on the virtual display)"
# Wine passes no QT_* variable on to the programs, so the platform goes as an argument.
cmake --build "$build" -j"$jobs" --target gui_form_test gui_memo_test >"$work/build-gui.log" 2>&1 ||
  { grep -E -A3 'error|FAILED' "$work/build-gui.log" | head -n 40; exit 1; }
# From a folder on C:, where the Start menu, the finish page and an unzipped copy start
# the window: no font may come from the Linux side of Wine's Z: drive.
tests_dir=$WINEPREFIX/drive_c/window-tests
mkdir -p "$tests_dir"
cp "$build/tests/gui/gui_form_test.exe" "$build/tests/gui/gui_memo_test.exe" "$tests_dir/"
qt_case() { # qt_case TEST FUNCTION: one QtTest function, its log kept where Wine can write
  local log=$work/$1-$2.txt
  (cd "$tests_dir" && wine "$1.exe" -platform windows "$2" -o "$(winepath -w "$log"),txt") \
    >/dev/null 2>&1 && grep -q '^Totals: .* 0 failed' "$log" || { cat "$log"; return 1; }
}
check "from C:, the notice is bold Tahoma 13 px and drawn whole" \
  qt_case gui_form_test panelNoticeIsBoldAndDrawnWhole
check "from C:, every control in Tahoma 13 px, the memo in one width" \
  qt_case gui_form_test controlsAreDrawnInTheirFonts
check "from C:, the window as it starts (fonts included)" qt_case gui_form_test initialState
check "after Ctrl+End the last entry and the scroll bar are above the notice panel" \
  qt_case gui_form_test endOfResultIsAboveThePanel
check "selected text keeps every glyph" qt_case gui_memo_test selectionDrawsEveryGlyph

echo "== the programs' resources"
# wrestool (icoutils) lists an icon group and a version block in each; the version block's
# numbers and texts are CMake's version.
version=$(tr -d '[:space:]' <"$build/version.txt")
icon_and_version() { # icon_and_version EXE
  local listing
  listing=$(wrestool -l "$1") || return 1
  grep -q -- '--type=14 ' <<<"$listing" && grep -q -- '--type=3 ' <<<"$listing" &&
    grep -q -- '--type=16 ' <<<"$listing" || { echo "$listing"; return 1; }
  wrestool -x --raw --type=16 "$1" | /usr/bin/python3 -c '
import struct, sys
data, version = sys.stdin.buffer.read(), sys.argv[1]
numbers = [int(n) for n in version.split(".")] + [0]
# VS_FIXEDFILEINFO: the signature, the structure version, then file and product versions.
at = data.index(struct.pack("<I", 0xFEEF04BD))
ms, ls, pms, pls = struct.unpack_from("<4I", data, at + 8)
fixed = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
texts = ["FileVersion", "ProductVersion"]
ok = fixed == numbers and [pms, pls] == [ms, ls] and all(
    (t + "\0").encode("utf-16-le") in data and (version + "\0").encode("utf-16-le") in data
    for t in texts) and "LegalCopyright".encode("utf-16-le") in data
sys.exit(0 if ok else 1)' "$version"
}
for exe in Rolvane.exe rolvane-cli.exe; do
  check "$exe: icon and version block $version (wrestool)" icon_and_version "$build/app/$exe"
done
# resources EXE TEXT...: the version block names the file, and the texts are in it.
resources() {
  /usr/bin/python3 - "$@" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
name = sys.argv[1].rsplit("/", 1)[-1]
wanted = [("OriginalFilename\0" + name).encode("utf-16-le")]
wanted += [text.encode() for text in sys.argv[2:]]
sys.exit(0 if all(w in data for w in wanted) else 1)
EOF
}
check "Rolvane.exe: version block, manifest (common controls 6, per-monitor DPI, asInvoker)" \
  resources "$build/app/Rolvane.exe" 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
  'PerMonitorV2' 'level="asInvoker"'
check "rolvane-cli.exe: version block" resources "$build/app/rolvane-cli.exe"
# LEIA-ME.txt as the zip has it: a byte order mark, CR LF, lines that fit 80 columns.
leia_me() {
  unzip -p "$root/dist/$zip" LEIA-ME.txt | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
lines = data[3:].split(b"\r\n")
ok = data.startswith(b"\xef\xbb\xbf") and b"\n" not in b"".join(lines)
ok = ok and all(len(line.decode("utf-8")) < 80 for line in lines)
sys.exit(0 if ok else 1)'
}
check "LEIA-ME.txt: UTF-8 with a byte order mark, CR LF, under 80 columns" leia_me
check "the zip's SHA-256 beside it" \
  bash -c 'cd "$1/dist" && sha256sum --quiet -c "$2.sha256"' _ "$root" "$zip"

echo "== rolvane-cli.exe against the Linux build"
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DROLVANE_WITH_QT=OFF -DROLVANE_BENCH=OFF >/dev/null
cmake --build "$linux" -j"$jobs" --target rolvane-cli rolvane-genpage >/dev/null
cli_linux=$linux/app/rolvane-cli
cli_windows=$build/app/rolvane-cli.exe
pages=$work/pages
mkdir -p "$pages"
"$linux/bench/rolvane-genpage" 1200 7 >"$pages/gerada.html"
"$linux/bench/rolvane-genpage" 40 3 >"$pages/pequena.html"
printf '\xEF\xBB\xBF<table><tr><td>x</td></tr><tr><td><p class="Tabelajustificado">1</p></td><td><p class="Tabelajustificado">01.001.00</p></td><td><p class="Tabelajustificado">Cap\xC3\xADtulo 84 (parte)</p></td><td><p class="Tabelajustificado">M\xC3\xA1quinas</p></td></tr></table>' \
  >"$pages/capitulo-parte.html"

same_run() { # same_run ARGS...: same status, standard output and error from both programs
  local status_linux=0 status_windows=0
  "$cli_linux" "$@" >"$work/out.linux" 2>"$work/err.linux" || status_linux=$?
  wine "$cli_windows" "$@" >"$work/out.windows" 2>"$work/err.windows" || status_windows=$?
  [[ $status_linux == "$status_windows" ]] || { echo "status $status_linux vs $status_windows"; return 1; }
  cmp "$work/out.linux" "$work/out.windows" || return 1
  # Error texts name the program the same way on both.
  cmp <(sed 's/rolvane-cli\.exe/rolvane-cli/g' "$work/err.windows") "$work/err.linux" || return 1
}
cd "$pages"
for page in gerada.html pequena.html capitulo-parte.html; do
  for format in csv json sql; do
    check "$page --format $format" same_run --input "$page" --format "$format"
  done
done
check "bad usage" same_run --format xml
for options in "--format jsonl" "--csv-quote" "--digits" "--format sql --sql-dialect mysql" \
  "--format sql --sql-dialect sqlserver --table TABELA" "--input pequena.html --min-entries 100000"; do
  # shellcheck disable=SC2086 # the options split into words on purpose
  check "gerada.html $options" same_run --input gerada.html $options
done

# The table in force (libxml2's HTML parser) on the reading's own fixture pages.
for page in "$root"/tests/fixtures/vigente/*.html; do
  check "--vigente --segmento $(basename "$page")" same_run --input "$page" --vigente --segmento
  check "--historico $(basename "$page")" same_run --input "$page" --vigente-em 2026-12-21 \
    --historico --format jsonl
done

# The workbook and the database: the same cells, the same rows.
same_workbook() {
  rm -f linux.xlsx windows.xlsx
  "$cli_linux" --input gerada.html --format xlsx --output linux.xlsx &&
    wine "$cli_windows" --input gerada.html --format xlsx --output windows.xlsx &&
    /usr/bin/python3 - <<'EOF'
import openpyxl, sys
def cells(name):
    return [[c.value for c in row] for sheet in openpyxl.load_workbook(name) for row in sheet]
sys.exit(0 if cells("linux.xlsx") == cells("windows.xlsx") and cells("linux.xlsx") else 1)
EOF
}
check "--format xlsx" same_workbook
same_database() {
  rm -f linux.db windows.db
  "$cli_linux" --input gerada.html --sqlite linux.db &&
    wine "$cli_windows" --input gerada.html --sqlite windows.db &&
    cmp <(sqlite3 linux.db .dump) <(sqlite3 windows.db .dump)
}
check "--sqlite" same_database

# --output with a name outside the ANSI code page's comfort: the arguments arrive as UTF-16.
output_named() {
  rm -f "$pages/Relatório ção.csv"
  wine "$cli_windows" --input gerada.html --output "Relatório ção.csv" &&
    "$cli_linux" --input gerada.html | cmp - "$pages/Relatório ção.csv" &&
    [[ -z $(find "$pages" -name '.*tmp-*') ]]
}
check "--output Relatório ção.csv" output_named
from_pipe() {
  cmp <("$cli_linux" --input - --format sql <gerada.html) \
    <(wine "$cli_windows" --input - --format sql <gerada.html)
}
check "--input - (standard input)" from_pipe

# --ncm, and what changed since the file a run replaces, on either side.
# sed reads to the end: head would close the pipe, and pipefail end the script on SIGPIPE.
ncm=$("$cli_linux" --input gerada.html | sed -n 1p | cut -d';' -f2)
check "--ncm $ncm --ncm 0101.21.00" same_run --input gerada.html --ncm "$ncm" --ncm 0101.21.00
check "--vigente --ncm $ncm --format jsonl" same_run --input gerada.html --vigente --ncm "$ncm" \
  --format jsonl
same_changes() {
  "$cli_linux" --input pequena.html --format jsonl --output linux.jsonl 2>/dev/null &&
    cp linux.jsonl windows.jsonl &&
    "$cli_linux" --input gerada.html --format jsonl --output linux.jsonl \
      --diferencas linux-mudancas.jsonl 2>"$work/err.linux" &&
    wine "$cli_windows" --input gerada.html --format jsonl --output windows.jsonl \
      --diferencas windows-mudancas.jsonl 2>"$work/err.windows" &&
    cmp "$work/err.linux" "$work/err.windows" && cmp linux-mudancas.jsonl windows-mudancas.jsonl &&
    [[ -s linux-mudancas.jsonl ]] &&
    { wine "$cli_windows" --input gerada.html --format jsonl --output windows.jsonl \
      --sem-mudanca-sai-3 2>/dev/null; [[ $? == 3 ]]; }
}
check "--output with --diferencas, --sem-mudanca-sai-3" same_changes
# --odbc through the system's ODBC: Wine's odbc32 hands the wide calls to the host's unixODBC
# and its SQLite driver, named in a driver file of this run.
printf '[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n' >"$work/odbcinst.ini"
same_odbc() {
  rm -f linux.db odbc.db
  "$cli_linux" --input gerada.html --sqlite linux.db 2>/dev/null &&
    ODBCSYSINI=$work wine "$cli_windows" --input gerada.html --odbc "Driver={SQLite3};Database=$pages/odbc.db" 2>/dev/null &&
    cmp <(sqlite3 linux.db "SELECT CEST, NCM, CONTEUDO FROM CEST") \
      <(sqlite3 odbc.db "SELECT CEST, NCM, CONTEUDO FROM CEST")
}
check "--odbc (Wine's odbc32, SQLite's driver)" same_odbc
check "--help lists --odbc" bash -c "wine '$cli_windows' --help | grep -q -- '--odbc \[CADEIA\]'"
cd "$root"

# A loopback HTTP server that answers every GET with the page named by its path.
cat >"$work/server.py" <<'EOF'
import http.server, os, sys
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.join(sys.argv[1], os.path.basename(self.path))
        try:
            body = open(path, "rb").read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Page)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
/usr/bin/python3 "$work/server.py" "$pages" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
port=$(cat "$work/port")
for format in csv json sql; do
  check "http://127.0.0.1/gerada.html --format $format" \
    same_run --url "http://127.0.0.1:$port/gerada.html" --format "$format"
done
check "a missing page (404)" same_run --url "http://127.0.0.1:$port/nada.html"
closed=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
refused() {
  local status=0
  wine "$cli_windows" --url "http://127.0.0.1:$closed/" >/dev/null 2>"$work/err" || status=$?
  [[ $status == 1 ]] && grep -q '^Erro HTTP: 500 ' "$work/err"
}
check "a refused address: status 1 and the download's message" refused
# On a console (here Wine's, on a pseudo-terminal made by script) the messages go through
# the console's UTF-16 calls and read right.
on_console() {
  (cd "$pages" && script -qc "wine '$cli_windows' --input nada.html" /dev/null) |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | grep -q "não foi possível abrir 'nada.html'"
}
check "a message on the console reads right" on_console
# --help on a console 80 columns wide: lines within it, broken at blanks only (the same words
# as the Linux build's help in a pipe).
help_on_console() {
  (script -qc "stty cols 80 rows 50; wine '$cli_windows' --help" /dev/null) |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r' >"$work/help.console"
  [[ $(wc -w <"$work/help.console") -gt 100 ]] &&
    cmp <(tr -s ' \n' '\n\n' <"$work/help.console") <("$cli_linux" --help | tr -s ' \n' '\n\n') &&
    ! LC_ALL=C.UTF-8 grep -q "^.\{80,\}$" "$work/help.console"
}
check "--help on an 80-column console wraps at blanks" help_on_console

echo "== the installer"
setup=$root/dist/Rolvane-$version$suffix-setup.exe
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rolvane'
drive=$WINEPREFIX/drive_c
machine_dir=$drive/Program\ Files/Rolvane
machine_menu=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs
in_wine() { wine "$@"; local status=$?; wineserver -w; return $status; }
reg_value() { # reg_value KEY NAME: the value's data, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_type() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *\(REG_[A-Z_]*\).*/\1/p"; }
# Nothing of Rolvane anywhere in the prefix's drive (the temporary folders aside).
nothing_left() {
  local left
  left=$(find "$drive" -path "$drive/users/*/Temp" -prune -o -path "$drive/windows/temp" -prune \
    -o \( -iname '*rolvane*' -o -iname 'Desinstalar.exe' \) -print)
  [[ -z $left ]] || { echo "left behind: $left"; return 1; }
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 &&
    ! wine reg query "${uninstall_key/HKLM/HKCU}" >/dev/null 2>&1
}
installed_query() { # installed_query DIR: the installed rolvane-cli.exe on a saved page
  local cli=$1/rolvane-cli.exe
  (cd "$pages" && wine "$cli" --input gerada.html --format sql) >"$work/installed.out" &&
    "$cli_linux" --input "$pages/gerada.html" --format sql | cmp - "$work/installed.out" &&
    wine "$cli" --version | tr -d '\r' | head -n1 | grep -Eq "^rolvane-cli ${version//./\\.}( |$)"
}

check "the installer was written, with its SHA-256 beside it" \
  bash -c 'cd "$(dirname "$1")" && sha256sum --quiet -c "$(basename "$1").sha256"' _ "$setup"
check "nothing of Rolvane before the install" nothing_left
check "a silent install (/S) for all users" in_wine "$setup" /S
machine_installed() {
  local f
  for f in Rolvane.exe rolvane-cli.exe LEIA-ME.txt Desinstalar.exe; do
    [[ -f $machine_dir/$f ]] || { echo "missing: $f"; return 1; }
  done
  cmp "$machine_dir/rolvane-cli.exe" "$build/package/rolvane-cli.exe"
}
check "both programs, the LEIA-ME and the uninstaller in Program Files" machine_installed
check "the Start-menu entry \"Consultar Rolvane\"" test -f "$machine_menu/Consultar Rolvane.lnk"
registered() {
  [[ $(reg_value "$1" DisplayName) == Rolvane && $(reg_value "$1" DisplayVersion) == "$version" &&
    $(reg_value "$1" UninstallString) == "\"$2\\Desinstalar.exe\"" ]]
}
check "the uninstaller registered (DisplayName, DisplayVersion $version, UninstallString)" \
  registered "$uninstall_key" 'C:\Program Files\Rolvane'
check "the installed rolvane-cli.exe: a saved page, --version $version" installed_query "$machine_dir"
check "a silent uninstall" in_wine "$machine_dir/Desinstalar.exe" /S
check "nothing left after the uninstall" nothing_left

# For this user only, with the PATH option: the user's PATH keeps what it held, gains the
# folder, and after the uninstall (by its registered quiet command) is what it was.
old_path='C:\keep;%SystemRoot%\keep two'
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$old_path" /f >/dev/null 2>&1
check "a silent install (/S /CurrentUser /PATH) for this user" in_wine "$setup" /S /CurrentUser /PATH
user_dir=$(find "$drive/users" -type d -path '*/AppData/Local/Programs/Rolvane' | head -n1)
check "installed in the user's own programs folder" test -n "$user_dir" -a -f "$user_dir/rolvane-cli.exe"
user_menu=$(find "$drive/users" -type f -path '*/Start Menu/Programs/Consultar Rolvane.lnk' | head -n1)
check "the user's Start-menu entry \"Consultar Rolvane\"" test -n "$user_menu"
user_key=${uninstall_key/HKLM/HKCU}
windows_user_dir=$(reg_value "$user_key" InstallLocation)
check "the uninstaller registered for this user" registered "$user_key" "$windows_user_dir"
check "the installed rolvane-cli.exe for this user" installed_query "${user_dir:-/nonexistent}"
path_added() {
  [[ $(reg_value 'HKCU\Environment' Path) == "$old_path;$windows_user_dir" &&
    $(reg_type 'HKCU\Environment' Path) == REG_EXPAND_SZ ]] ||
    { echo "Path: $(reg_value 'HKCU\Environment' Path)"; return 1; }
}
check "the folder added to the user's PATH, the rest kept" path_added
quiet_uninstall() {
  local command
  command=$(reg_value "$user_key" QuietUninstallString)
  [[ $command == "\"$windows_user_dir\\Desinstalar.exe\" /S" ]] || return 1
  in_wine "$user_dir/Desinstalar.exe" /S
}
check "the registered quiet uninstall" quiet_uninstall
path_restored() {
  [[ $(reg_value 'HKCU\Environment' Path) == "$old_path" &&
    $(reg_type 'HKCU\Environment' Path) == REG_EXPAND_SZ ]] ||
    { echo "Path: $(reg_value 'HKCU\Environment' Path)"; return 1; }
}
check "the user's PATH as it was" path_restored
check "nothing left after the user's uninstall" nothing_left

# A PATH longer than the installer's strings: left whole, never cut short.
long_path="C:\\keep;$(printf 'C:\\pasta%04d;' $(seq 1 110))C:\\fim"
wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1
long_path_kept() {
  in_wine "$setup" /S /CurrentUser /PATH || return 1
  [[ $(reg_value 'HKCU\Environment' Path) == "$long_path" ]] || { echo "Path changed"; return 1; }
  in_wine "$user_dir/Desinstalar.exe" /S || return 1
  [[ $(reg_value 'HKCU\Environment' Path) == "$long_path" ]] || { echo "Path changed"; return 1; }
  nothing_left
}
check "a PATH too long for the installer is left whole (${#long_path} characters)" long_path_kept
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1

echo "== the installer's pages, and the installed window started from the Start menu"
# wait_window PATTERN: the id of the visible window whose name matches, after waiting for it
wait_window() {
  local id=
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
# shot WINDOW NAME: the window's picture, as PPM for the checks here and PNG for the README.
shot() {
  sleep 1
  import -window "$1" "ppm:$work/$2.ppm" && import -window "$1" "$root/docs/$2.png"
}
# The checks read the pictures with Debian's Python and nothing else.
cat >"$work/pictures.py" <<'EOF'
import struct, sys

def ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height, most = int(fields[1]), int(fields[2]), int(fields[3])
    pixels = data[at + 1:]
    if most > 255:  # two bytes a sample, high byte first
        return width, height, lambda x, y: tuple(
            pixels[(y * width + x) * 6 + 2 * i] for i in range(3))
    return width, height, lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])

def bmp(path):
    data = open(path, "rb").read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) & ~3
    def pixel(x, y):
        at = offset + (height - 1 - y) * stride + x * 3
        return data[at + 2], data[at + 1], data[at]
    return width, height, pixel

check = sys.argv[1]
if check == "finish-picture":
    # The page's left picture is ours, as the installer fits it to its place: our teal from
    # the top to the bottom of the page (lighter above), and the icon's amber in it. The
    # installer tool's own picture has neither.
    width, height, page = ppm(sys.argv[2])
    _, _, want = bmp(sys.argv[3])
    top, bottom = want(2, 2), want(2, 300)
    near = lambda a, b: all(abs(x - y) <= 24 for x, y in zip(a, b))
    amber = sum(1 for x in range(0, 164) for y in range(0, height - 60)
                if page(x, y)[0] > 200 and 140 <= page(x, y)[1] <= 200 and page(x, y)[2] < 80)
    ok = near(page(2, 2), top) and near(page(2, height - 70), bottom) and amber > 200
    sys.exit(0 if ok else f"not our picture: {page(2, 2)} {page(2, height - 70)}, {amber} amber")
if check == "no-horizontal-bar":
    # The components list has no horizontal scroll bar: no left arrow button in the page's
    # lower half, where the list is; a chevron pointing left ("<", lines a pixel wide, its
    # tip at x, y) inside a square whose top and bottom edges are 8 pixels above and below.
    width, height, page = ppm(sys.argv[2])
    def line(x, y):
        return sum(page(x, y)) < 700
    for y in range(height // 2, height - 60):
        for x in range(8, width - 10):
            tip = line(x, y) and not line(x - 1, y)
            arms = all(line(x + d, y - d) or line(x + d + 1, y - d) for d in range(1, 4)) and \
                all(line(x + d, y + d) or line(x + d + 1, y + d) for d in range(1, 4))
            box = all(line(x + d, y - 8) and line(x + d, y + 8) for d in range(-4, 8))
            if tip and arms and box:
                sys.exit(f"a left arrow button at {x},{y}: a horizontal scroll bar")
    sys.exit(0)
if check == "one-width":
    # The memo's first two rows, the same number of characters: 'M's in one, 'I's in the
    # other. In a face of one width they end at the same column.
    width, height, image = ppm(sys.argv[2])
    top, bottom = int(sys.argv[3]), int(sys.argv[4])
    def dark(x, y):
        return sum(image(x, y)) < 300
    inked = set(y for y in range(top, bottom) if any(dark(x, y) for x in range(4, width - 30)))
    bands, start = [], None
    for y in range(top, bottom + 1):
        if y in inked and start is None:
            start = y
        if y not in inked and start is not None:
            bands.append((start, y))
            start = None
    if len(bands) < 2:
        sys.exit(f"rows of the memo not found: {bands}")
    ends = [max(x for x in range(width - 30) for y in range(a, b) if dark(x, y))
            for a, b in bands[:2]]
    sys.exit(0 if abs(ends[0] - ends[1]) <= 2 else f"the rows end at {ends}: not one width")
EOF
pictures() { /usr/bin/python3 "$work/pictures.py" "$@"; }

# The installer as a user meets it: mode, components, folder, then the finish page.
wine "$setup" >/dev/null 2>&1 &
disown
installer_pages() {
  local setup_window
  setup_window=$(wait_window 'Rolvane') || { echo "no installer window"; return 1; }
  shot "$setup_window" installer-mode
  xdotool key --window "$setup_window" Return
  shot "$setup_window" installer-components
  pictures no-horizontal-bar "$work/installer-components.ppm" || return 1
  xdotool key --window "$setup_window" Return
  shot "$setup_window" installer-folder
  xdotool key --window "$setup_window" Return
  # Installing, then the finish page. Its "Abrir o Rolvane" is unticked here (Space): the
  # window is opened from the Start menu below.
  sleep 8
  shot "$setup_window" installer-finish
  local picture=0
  pictures finish-picture "$work/installer-finish.ppm" "$build/icons/installer-finish.bmp" ||
    picture=1
  xdotool key --window "$setup_window" space
  xdotool key --window "$setup_window" Return
  for _ in $(seq 40); do
    xdotool search --onlyvisible --name 'Rolvane' >/dev/null 2>&1 || return $picture
    sleep 0.5
  done
  echo "the installer did not close"
  return 1
}
check "the installer's pages: the PATH option without a scroll bar, our finish picture" \
  installer_pages
check "both programs installed by the installer's pages" machine_installed

# A window the finish page opened after all (its box ticked) is closed first.
sleep 3
for id in $(xdotool search --onlyvisible --name '^Consultar Rolvane$' 2>/dev/null); do
  xdotool key --window "$id" alt+F4
done
sleep 2
# As the Start-menu entry does: its link, with the folder the link names to start in.
wine start /unix "$machine_menu/Consultar Rolvane.lnk" >/dev/null 2>&1 &
# Ended with the rest of Wine at the end, without a notice from the shell.
disown
window=$(wait_window '^Consultar Rolvane$') || window=
if [[ -z $window ]]; then
  echo "   FAILED: the window did not open from the Start menu"
  exit 1
fi
echo "   ok: the window \"Consultar Rolvane\" opened from the Start menu"

# The icon Wine hands the desktop for the title bar and the taskbar is the program's: each
# size mostly its teal (#16685a), which Wine's default icon has none of.
window_icon() {
  xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | /usr/bin/python3 -c '
import re, sys
text = sys.stdin.read()
numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
sizes = 0
while len(numbers) > 2:
    width, height = numbers[0], numbers[1]
    pixels, numbers = numbers[2:2 + width * height], numbers[2 + width * height:]
    teal = sum(1 for p in pixels if abs((p >> 16 & 255) - 0x16) < 12 and
               abs((p >> 8 & 255) - 0x68) < 12 and abs((p & 255) - 0x5A) < 12)
    if teal * 4 < width * height:
        sys.exit(1)
    sizes += 1
sys.exit(0 if sizes else 1)'
}
check "the window shows the program's icon (title bar, taskbar)" window_icon

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
keys() { xdotool key --clearmodifiers "$@"; }
query() { # query URL: types it into "URL Lei" and presses "Consultar"
  click 300 31
  keys ctrl+a
  xdotool type --delay 5 "$1"
  click 45 23
}
clipboard() { xclip -o -selection clipboard 2>/dev/null | tr -d '\r'; }

memo_filled() {
  "$cli_linux" --input "$pages/gerada.html" >"$work/want"
  query "http://127.0.0.1:$port/gerada.html"
  for _ in $(seq 60); do
    sleep 1
    click 300 250
    keys ctrl+a ctrl+c
    sleep 0.3
    if clipboard | cmp -s - "$work/want"; then
      keys ctrl+Home
      return 0
    fi
  done
  return 1
}
check "Consultar fills the memo with the CSV lines of the Linux build" memo_filled
sleep 1
import -window "$window" "$root/docs/window-windows.png"
# The memo's face, as drawn: 30 'M's and 30 'I's after the same 21 characters end at the
# same column only in a face of one width.
printf '<table><tr><td>x</td></tr><tr><td><p class="Tabelajustificado">1</p></td><td><p class="Tabelajustificado">01.001.00</p></td><td><p class="Tabelajustificado">0101.21.00</p></td><td><p class="Tabelajustificado">%s</p></td></tr><tr><td><p class="Tabelajustificado">2</p></td><td><p class="Tabelajustificado">01.002.00</p></td><td><p class="Tabelajustificado">0101.29.00</p></td><td><p class="Tabelajustificado">%s</p></td></tr></table>' \
  "$(printf 'M%.0s' $(seq 30))" "$(printf 'I%.0s' $(seq 30))" >"$pages/colunas.html"
memo_one_width() {
  query "http://127.0.0.1:$port/colunas.html"
  sleep 3
  click 45 23
  sleep 1
  import -window "$window" "ppm:$work/colunas.ppm" || return 1
  pictures one-width "$work/colunas.ppm" 46 90
}
check "the memo of the window started from the Start menu draws one width per character" \
  memo_one_width

error_box() {
  echo -n | xclip -selection clipboard
  query "http://127.0.0.1:$closed/"
  local box=
  for _ in $(seq 60); do
    box=$(xdotool search --onlyvisible --name '^Rolvane$' 2>/dev/null | head -n1) || true
    [[ -n $box ]] && break
    sleep 0.5
  done
  [[ -n $box ]] || return 1
  # A message box copies its text with Ctrl+C.
  xdotool windowfocus "$box" 2>/dev/null || true
  keys ctrl+c
  sleep 0.5
  # Caption, then the message: "Rolvane" from Rolvane.exe, the download's first line.
  clipboard | grep -qx 'Rolvane' || return 1
  clipboard | grep -q '^Erro HTTP: 500 ' || return 1
  # OK, at the lower right of the box.
  local width height
  eval "$(xdotool getwindowgeometry --shell "$box")"
  width=$WIDTH
  height=$HEIGHT
  xdotool mousemove --window "$box" $((width - 50)) $((height - 20)) click 1
  for _ in $(seq 20); do
    xdotool search --onlyvisible --name '^Rolvane$' >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  return 1
}
check "a refused address shows the error box \"Rolvane\" with the message" error_box

check "the window closes" bash -c 'xdotool key --window "$1" alt+F4; for _ in $(seq 20); do
  xdotool search --onlyvisible --name "^Consultar Rolvane$" >/dev/null 2>&1 || exit 0; sleep 0.5
done; exit 1' _ "$window"
check "the pages' install uninstalled silently" in_wine "$machine_dir/Desinstalar.exe" /S
check "nothing left after it" nothing_left

echo
if ((failures)); then
  echo "$failures Windows check(s) failed."
  exit 1
fi
echo "All Windows checks passed."
