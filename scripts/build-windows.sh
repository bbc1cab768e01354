#!/usr/bin/env bash
# Builds the Windows x64 release on Debian and writes dist/Rolvane-windows-x64.zip (Rolvane.exe
# and rolvane-cli.exe, each self-contained: static Qt, curl, OpenSSL and runtime, and
# LEIA-ME.txt) and the installer dist/Rolvane-VERSION-setup.exe (NSIS), each with its SHA-256
# beside it, and the release notes dist/Rolvane-VERSION-NOTAS.md.
#
# It installs the cross compiler and Wine from Debian's packages, fetches the newest of the
# libraries' Debian source packages, security updates included (scripts/windows-sources.sh;
# it stops when one cannot be fetched), cross-builds them once into a cache folder outside
# the work tree, and cross-builds the project against them.
#
#   ROLVANE_WINDOWS_CACHE  cache folder (default /var/cache/rolvane-windows)
#   ROLVANE_WINDOWS_BUILD  the project's build tree (default build-windows in the work tree)
#   ROLVANE_WINDOWS_JOBS   parallel jobs (default: the number of processors)
#   ROLVANE_DEBIAN_MIRROR  Debian mirror for the source packages (default deb.debian.org)
#   ROLVANE_WINDOWS_ALLOW_OLDER=1  go on when the newest version of a library's source cannot
#                          be fetched, with the newest older one: a developer build, whose
#                          files are named Rolvane-windows-x64-dev.zip and
#                          Rolvane-VERSION-dev-setup.exe, without release notes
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

# --- Debian source packages: the newest of each, or a developer build by explicit choice ---
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
# shellcheck source=scripts/windows-sources.sh
. "$root/scripts/windows-sources.sh"

# unpack PACKAGE: prints the folder holding its source with Debian's patches applied.
unpack() {
  local pkg=$1 dsc dir
  dsc=${source_dsc[$pkg]}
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
  fetch_source "$pkg" || exit 1
done
if ((${#not_newest[@]})); then
  printf '   developer build, not a release: %s\n' "${not_newest[@]}" >&2
fi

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
# Without its own MD5 (used only to merge duplicate images, which the workbook never has):
# its MD5_* functions clash with OpenSSL's when a program links both statically.
if ! built libxlsxwriter-nomd5 "$src"; then
  w=$cache/work/libxlsxwriter
  rm -rf "$w"
  cross_cmake -S "$src" -B "$w" -DZLIB_ROOT="$prefix" -DUSE_SYSTEM_MINIZIP=OFF \
    -DUSE_NO_MD5=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$w" -j"$jobs" >/dev/null && cmake --install "$w" >/dev/null
  mark_built libxlsxwriter-nomd5 "$src"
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
cmake --build "$build" -j"$jobs" --target Rolvane rolvane-cli rolvane_installer_bitmap

# A build with a library older than its Debian release's newest is a developer build: its
# files say so in their names, and it gets no release notes.
if ((${#not_newest[@]})); then
  suffix=-dev
  printf '%s\n' "${not_newest[@]}" >"$build/developer-build"
else
  suffix=
  rm -f "$build/developer-build"
fi

stage "zip"
dist=$root/dist
pkg=$build/package
zip=Rolvane-windows-x64$suffix.zip
rm -rf "$pkg" && mkdir -p "$pkg" "$dist"
$target-strip -o "$pkg/Rolvane.exe" "$build/app/Rolvane.exe"
$target-strip -o "$pkg/rolvane-cli.exe" "$build/app/rolvane-cli.exe"
version=$(tr -d '[:space:]' <"$build/version.txt")
# With this version in it. Notepad reads it best with CR LF; the byte order mark at its start
# (kept) makes older Notepads and WordPad read it as UTF-8.
sed "s/X\.Y\.Z/$version/g; s/\$/\r/" "$root/app/LEIA-ME.txt" >"$pkg/LEIA-ME.txt"
rm -f "$dist/$zip"
(cd "$pkg" && zip -q -X "$dist/$zip" Rolvane.exe rolvane-cli.exe LEIA-ME.txt)

stage "installer"
setup=Rolvane-$version$suffix-setup.exe
rm -f "$dist/$setup"
makensis -V2 -WX -INPUTCHARSET UTF8 -DDEFINES="$build/installer.nsh" -DPACKAGE_DIR="$pkg" \
  -DOUTFILE="$dist/$setup" ${suffix:+-DDEVELOPER_BUILD} "$root/app/installer/rolvane.nsi"

stage ""
# Neither file is code-signed: the README and the release notes tell how to check them
# against these.
(cd "$dist" && for file in "$zip" "$setup"; do sha256sum "$file" >"$file.sha256"; done)
notes=Rolvane-$version-NOTAS.md
rm -f "$dist/$notes"
if [[ -z $suffix ]]; then
  # The release notes beside the downloads, with the SHA-256 values and the libraries'
  # versions filled in.
  libraries=
  for lib in openssl zlib curl libxml2 libzip sqlite3 libxlsxwriter qt6-base; do
    libraries+="${libraries:+, }$lib $(sed -n 's/^Version: //p' "${source_dsc[$lib]}")"
  done
  debian="$(. /etc/os-release && echo "$VERSION_ID") ($codename)"
  sed -e "s/X\.Y\.Z/$version/g" -e "s/@SHA256_SETUP@/$(cat "$dist/$setup.sha256")/" \
    -e "s/@SHA256_ZIP@/$(cat "$dist/$zip.sha256")/" -e "s/@DEBIAN@/$debian/" \
    -e "s/@LIBRARIES@/$libraries/" "$root/app/installer/NOTAS-DA-VERSAO.md" >"$dist/$notes"
  printf 'Wrote dist/%s, dist/%s and the release notes dist/%s (%d s in all)\n' \
    "$zip" "$setup" "$notes" $((SECONDS - started))
else
  printf 'Wrote the DEVELOPER BUILD dist/%s and dist/%s (%d s in all). Not a release:\n' \
    "$zip" "$setup" $((SECONDS - started))
  sed 's/^/  /' "$build/developer-build"
fi
cat "$dist/$zip.sha256" "$dist/$setup.sha256"
