#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --sanitize).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
dir="$top/build"; extra=()
if [ "${1:-}" = "--sanitize" ]; then
  dir="$top/build-asan"; extra=(-DVS_SANITIZE=ON -DVS_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
jobs=${VS_JOBS:-$(nproc)}
# VS_WERROR=ON in the environment turns warnings into errors (the CI runs).
cmake -S "$top" -B "$dir" -G Ninja "${extra[@]}" -DVS_WERROR="${VS_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs"
