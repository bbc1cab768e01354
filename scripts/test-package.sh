#!/usr/bin/env bash
# Tests the Debian package: test-package.sh BUILD [DEB]. Without DEB it makes one with CPack
# from the built tree BUILD (into a temporary folder). It unpacks the package with dpkg-deb,
# runs the unpacked rolvane-cli (--version, and a query on a saved page against BUILD's
# program), reads the man pages with man -l, checks that the man page and the bash
# completion know every option of --help, and runs lintian, which must report no error.
# ctest runs it as DebianPackage; the last line counts the checks.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
deb=${2:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() { # check NAME COMMAND...: runs it, reports, counts
  local name=$1
  shift
  if "$@"; then
    echo "   ok: $name"
    passed=$((passed + 1))
  else
    echo "   FAILED: $name"
    failed=$((failed + 1))
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit
}

version=$(tr -d '[:space:]' <"$build/version.txt")
if [[ -z $deb ]]; then
  if ! cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    check "cpack makes the package" false
    finish
  fi
  deb=$work/cpack/rolvane_${version}_amd64.deb
fi
check "the package is named rolvane_${version}_amd64.deb" test "$(basename "$deb")" = "rolvane_${version}_amd64.deb" -a -f "$deb"
[[ -f $deb ]] || finish

unpacked=$work/root
dpkg-deb -x "$deb" "$unpacked"
cli=$unpacked/usr/bin/rolvane-cli

has_files() {
  local f
  for f in usr/bin/rolvane-cli usr/bin/rolvane usr/share/applications/rolvane.desktop \
    usr/share/icons/hicolor/48x48/apps/rolvane.png usr/share/icons/hicolor/scalable/apps/rolvane.svg \
    usr/share/man/man1/rolvane-cli.1.gz usr/share/man/man1/rolvane.1.gz \
    usr/share/bash-completion/completions/rolvane-cli \
    usr/share/doc/rolvane/copyright usr/share/doc/rolvane/changelog.gz; do
    [[ -f $unpacked/$f ]] || { echo "missing: /$f"; return 1; }
  done
}
check "the programs, desktop entry, icons, man pages, completion and documents" has_files

field() { dpkg-deb --field "$deb" "$1"; }
depends() {
  local d
  d=$(field Depends)
  for want in libc6 libcurl4 libxml2 libsqlite3-0 libqt6widgets6 qt6-qpa-plugins; do
    [[ $d == *"$want"* ]] || { echo "Depends lacks $want: $d"; return 1; }
  done
}
check "Depends from the binaries, and Qt's platform plugins" depends
check "Version $version" test "$(field Version)" = "$version"

version_lines() {
  local out
  out=$("$cli" --version) || return 1
  [[ $(head -n1 <<<"$out") =~ ^rolvane-cli\ ${version//./\\.}(\ \(.+\))?$ ]] ||
    { echo "first line: $(head -n1 <<<"$out")"; return 1; }
  for library in "libcurl " "OpenSSL " "libxml2 " "SQLite "; do
    grep -q "^$library[0-9]" <<<"$out" || { echo "no $library in: $out"; return 1; }
  done
}
check "the unpacked rolvane-cli --version: $version and the libraries" version_lines

# A saved page in the council's mark-up: the same bytes from the packaged program as from
# the built one, in both readings.
page=$root/tests/fixtures/vigente/council_shapes.html
same_query() {
  "$cli" --input "$page" "$@" >"$work/packaged.out" &&
    "$build/app/rolvane-cli" --input "$page" "$@" >"$work/built.out" &&
    [[ -s $work/built.out ]] && cmp "$work/packaged.out" "$work/built.out"
}
for options in "--format csv" "--format json" "--format sql" "--vigente --format jsonl"; do
  # shellcheck disable=SC2086 # the options split into words on purpose
  check "the unpacked rolvane-cli --input $(basename "$page") $options" same_query $options
done

man_reads() { # man_reads PAGE: renders without a warning
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" >"$work/man.txt" 2>"$work/man.err" &&
    [[ ! -s $work/man.err && -s $work/man.txt ]] || { cat "$work/man.err"; return 1; }
}
check "man -l rolvane-cli.1.gz" man_reads "$unpacked/usr/share/man/man1/rolvane-cli.1.gz"
check "man -l rolvane.1.gz" man_reads "$unpacked/usr/share/man/man1/rolvane.1.gz"

# Every option --help lists, in the man page and in the completion.
mapfile -t options < <("$cli" --help | grep -oE -- '(^|[ ,])--[a-z][a-z0-9-]*' | sed 's/^[ ,]*//' | sort -u)
knows_options() {
  LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$unpacked/usr/share/man/man1/rolvane-cli.1.gz" \
    2>/dev/null >"$work/man.txt"
  local missing=0 option
  for option in "${options[@]}"; do
    grep -qE -- "^ {7}(-[a-z], )?$option( |$|,)" "$work/man.txt" ||
      { echo "man page: no entry for $option"; missing=1; }
    grep -qE -- "(^|[ '])$option( |$|')" "$unpacked/usr/share/bash-completion/completions/rolvane-cli" ||
      { echo "completion: no $option"; missing=1; }
  done
  ((${#options[@]} > 10 && !missing))
}
check "the man page and the completion know all ${#options[@]} options of --help" knows_options

exit_statuses() { # every status --help gives has its entry
  LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$unpacked/usr/share/man/man1/rolvane-cli.1.gz" \
    2>/dev/null >"$work/man.txt"
  local statuses status
  statuses=$("$cli" --help | sed -n 's/^  \([0-9]\)  .*/\1/p')
  [[ -n $statuses ]] || return 1
  for status in $statuses; do
    grep -qE "^ {7}$status( |$)" "$work/man.txt" || { echo "man page: no exit status $status"; return 1; }
  done
}
check "the man page gives the exit statuses" exit_statuses
check "the man page names version $version" grep -q "Rolvane $version" "$work/man.txt"

completes() { # completes WORDS... EXPECTED: the completion of the last word offers EXPECTED
  local expected=${*: -1}
  local words=("rolvane-cli" "${@:1:$#-1}")
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _rolvane_cli rolvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' _ "$unpacked/usr/share/bash-completion/completions/rolvane-cli" "${words[@]}" |
    sort | tr '\n' ' ' | grep -qx -- "$expected "
}
check "completion: --sql-d" completes --sql-d "--sql-dialect"
check "completion: --format <TAB>" completes --format "" "csv json jsonl sql xlsx"
check "completion: --charset w" completes --charset w "windows-1252"
check "completion: --odbc --sem" completes --odbc --sem "--sem-mudanca-sai-3"

desktop_entry() {
  local entry=$unpacked/usr/share/applications/rolvane.desktop
  grep -qx 'Exec=rolvane' "$entry" && grep -qx 'Icon=rolvane' "$entry" &&
    grep -qx 'Name=Consultar Rolvane' "$entry"
}
check "the desktop entry opens rolvane with its icon" desktop_entry

no_lintian_error() {
  lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
  local status=$?
  cat "$work/lintian.txt"
  ((status == 0)) && ! grep -q '^E: ' "$work/lintian.txt"
}
if command -v lintian >/dev/null; then
  check "lintian reports no error" no_lintian_error
else
  check "lintian is installed (scripts/setup.sh)" false
fi

finish
