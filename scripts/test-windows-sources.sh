#!/usr/bin/env bash
# Tests the version check of the Windows build (scripts/windows-sources.sh) against an apt of
# its own: apt-get and apt-cache stand-ins that serve an index of versions, of which only
# some can be fetched, as a mirror lacking a security update's files does. A release takes
# the newest version of each source or stops with a message naming it; only
# ROLVANE_WINDOWS_ALLOW_OLDER=1 lets an older one through, and says so. No network, no root.
# ctest runs it as WindowsSourceVersions; the last line counts the checks.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-ins read the case's index from $FAKE_APT: index/PKG lists its versions,
# fetchable/PKG those whose files the mirror has; update-fails makes apt-get update fail.
mkdir -p "$work/bin"
cat >"$work/bin/apt-cache" <<'EOF'
#!/usr/bin/env bash
while [[ $1 == -o ]]; do shift 2; done
[[ $1 == showsrc && -f $FAKE_APT/index/$2 ]] || exit 100
while read -r version; do printf 'Package: %s\nVersion: %s\n\n' "$2" "$version"; done <"$FAKE_APT/index/$2"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
while [[ $1 == -o ]]; do shift 2; done
case $1 in
  update) [[ ! -e $FAKE_APT/update-fails ]] ;;
  source)
    pkg=${3%%=*} version=${3#*=}
    if grep -qxF -- "$version" "$FAKE_APT/fetchable/$pkg" 2>/dev/null; then
      printf 'Format: 3.0 (quilt)\nSource: %s\nVersion: %s\n' "$pkg" "$version" >"${pkg}_${version#*:}.dsc"
      touch "${pkg}_${version#*:}.debian.tar.xz"
    else
      echo "E: Failed to fetch http://mirror.test/${pkg}_${version#*:}.dsc  404  Not Found" >&2
      exit 100
    fi ;;
  *) exit 100 ;;
esac
EOF
chmod +x "$work/bin/apt-get" "$work/bin/apt-cache"

passed=0
failed=0
# Each case: name | ROLVANE_WINDOWS_ALLOW_OLDER | package | index (newest anywhere) |
# fetchable | already in the cache | index update fails | want: status | version taken |
# what not_newest says (grep -E, empty for nothing) | what the error says (grep -E)
cases=(
  "newest fetched||openssl|3.0.20-1~deb12u2 3.0.22-1~deb12u2 3.0.9-1|3.0.20-1~deb12u2 3.0.22-1~deb12u2 3.0.9-1|||0|3.0.22-1~deb12u2||"
  "newest missing: stops||openssl|3.0.22-1~deb12u2 3.0.20-1~deb12u2|3.0.20-1~deb12u2|||1|||newest openssl of Debian bookworm, 3\.0\.22-1~deb12u2, could not be fetched.*ROLVANE_WINDOWS_ALLOW_OLDER=1"
  "newest missing, allowed: an older one, said|1|openssl|3.0.22-1~deb12u2 3.0.20-1~deb12u2 3.0.15-1|3.0.20-1~deb12u2 3.0.15-1|||0|3.0.20-1~deb12u2|^openssl 3\.0\.20-1~deb12u2, not the newest 3\.0\.22-1~deb12u2$|"
  "allowed only by 1|yes|openssl|3.0.22-1~deb12u2 3.0.20-1~deb12u2|3.0.20-1~deb12u2|||1|||could not be fetched"
  "an older one in the cache is not the newest||openssl|3.0.22-1~deb12u2 3.0.20-1~deb12u2|3.0.22-1~deb12u2|3.0.20-1~deb12u2||0|3.0.22-1~deb12u2||"
  "an older one in the cache, the newest missing: stops||openssl|3.0.22-1~deb12u2 3.0.20-1~deb12u2||3.0.20-1~deb12u2||1|||3\.0\.22-1~deb12u2, could not be fetched"
  "the newest in the cache: no fetch needed||openssl|3.0.22-1~deb12u2 3.0.20-1~deb12u2||3.0.22-1~deb12u2||0|3.0.22-1~deb12u2||"
  "epochs and security updates in Debian's order||zlib|1:1.2.13.dfsg-1 1:1.2.13.dfsg-1+deb12u1|1:1.2.13.dfsg-1|||1|||zlib of Debian bookworm, 1:1\.2\.13\.dfsg-1\+deb12u1,"
  "3.0.20 is newer than 3.0.9||openssl|3.0.9-1 3.0.20-1|3.0.9-1 3.0.20-1|||0|3.0.20-1||"
  "an index not updated: stops||openssl|3.0.20-1|3.0.20-1||1|1|||could not be read"
  "an index not updated, allowed: said|1|openssl|3.0.20-1|3.0.20-1||1|0|3.0.20-1|^the index of Debian bookworm was not updated|"
  "a package the index lacks||libfoo|||||1|||has no source package libfoo"
)
number=0
for row in "${cases[@]}"; do
  IFS='|' read -r name allow pkg index fetchable cached update_fails want_status want_taken \
    want_note want_error <<<"$row"
  number=$((number + 1))
  fake=$work/case$number
  mkdir -p "$fake/index" "$fake/fetchable" "$fake/cache/sources"
  [[ -n $index ]] && tr ' ' '\n' <<<"$index" >"$fake/index/$pkg"
  tr ' ' '\n' <<<"$fetchable" >"$fake/fetchable/$pkg"
  [[ -n $update_fails ]] && touch "$fake/update-fails"
  for version in $cached; do
    printf 'Source: %s\nVersion: %s\n' "$pkg" "$version" >"$fake/cache/sources/${pkg}_${version#*:}.dsc"
  done
  # As build-windows.sh does: the library sourced, fetch_source called, its results read.
  (
    export PATH=$work/bin:$PATH FAKE_APT=$fake ROLVANE_WINDOWS_ALLOW_OLDER=$allow
    cache=$fake/cache mirror=http://mirror.test codename=bookworm
    # shellcheck source=scripts/windows-sources.sh
    . "$root/scripts/windows-sources.sh"
    fetch_source "$pkg" >/dev/null 2>"$fake/err"
    echo "$?" >"$fake/status"
    dsc=${source_dsc[$pkg]:-}
    [[ -n $dsc ]] && sed -n 's/^Version: //p' "$dsc" >"$fake/taken"
    printf '%s\n' "${not_newest[@]}" | sed '/^$/d' >"$fake/note"
  )
  problems=()
  [[ $(cat "$fake/status") == "$want_status" ]] || problems+=("status $(cat "$fake/status"), want $want_status")
  [[ $(cat "$fake/taken" 2>/dev/null) == "$want_taken" ]] ||
    problems+=("took '$(cat "$fake/taken" 2>/dev/null)', want '$want_taken'")
  if [[ -n $want_note ]]; then
    grep -Eq -- "$want_note" "$fake/note" || problems+=("not_newest: $(cat "$fake/note")")
  else
    [[ ! -s $fake/note ]] || problems+=("not_newest: $(cat "$fake/note")")
  fi
  if [[ -n $want_error ]]; then
    tr '\n' ' ' <"$fake/err" | grep -Eq -- "$want_error" || problems+=("error: $(cat "$fake/err")")
  fi
  # A refused build fetched nothing older into the cache.
  if [[ $want_status != 0 ]]; then
    left=$(find "$fake/cache/sources" -name '*.dsc' | wc -l)
    [[ $left == $(wc -w <<<"$cached") ]] || problems+=("$left source packages in the cache")
  fi
  if ((${#problems[@]} == 0)); then
    echo "   ok: $name"
    passed=$((passed + 1))
  else
    echo "   FAILED: $name: ${problems[*]}"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
