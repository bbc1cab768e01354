# Sourced by build-windows.sh (and its test, scripts/test-windows-sources.sh): fetches the
# libraries' Debian source packages through a sources file and lists folder of its own (the
# system's apt configuration is left alone), and holds the build to the newest version of
# each that the Debian release has, security updates included.
#
# A release carries the security fixes of the release it names, so a version that cannot be
# fetched stops the build. ROLVANE_WINDOWS_ALLOW_OLDER=1 lets the newest older one through
# for a developer build; build-windows.sh then names what it writes as such, never as a
# release.
#
# Before sourcing, set: cache (the cache folder), mirror (the Debian mirror's URL) and
# codename (the Debian release, as bookworm). Afterwards, source_dsc[PKG] is the .dsc of the
# version taken, and not_newest says, one line each, what keeps the build from being a
# release (empty for a release).

declare -A source_dsc=()
not_newest=()
apt_dir=$cache/apt
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/rolvane.sources"
  -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)
apt_ready=

apt_update() {
  [[ -n $apt_ready ]] && return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/sources"
  cat >"$apt_dir/rolvane.sources" <<EOF
Types: deb-src
URIs: $mirror/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: $mirror/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  # Old lists would hide a security update published since.
  if ! apt-get "${apt_opts[@]}" update; then
    if [[ ${ROLVANE_WINDOWS_ALLOW_OLDER:-} != 1 ]]; then
      echo "The index of Debian $codename could not be read from $mirror: the build stops" >&2
      return 1
    fi
    not_newest+=("the index of Debian $codename was not updated from $mirror")
  fi
  apt_ready=1
}

# versions_newest_first PKG: every version of PKG's source in the index, newest first, by
# Debian's own ordering (epochs, ~ and + as dpkg reads them).
versions_newest_first() {
  local version sorted=() i
  while read -r version; do
    [[ -n $version ]] || continue
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$version" gt "${sorted[i]}"; then
        sorted=("${sorted[@]:0:i}" "$version" "${sorted[@]:i}")
        continue 2
      fi
      [[ $version == "${sorted[i]}" ]] && continue 2
    done
    sorted+=("$version")
  done < <(apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | sed -n "s/^Version: //p")
  ((${#sorted[@]} == 0)) || printf '%s\n' "${sorted[@]}"
}

# cached_dsc PKG VERSION: the cache's .dsc of that version, if it holds one.
cached_dsc() {
  local dsc
  for dsc in "$cache/sources/$1"_*.dsc; do
    [[ -f $dsc ]] && [[ $(sed -n 's/^Version: //p' "$dsc") == "$2" ]] && { echo "$dsc"; return 0; }
  done
  return 1
}

# take_version PKG VERSION: the cache's .dsc of it, fetching it when missing; fails when the
# mirror does not have all its files.
take_version() {
  local pkg=$1 version=$2 tmp=$cache/sources/.fetch dsc
  if dsc=$(cached_dsc "$pkg" "$version"); then
    source_dsc[$pkg]=$dsc
    return 0
  fi
  rm -rf "$tmp" && mkdir -p "$tmp"
  if (cd "$tmp" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$version") &&
    compgen -G "$tmp/*.dsc" >/dev/null; then
    mv "$tmp"/* "$cache/sources/"
    rm -rf "$tmp"
    dsc=$(cached_dsc "$pkg" "$version") || return 1
    source_dsc[$pkg]=$dsc
    return 0
  fi
  rm -rf "$tmp"
  return 1
}

# fetch_source PKG: takes the newest version of PKG's source, or stops with a message saying
# why; with ROLVANE_WINDOWS_ALLOW_OLDER=1 an older one may stand in, and is recorded.
fetch_source() {
  local pkg=$1 versions newest version
  apt_update || return 1
  mapfile -t versions < <(versions_newest_first "$pkg")
  if ((${#versions[@]} == 0)); then
    echo "The index of Debian $codename at $mirror has no source package $pkg" >&2
    return 1
  fi
  newest=${versions[0]}
  take_version "$pkg" "$newest" && return 0
  if [[ ${ROLVANE_WINDOWS_ALLOW_OLDER:-} != 1 ]]; then
    cat >&2 <<EOF

The newest $pkg of Debian $codename, $newest, could not be fetched from $mirror.
A release carries the newest security fixes of the Debian release it is built on, so the
build stops here. Try again later or with another mirror (ROLVANE_DEBIAN_MIRROR); for a
developer build, which is never published as a release, set ROLVANE_WINDOWS_ALLOW_OLDER=1.
EOF
    return 1
  fi
  for version in "${versions[@]:1}"; do
    if take_version "$pkg" "$version"; then
      echo "   $pkg $newest could not be fetched; $version stands in (developer build)" >&2
      not_newest+=("$pkg $version, not the newest $newest")
      return 0
    fi
  done
  echo "No version of the source package $pkg could be fetched from $mirror" >&2
  return 1
}
