#!/usr/bin/env bash
# Configures and builds one tree: build.sh DIR [cmake options...]. A new tree uses Ninja
# when it is installed; an existing one keeps the generator it was made with.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
generator=()
if [[ ! -f $dir/CMakeCache.txt ]] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
