#!/usr/bin/env bash
# Builds the Debian package dist/rolvane_VERSION_amd64.deb with CPack, from the install()
# rules of a tree of its own (build-package, or ROLVANE_PACKAGE_BUILD) compiled with
# Debian's hardening flags, then checks it with scripts/test-package.sh (lintian included).
#
#   ROLVANE_PACKAGE_BUILD  the build tree (default build-package in the work tree)
#   ROLVANE_MAINTAINER     the package's Maintainer, "Name <address>"
#   ROLVANE_PACKAGE_JOBS   parallel jobs (default: the number of processors)
#
# Run as root (it installs what is missing). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ROLVANE_PACKAGE_BUILD:-$root/build-package}

# What building needs, and the checks (lintian, man).
scripts/setup.sh --build --test

# Debian's own flags: fortified functions, stack protector, full RELRO, PIE.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

maintainer=()
[[ -n ${ROLVANE_MAINTAINER:-} ]] && maintainer=(-DROLVANE_MAINTAINER="$ROLVANE_MAINTAINER")
generator=()
[[ -f $build/CMakeCache.txt ]] || generator=(-G Ninja)
# The programs and their files alone: no tests.
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DROLVANE_WITH_QT=ON -DROLVANE_SANITIZE=OFF "${maintainer[@]}" >/dev/null
cmake --build "$build" -j"${ROLVANE_PACKAGE_JOBS:-$(nproc)}"

version=$(tr -d '[:space:]' <"$build/version.txt")
deb=rolvane_${version}_amd64.deb
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
mkdir -p dist
mv "$build/cpack/$deb" "dist/$deb"
(cd dist && sha256sum "$deb" >"$deb.sha256")

scripts/test-package.sh "$build" "dist/$deb"
echo "Wrote dist/$deb"
cat "dist/$deb.sha256"
