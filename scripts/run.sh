#!/usr/bin/env bash
# Installs what the window needs to be built and to run, builds the two programs without
# the tests (in build-app), and opens the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run --build
scripts/build.sh build-app -DBUILD_TESTING=OFF -DROLVANE_WITH_QT=ON -DROLVANE_SANITIZE=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: run this from a desktop session (or set DISPLAY)." >&2
  exit 1
fi
exec build-app/app/rolvane
