#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with --sanitize).
# Usage: scripts/build.sh [--sanitize] [TARGET...]   (no target: everything)
#        VS_JOBS: parallel jobs (default: the processor count); VS_WERROR=ON: warnings are errors
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build"; extra=(); targets=()
for a in "$@"; do
  case $a in
    --sanitize) dir="$top/build-asan"; extra=(-DVS_SANITIZE=ON -DVS_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
    -*) cmdline_unknown "$a" ;;
    *) targets+=(--target "$a") ;;
  esac
done
bash "$top/scripts/deps.sh"
jobs=${VS_JOBS:-$(nproc)}
# VS_WERROR=ON in the environment turns warnings into errors (the CI runs).
cmake -S "$top" -B "$dir" -G Ninja "${extra[@]}" -DVS_WERROR="${VS_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"
