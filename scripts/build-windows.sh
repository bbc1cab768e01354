#!/usr/bin/env bash
# Builds the Windows x64 release on Debian and writes dist/Rolvane-windows-x64.zip (Rolvane.exe
# and rolvane-cli.exe, each self-contained: static Qt, curl, OpenSSL and runtime, and
# LEIA-ME.txt) and the installer dist/Rolvane-VERSION-setup.exe (NSIS), each with its SHA-256
# beside it.
#
# It installs the cross compiler and Wine from Debian's packages, fetches the libraries'
# Debian source packages through a sources file and lists folder of its own (the system's apt
# configuration is left alone), cross-builds them once into a cache folder outside the work
# tree, and cross-builds the project against them.
#
#   ROLVANE_WINDOWS_CACHE  cache folder (default /var/cache/rolvane-windows)
#   ROLVANE_WINDOWS_BUILD  the project's build tree (default build-windows in the work tree)
#   ROLVANE_WINDOWS_JOBS   parallel jobs (default: the number of processors)
#   ROLVANE_DEBIAN_MIRROR  Debian mirror for the source packages (default deb.debian.org)
#
# Run as root. Safe to run again: what is in the cache is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cache=${ROLVANE_WINDOWS_CACHE:-/var/cache/rolvane-windows}
build=${ROLVANE_WINDOWS_BUILD:-$root/build-windows}
jobs=${ROLVANE_WINDOWS_JOBS:-$(nproc)}
mirror=${ROLVANE_DEBIAN_MIRROR:-http://deb.debian.org}
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
target=x86_64-w64-mingw32
export ROLVANE_WINDOWS_PREFIX=$prefix
# pkg-config must see the target's libraries only, never the system's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
unset PKG_CONFIG_PATH

started=$SECONDS
stage_start=$SECONDS
stage_name=
stage() {
  if [[ -n $stage_name ]]; then
    printf '   %s: %d s\n' "$stage_name" $((SECONDS - stage_start))
  fi
  stage_name=$1
  stage_start=$SECONDS
  [[ -n $1 ]] && printf '== %s\n' "$1"
  return 0
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DROLVANE_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
}

stage "packages"
scripts/setup.sh g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 \
  dpkg-dev ninja-build tcl xz-utils zip nsis debian-archive-keyring \
  qt6-base-dev qt6-base-dev-tools libgtest-dev libcli11-dev

mkdir -p "$cache"/{sources,src,work,stamps} "$prefix"

# --- Debian source packages, through apt with a configuration of its own ---
apt_dir=$cache/apt
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/rolvane.sources"
  -o Dir::Etc::SourceParts=/nonexistent
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
)
apt_ready=
fetch_source() { # fetch_source PACKAGE: downloads its source package unless the cache has it
  local pkg=$1
  compgen -G "$cache/sources/${pkg}_*.dsc" >/dev/null && return 0
  if [[ -z $apt_ready ]]; then
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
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
    apt-get "${apt_opts[@]}" update
    apt_ready=1
  fi
  # The newest version first; a mirror may lack the files of the newest security update.
  local version tmp
  tmp=$cache/sources/.fetch
  for version in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV | uniq); do
    rm -rf "$tmp" && mkdir -p "$tmp"
    if (cd "$tmp" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$version"); then
      mv "$tmp"/* "$cache/sources/"
      rm -rf "$tmp"
      return 0
    fi
    echo "   $pkg $version could not be fetched; trying an older version" >&2
  done
  echo "No source package of $pkg could be fetched" >&2
  return 1
}

# unpack PACKAGE: prints the folder holding its source with Debian's patches applied.
unpack() {
  local pkg=$1 dsc dir
  dsc=$(ls "$cache/sources/${pkg}"_*.dsc | sort -V | tail -n1)
  dir=$cache/src/$(basename "$dsc" .dsc)
  if [[ ! -f $dir/.unpacked ]]; then
    rm -rf "$dir"
    # apt checked the files against the archive's signed index when it fetched them.
    dpkg-source --no-check -x "$dsc" "$dir" >&2
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# built NAME SRC: true when NAME was built from SRC already (the stamp names the version).
built() { [[ -f $cache/stamps/$1-$(basename "$2") ]]; }
mark_built() { rm -f "$cache/stamps/$1"-*; touch "$cache/stamps/$1-$(basename "$2")"; }

stage "source packages"
for pkg in openssl zlib curl sqlite3 libxlsxwriter libxml2 libzip qt6-base; do
  fetch_source "$pkg"
done

# --- the libraries, each into $prefix ---
stage "openssl"
src=$(unpack openssl)
if ! built openssl "$src"; then
  w=$cache/work/openssl
  rm -rf "$w" && mkdir -p "$w"
  (cd "$w" && "$src/Configure" mingw64 no-shared no-module no-tests \
    --cross-compile-prefix=$target- CC=gcc-posix CXX=g++-posix \
    --prefix="$prefix" --libdir=lib >/dev/null &&
    make -j"$jobs" build_libs >/dev/null && make install_dev >/dev/null)
  mark_built openssl "$src"
fi

stage "zlib"
src=$(unpack zlib)
if ! built zlib "$src"; then
  w=$cache/work/zlib
  rm -rf "$w" && mkdir -p "$w"
  # The library's few sources compiled as they are (Debian's tarball has no Windows makefile).
  (cd "$w" && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
    inffast inflate inftrees trees uncompr zutil; do
    $target-gcc-posix -O2 -I"$src" -c "$src/$c.c" -o "$c.o" || exit 1
  done && $target-ar rcs libz.a ./*.o)
  install -m644 "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
  install -m644 "$w/libz.a" "$prefix/lib/"
  mark_built zlib "$src"
fi

stage "curl"
src=$(unpack curl)
if ! built curl "$src"; then
  w=$cache/work/curl
  rm -rf "$w"
  # HTTP only, on OpenSSL (the same TLS library as on Linux), no HTTP/2 library (so "h2" is
  # never offered), no compression, IDN, PSL or SSH; no certificate bundle path of the build
  # machine baked in: the program asks for Windows' own store.
  cross_cmake -S "$src" -B "$w" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON \
    -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_WINDOWS_SSPI=OFF \
    -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DENABLE_UNICODE=ON -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built curl "$src"
fi

stage "sqlite3"
src=$(unpack sqlite3)
if ! built sqlite3 "$src"; then
  w=$cache/work/sqlite3
  rm -rf "$w" && mkdir -p "$w"
  # The one-file form of the library is generated on the build machine (it needs tclsh),
  # then compiled for the target.
  (cd "$w" && "$src/configure" --disable-tcl >/dev/null && make -j"$jobs" sqlite3.c >/dev/null &&
    $target-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 \
      -c sqlite3.c -o sqlite3.o &&
    $target-ar rcs libsqlite3.a sqlite3.o)
  install -m644 "$w/sqlite3.h" "$w/sqlite3ext.h" "$prefix/include/"
  install -m644 "$w/libsqlite3.a" "$prefix/lib/"
  mark_built sqlite3 "$src"
fi
# What the project's pkg-config look-up asks for.
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
Name: SQLite
Description: SQL database engine
Version: $(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$prefix/include/sqlite3.h")
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lsqlite3
EOF

stage "libxlsxwriter"
src=$(unpack libxlsxwriter)
if ! built libxlsxwriter "$src"; then
  w=$cache/work/libxlsxwriter
  rm -rf "$w"
  cross_cmake -S "$src" -B "$w" -DZLIB_ROOT="$prefix" -DUSE_SYSTEM_MINIZIP=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built libxlsxwriter "$src"
fi

stage "libxml2"
src=$(unpack libxml2)
if ! built libxml2 "$src"; then
  w=$cache/work/libxml2
  rm -rf "$w"
  cross_cmake -S "$src" -B "$w" -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_ICONV=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built libxml2 "$src"
fi

stage "libzip"
src=$(unpack libzip)
if ! built libzip "$src"; then
  w=$cache/work/libzip
  rm -rf "$w"
  # Reading deflated and stored entries is all it is for: no AES (no crypto library), no
  # bzip2, xz or zstd, no tools.
  cross_cmake -S "$src" -B "$w" -DZLIB_ROOT="$prefix" -DENABLE_COMMONCRYPTO=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built libzip "$src"
fi

stage "googletest and CLI11"
if ! built googletest /usr/src/googletest; then
  w=$cache/work/googletest
  rm -rf "$w"
  cross_cmake -S /usr/src/googletest -B "$w" >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built googletest /usr/src/googletest
fi
# Header-only: Debian's headers and CMake files, which find their folder relative to themselves.
mkdir -p "$prefix/include" "$prefix/share/cmake"
rm -rf "$prefix/include/CLI" "$prefix/share/cmake/CLI11"
cp -a /usr/include/CLI "$prefix/include/"
cp -a /usr/share/cmake/CLI11 "$prefix/share/cmake/"

stage "qtbase"
src=$(unpack qt6-base)
if ! built qtbase "$src"; then
  w=$cache/work/qtbase
  rm -rf "$w"
  # Widgets only. Debian's tarball has no wintab.h (tablet events off); the Windows platform
  # plugin of this version needs OpenGL and Direct2D left on.
  cross_cmake -S "$src" -B "$w" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF \
    -DINPUT_openssl=no >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built qtbase "$src"
fi

[[ ${1:-} == --libraries-only ]] && { stage ""; exit 0; }

# --- the project ---
stage "Rolvane"
cross_cmake -S "$root" -B "$build" -DCMAKE_INSTALL_PREFIX="$build/install" \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCMAKE_C_FLAGS=-DLIBXML_STATIC -DCMAKE_CXX_FLAGS=-DLIBXML_STATIC \
  -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DROLVANE_WITH_QT=ON -DROLVANE_BENCH=OFF ${ROLVANE_WINDOWS_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$jobs" --target Rolvane rolvane-cli

stage "zip"
dist=$root/dist
pkg=$build/package
rm -rf "$pkg" && mkdir -p "$pkg" "$dist"
$target-strip -o "$pkg/Rolvane.exe" "$build/app/Rolvane.exe"
$target-strip -o "$pkg/rolvane-cli.exe" "$build/app/rolvane-cli.exe"
version=$(tr -d '[:space:]' <"$build/version.txt")
# With this version in it. Notepad reads it best with CR LF; the byte order mark at its start
# (kept) makes older Notepads and WordPad read it as UTF-8.
sed "s/X\.Y\.Z/$version/g; s/\$/\r/" "$root/app/LEIA-ME.txt" >"$pkg/LEIA-ME.txt"
rm -f "$dist/Rolvane-windows-x64.zip"
(cd "$pkg" && zip -q -X "$dist/Rolvane-windows-x64.zip" Rolvane.exe rolvane-cli.exe LEIA-ME.txt)

stage "installer"
setup=Rolvane-$version-setup.exe
rm -f "$dist/$setup"
makensis -V2 -WX -INPUTCHARSET UTF8 -DDEFINES="$build/installer.nsh" -DPACKAGE_DIR="$pkg" \
  -DOUTFILE="$dist/$setup" "$root/app/installer/rolvane.nsi"

stage ""
# Neither file is code-signed: the README tells how to check them against these.
(cd "$dist" && for file in Rolvane-windows-x64.zip "$setup"; do sha256sum "$file" >"$file.sha256"; done)
printf 'Wrote dist/Rolvane-windows-x64.zip and dist/%s (%d s in all)\n' "$setup" $((SECONDS - started))
cat "$dist/Rolvane-windows-x64.zip.sha256" "$dist/$setup.sha256"
